/*
 * Converts whole byte strings to ICU strings and back in one call. Decode and Encode both fetch a
 * converter from a per-thread cache, which opens it on first use and resets it each time it is
 * handed out. They try once with an estimated buffer and, if ICU reports an overflow, a second
 * time with the size it asked for. Because each thread has its own cache, no locking is needed,
 * but a converter must not be passed to another thread. A pthread key frees the cache when its
 * thread ends.
 */
#include "ICUDirectConverter.h"

#include "Support/EncodingInfo.h"
#include "Support/ICUUtils.h"
#include "Support/KadroThrow.h"

#include <unicode/ucnv.h>

#include <climits>
#include <memory>
#include <pthread.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Opening a converter is costly enough to keep one per thread and encoding; each use
            // resets it, so no state leaks from one conversion into the next.
            class ThreadConverters
            {
            public:
                // The empty initializer sets every slot to null, which Get and the destructor read
                // as not opened.
                ThreadConverters() : m_converters() {}

                ~ThreadConverters()
                {
                    for (UConverter* converter : m_converters)
                    {
                        if (nullptr != converter)
                        {
                            ucnv_close(converter);
                        }
                    }
                }

                UConverter* Get(EncodingType in_encoding)
                {
                    // The encoding indexes the slot array directly, so it has to lie in the
                    // table's range.
                    KD_ASSERT((0 <= static_cast<int32_t>(in_encoding)) && (ENC_MAX >= in_encoding));
                    UConverter*& slot = m_converters[in_encoding];
                    if (nullptr == slot)
                    {
                        char const* name = ICUUtils::GetEncoding(in_encoding);
                        UErrorCode status = U_ZERO_ERROR;
                        UConverter* converter = ucnv_open(name, &status);
                        // A warning other than an ambiguous alias is refused too, and the
                        // converter that may come with it is closed before the throw.
                        if ((nullptr == converter) ||
                            ((U_ZERO_ERROR != status) && (U_AMBIGUOUS_ALIAS_WARNING != status)))
                        {
                            if (nullptr != converter)
                            {
                                ucnv_close(converter);
                            }
                            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR,
                                                   kadro_wstring("ICUCreateUConverterErr"),
                                                   std::vector<kadro_wstring>(1, kadro_wstring(name))));
                        }
                        // Stored only after a successful open, so a failed encoding leaves its
                        // slot null and the next call tries again.
                        slot = converter;
                    }
                    // Clears shift states and partial characters that an earlier conversion may
                    // have left. The cache keeps ownership, so callers must not close the result.
                    ucnv_reset(slot);
                    return slot;
                }

            private:
                UConverter* m_converters[ENC_MAX + 1];
            };

            // A plain pointer per thread (no destructor of its own, so it stays usable while other
            // objects are destroyed at exit); the converters are closed when the thread ends.
            thread_local ThreadConverters* t_converters = nullptr;

            void ReleaseThreadConverters(void* in_converters)
            {
                delete static_cast<ThreadConverters*>(in_converters);
                // Without this, code running later on the same thread would use the deleted cache;
                // with null, GetConverter builds a new one.
                t_converters = nullptr;
            }

            pthread_key_t GetThreadKey()
            {
                // The initializer of a local static runs once even when threads arrive together,
                // so all of them share one key.
                static const pthread_key_t s_key = []()
                {
                    pthread_key_t key;
                    int result = pthread_key_create(&key, &ReleaseThreadConverters);
                    KD_ASSERT(0 == result);
                    return key;
                }();
                return s_key;
            }

            UConverter* GetConverter(EncodingType in_encoding)
            {
                if (nullptr == t_converters)
                {
                    t_converters = new ThreadConverters();
                    // pthread calls the key's destructor only for threads whose value is not null,
                    // so this registration is what gets the cache freed.
                    pthread_setspecific(GetThreadKey(), t_converters);
                }
                return t_converters->Get(in_encoding);
            }

            [[noreturn]] void ThrowConvError(UErrorCode in_status)
            {
                std::vector<kadro_wstring> params;
                params.push_back(NumberConverter::ConvertInt32ToWString(static_cast<int>(in_status)));
                params.push_back(kadro_wstring(u_errorName(in_status)));
                KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("ICUConvError"), params));
            }
        }

        icu::UnicodeString* ICUDirectConverter::Decode(void const* in_bytes, int64_t in_length,
                                                       EncodingType in_encoding)
        {
            // As in the stream converter, -3 means the text runs to its null terminator.
            if (-3 == in_length)
            {
                in_length = EncodingInfo::GetNullTerminatedStringLength(in_bytes, in_encoding);
            }
            KD_ASSERT((0 <= in_length) && (INT32_MAX >= in_length));

            // Fetched before the empty check, so an encoding ICU cannot open throws even for empty
            // input.
            UConverter* converter = GetConverter(in_encoding);
            // Owns the string until release, so the throws below do not leak it. The caller must
            // delete what is returned.
            std::unique_ptr<icu::UnicodeString> result(new icu::UnicodeString());
            if (0 == in_length)
            {
                return result.release();
            }

            char const* source = static_cast<char const*>(in_bytes);
            int32_t sourceLength = static_cast<int32_t>(in_length);
            // Every byte gives at most two code units (a supplementary character from a 1-byte unit
            // encoding is at least 4 bytes long, so this is a generous bound).
            int64_t capacity64 = static_cast<int64_t>(sourceLength) + 16;
            KD_ASSERT(INT32_MAX >= capacity64);
            int32_t capacity = static_cast<int32_t>(capacity64);

            UErrorCode status = U_ZERO_ERROR;
            // The string's buffer stays open for writing until releaseBuffer, which must be called
            // before the string is used again. For 5 input bytes the capacity is 21 code units.
            char16_t* target = result->getBuffer(capacity);
            if (nullptr == target)
            {
                KDTHROW(std::bad_alloc());
            }
            int32_t written = ucnv_toUChars(converter, target, capacity, source, sourceLength, &status);
            // On overflow ICU returns the full length needed, so the second try fits exactly, with
            // one more unit for the terminator.
            if (U_BUFFER_OVERFLOW_ERROR == status)
            {
                // Closes the open buffer with no content; a second getBuffer on an open buffer
                // would return null.
                result->releaseBuffer(0);
                status = U_ZERO_ERROR;
                capacity = written + 1;
                target = result->getBuffer(capacity);
                if (nullptr == target)
                {
                    KDTHROW(std::bad_alloc());
                }
                written = ucnv_toUChars(converter, target, capacity, source, sourceLength, &status);
            }
            if (U_FAILURE(status))
            {
                result->releaseBuffer(0);
                ucnv_reset(converter);
                ThrowConvError(status);
            }
            // Sets the real length, so null characters inside the text are kept.
            result->releaseBuffer(written);
            return result.release();
        }

        std::string ICUDirectConverter::Encode(icu::UnicodeString const& in_text, EncodingType in_encoding)
        {
            UConverter* converter = GetConverter(in_encoding);
            if (in_text.isEmpty())
            {
                return std::string();
            }
            // Worst case for the target: 10 code units to UTF-8 give 10 * 4 + 16 = 56 bytes. The
            // product is formed in 64 bits and then capped, because ICU takes the capacity as an
            // int32_t.
            int64_t guess =
                static_cast<int64_t>(in_text.length()) * EncodingInfo::GetMaxBytesInCodePoint(in_encoding) + 16;
            if (guess > INT32_MAX)
            {
                guess = INT32_MAX;
            }
            std::string result(static_cast<size_t>(guess), '\0');
            UErrorCode status = U_ZERO_ERROR;
            int32_t written = ucnv_fromUChars(converter, &result[0], static_cast<int32_t>(result.size()),
                                              in_text.getBuffer(), in_text.length(), &status);
            if (U_BUFFER_OVERFLOW_ERROR == status)
            {
                status = U_ZERO_ERROR;
                // The extra byte is for the terminator ICU writes after the text.
                result.assign(static_cast<size_t>(written) + 1, '\0');
                written = ucnv_fromUChars(converter, &result[0], static_cast<int32_t>(result.size()),
                                          in_text.getBuffer(), in_text.length(), &status);
            }
            if (U_FAILURE(status))
            {
                ucnv_reset(converter);
                ThrowConvError(status);
            }
            // Cuts off the unused rest of the estimate and the terminator, leaving just the
            // encoded bytes.
            result.resize(static_cast<size_t>(written));
            return result;
        }
    }
}
