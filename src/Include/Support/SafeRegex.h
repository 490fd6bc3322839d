#ifndef KADRO_SUPPORT_SAFEREGEX_H
#define KADRO_SUPPORT_SAFEREGEX_H

#include "Support/kadro_wstring.h"

struct URegularExpression;

namespace Kadro
{
    namespace Support
    {
        /// One compiled ICU regular expression whose every ICU call is checked: a memory error
        /// throws std::bad_alloc, any other failure SupportException "ICUError" (function name,
        /// ICU error name). Holds match state, so one thread at a time; clone to share a pattern.
        class SafeRegex
        {
        public:
            /// Compiles the 8-bit pattern; the flags are ICU's (case-insensitive 2, comments 4,
            /// multi-line 8, ...) and pass through unchanged.
            SafeRegex(char const* in_pattern, unsigned int in_flags);

            /// An independent clone of the compiled expression, without text.
            SafeRegex(SafeRegex const& in_other);

            ~SafeRegex();

            SafeRegex& operator=(SafeRegex const&) = delete;

            /// Caps every later match at in_steps of ICU's match engine (a step is some thousands of
            /// its operations, about milliseconds; 0 lifts the cap). A match that runs past it
            /// fails as any ICU call does, naming U_REGEX_TIME_OUT: a backtracking pattern then
            /// gives up instead of running for minutes.
            void SetTimeLimit(int in_steps);

            /// Sets the text to search. It is not copied: it must outlive its use here unchanged.
            void SetText(kadro_wstring const& in_text);

            /// Searches from in_startIndex (>= 0, the search is reset there) or, with -1, on from
            /// the end of the previous match. True when a match is found.
            bool Find(int in_startIndex);

            /// True when the expression matches starting exactly at in_startIndex.
            bool LookingAt(int in_startIndex);

            /// Start and end (UTF-16 code units) of a group of the last match; group 0 is the whole
            /// match; -1 when the group did not take part.
            int GetGroupStart(int in_group);
            int GetGroupEnd(int in_group);

            bool HasGroup(int in_group) { return -1 != GetGroupStart(in_group); }

        private:
            URegularExpression* m_regex;
        };
    }
}

#endif
