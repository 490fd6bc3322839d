/*
 * Owns one compiled ICU regular expression and turns ICU's status codes into exceptions. After
 * construction, SetText() binds the text, Find() or LookingAt() looks for a match, and only after
 * a successful match can group positions be read. Text and match state live in the ICU object, so
 * each call builds on the ones before it and threads must not use one instance at the same time.
 * Positions count UTF-16 code units.
 */
#include "Support/SafeRegex.h"

#include "Support/KadroThrow.h"

#include "Tools/KadroTrace.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include <new>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // ICU refuses a null text; the null and the empty string both search this.
            const UChar s_safeRegexEmptyText[1] = {0};

            // Success returns, failures throw and warnings are only traced. ICU warnings are
            // negative, so U_USING_DEFAULT_WARNING (-127) is not a failure and reaches the trace.
            void CheckRegexCall(char const* in_function, UErrorCode in_status)
            {
                if (U_ZERO_ERROR == in_status)
                {
                    return;
                }
                // Tested before the general case, so that running out of memory surfaces as
                // std::bad_alloc and not as SupportException.
                if (U_MEMORY_ALLOCATION_ERROR == in_status)
                {
                    KDTHROW(std::bad_alloc());
                }
                if (U_FAILURE(in_status))
                {
                    KDTHROW(SupportException(
                        SupportError(KD_ERR_ICU),
                        KDN_LOCALIZABLE_STRING_VEC2(std::string(in_function), std::string(u_errorName(in_status)))));
                }
                KD_TRACE(3, "%s() => %s", in_function, u_errorName(in_status));
            }
        }

        SafeRegex::SafeRegex(char const* in_pattern, unsigned int in_flags) : m_regex(nullptr)
        {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            m_regex = uregex_openC(in_pattern, static_cast<uint32_t>(in_flags), &parseError, &status);
            // CheckRegexCall() is about to throw and no destructor will follow, so any handle must
            // be closed first.
            if (U_FAILURE(status) && (nullptr != m_regex))
            {
                uregex_close(m_regex);
                m_regex = nullptr;
            }
            CheckRegexCall("uregex_openC", status);
            KD_ASSERT(m_regex);
        }

        // ICU clones only the pattern and its flags: the copy needs its own SetText() and
        // SetTimeLimit().
        SafeRegex::SafeRegex(SafeRegex const& in_other) : m_regex(nullptr)
        {
            UErrorCode status = U_ZERO_ERROR;
            m_regex = uregex_clone(in_other.m_regex, &status);
            if (U_FAILURE(status) && (nullptr != m_regex))
            {
                uregex_close(m_regex);
                m_regex = nullptr;
            }
            CheckRegexCall("uregex_clone", status);
            KD_ASSERT(m_regex);
        }

        SafeRegex::~SafeRegex()
        {
            uregex_close(m_regex);
        }

        // Counts steps of ICU's match engine, not milliseconds; 0 means no limit. A match that
        // exceeds it makes the matching call throw.
        void SafeRegex::SetTimeLimit(int in_steps)
        {
            UErrorCode status = U_ZERO_ERROR;
            uregex_setTimeLimit(m_regex, in_steps, &status);
            CheckRegexCall("uregex_setTimeLimit", status);
        }

        // ICU keeps a pointer to the characters instead of copying them, so in_text must stay
        // alive and unchanged while this object matches against it.
        void SafeRegex::SetText(kadro_wstring const& in_text)
        {
            UErrorCode status = U_ZERO_ERROR;
            if (in_text.IsEmpty())
            {
                uregex_setText(m_regex, s_safeRegexEmptyText, 0, &status);
            }
            else
            {
                uregex_setText(m_regex, in_text.GetConstBuffer(), in_text.GetLength(), &status);
            }
            CheckRegexCall("uregex_setText", status);
        }

        // A negative index continues after the previous match; any other index starts afresh
        // there. For the pattern "ab" in "abab", Find(0) matches at 0 and Find(-1) then matches at
        // 2.
        bool SafeRegex::Find(int in_startIndex)
        {
            UErrorCode status = U_ZERO_ERROR;
            if (in_startIndex < 0)
            {
                // ICU's find with -1 restarts at the region; going on is findNext.
                UBool found = uregex_findNext(m_regex, &status);
                CheckRegexCall("uregex_findNext", status);
                return found;
            }
            UBool found = uregex_find(m_regex, in_startIndex, &status);
            CheckRegexCall("uregex_find", status);
            return found;
        }

        // The match must begin exactly at in_startIndex but need not reach the end: from 0, "ab"
        // matches "abc" but not "cab".
        bool SafeRegex::LookingAt(int in_startIndex)
        {
            UErrorCode status = U_ZERO_ERROR;
            UBool found = uregex_lookingAt(m_regex, in_startIndex, &status);
            CheckRegexCall("uregex_lookingAt", status);
            return found;
        }

        // Group 0 is the whole match. A group that took no part in it gives -1 without an
        // exception.
        int SafeRegex::GetGroupStart(int in_group)
        {
            UErrorCode status = U_ZERO_ERROR;
            int32_t start = uregex_start(m_regex, in_group, &status);
            CheckRegexCall("uregex_start", status);
            return start;
        }

        // One past the last unit, so "ab" found at 2 ends at 4.
        int SafeRegex::GetGroupEnd(int in_group)
        {
            UErrorCode status = U_ZERO_ERROR;
            int32_t end = uregex_end(m_regex, in_group, &status);
            CheckRegexCall("uregex_end", status);
            return end;
        }
    }
}
