#ifndef KADRO_ODBC_CINTERFACE_ANSICONVERSION_H
#define KADRO_ODBC_CINTERFACE_ANSICONVERSION_H

// The ANSI forms' conversions around the wide handle methods: an input string read in the
// application's encoding into a temporary wide buffer, and an output buffer the wide method
// fills that is converted back into the application's buffer, cut between whole characters.

#include "CInterface/CInterfaceUtilities.h"
#include "CInterface/ExportFrame.h"
#include "Diagnostics/DiagManager.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// HY090 "InvalidStrOrBuffLen" as the handle's only record.
        inline SQLRETURN PostInvalidLength(DiagManager& io_diagnostics)
        {
            io_diagnostics.Clear();
            Support::ErrorException error(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                          "InvalidStrOrBuffLen");
            io_diagnostics.PostError(error);
            return SQL_ERROR;
        }

        /// The bytes of a wide length turned into code units of the driver manager's encoding.
        template <typename L>
        void BytesToUnits(L* io_length)
        {
            if (io_length)
                *io_length = static_cast<L>(*io_length / CInterfaceUtilities::WideUnitSize());
        }

        inline void ThrowInvalidLength()
        {
            KDRAISE(Support::ErrorException, Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                    "InvalidStrOrBuffLen");
        }

        /// An ANSI input string as wide text. A null text passes as null with its length
        /// unchanged; a negative length other than SQL_NTS is refused with HY090.
        class AnsiInput
        {
        public:
            /// in_inBytes: the wide length is counted in bytes (attribute values).
            AnsiInput(unsigned char const* in_text, int in_length, char const* in_functionName,
                      bool in_inBytes = false) :
                m_length(in_length)
            {
                if (!in_text)
                    return;
                if ((in_length < 0) && (SQL_NTS != in_length))
                    ThrowInvalidLength();
                if (!in_inBytes && WrittenStraight(in_text, in_length))
                    return;
                // UTF-8 text takes at most one wide code unit a byte (four bytes make the one
                // character that takes two UTF-16 units): tried first, so a long text (a statement
                // of a gigabyte) is not given room for the general bound of every character at
                // its widest. Text that does not fit it is converted again with that bound.
                if (!in_inBytes && (Support::ENC_UTF_8 == Support::kadro_wstring::s_appCharEncoding))
                {
                    const size_t bytes = (in_length < 0) ? std::strlen(reinterpret_cast<char const*>(in_text))
                                                         : static_cast<size_t>(in_length);
                    if ((bytes < static_cast<size_t>(INT_MAX)) &&
                        Convert(in_text, in_length, static_cast<int>(bytes) + 1, in_inBytes, false))
                        return;
                }
                const int64_t units =
                    Converter().GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, in_inBytes, true);
                const int size = kadro_number_cast_throw<int, unsigned long long>(
                    static_cast<unsigned long long>(units), in_functionName, "CInterface/CInterface", __LINE__);
                Convert(in_text, in_length, size, in_inBytes, true);
            }

            AnsiInput(AnsiInput const&) = delete;
            AnsiInput& operator=(AnsiInput const&) = delete;

            void* Data() { return m_data; }
            int Length() const { return m_length; }

            /// The length for a 16-bit argument: more than 32767 code units are refused (HY090), in
            /// words that name the function and its limit.
            short ShortLength(char const* in_functionName) const
            {
                if ((nullptr != m_data) && (m_length > SHRT_MAX))
                    KDRAISE(
                        Support::ErrorException, Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                        "TextTooLong",
                        std::vector<Support::kadro_wstring>{Support::kadro_wstring(in_functionName),
                                                            Support::kadro_wstring(std::to_string(m_length).c_str()),
                                                            Support::kadro_wstring(std::to_string(SHRT_MAX).c_str())});
                return static_cast<short>(m_length);
            }

        private:
            static Support::ODBCStringConverter& Converter();

            /// Converts the text into room for in_size wide code units (bytes with in_inBytes); a
            /// text cut short raises "InputStringToUnicodeConvErr" when in_last, else gives false.
            bool Convert(unsigned char const* in_text, int in_length, int in_size, bool in_inBytes, bool in_last)
            {
                // A byte count is rounded down to whole four-byte units, which hold either wide
                // encoding; code units take the driver manager's own width.
                const size_t bytes = in_inBytes ? (static_cast<size_t>(in_size) & ~size_t(3))
                                                : size_t(in_size) * size_t(CInterfaceUtilities::WideUnitSize());
                const size_t room = std::max<size_t>(bytes, 4);
                if (room <= sizeof(m_inline))
                {
                    m_data = m_inline;
                }
                else
                {
                    m_heap.assign(room, 0);
                    m_data = m_heap.data();
                }
                std::memset(m_data, 0, room);
                bool truncated = false;
                m_length = CInterfaceUtilities::ConvertSQLCHARBufferToSQLWCHARBuffer(
                    in_text, in_length, m_data, in_inBytes ? static_cast<int>(bytes) : in_size, in_inBytes, truncated);
                if (truncated && in_last)
                    KDRAISE(Support::ErrorException, Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                            "InputStringToUnicodeConvErr");
                return !truncated;
            }

            /// Short plain text (what the direct conversion takes) written into the inline buffer
            /// without sizing it first; false, with nothing kept, for any other text.
            bool WrittenStraight(unsigned char const* in_text, int in_length)
            {
                // Room for the text and its terminator in code units of up to four bytes.
                const size_t limit = sizeof(m_inline) / 4 - 1;
                const size_t length = (in_length < 0) ? strnlen(reinterpret_cast<char const*>(in_text), limit + 1)
                                                      : static_cast<size_t>(in_length);
                int written = 0;
                if ((length > limit) ||
                    !Converter().ConvertSQLCHARToSQLWCHARDirect(in_text, static_cast<int>(length),
                                                                Support::kadro_wstring::s_appCharEncoding, m_inline,
                                                                static_cast<int>(sizeof(m_inline) / 4), false, written))
                    return false;
                m_data = m_inline;
                m_length = written;
                return true;
            }

            // Statement texts and names of everyday length need no allocation.
            unsigned char m_inline[1024];
            std::vector<unsigned char> m_heap;
            unsigned char* m_data = nullptr;
            int m_length;
        };

        /// An ANSI output buffer of in_bufferLength bytes seen by the wide method as a wide
        /// buffer. The caller has refused a negative length with a non-null buffer before.
        class AnsiOutput
        {
        public:
            /// in_inBytes: the wide method counts the buffer in bytes (attribute and information
            /// values); in_cap: the most the wide buffer may hold, in the same unit.
            AnsiOutput(void* in_buffer, int in_bufferLength, bool in_inBytes, int in_cap = 32767) :
                m_target(static_cast<unsigned char*>(in_buffer)), m_targetLength(in_bufferLength),
                m_wideLength(in_bufferLength)
            {
                if (!m_target)
                    return;
                const int64_t perUnit =
                    in_inBytes ? 4 : static_cast<int64_t>(CInterfaceUtilities::WideMaxUnitsPerCodePoint());
                int64_t wide = std::min<int64_t>(perUnit * std::max(in_bufferLength, 0), in_cap);
                if (in_inBytes)
                    wide &= ~int64_t(3);
                m_wideLength = static_cast<int>(wide);
                m_buffer.assign(in_inBytes ? std::max<size_t>(size_t(wide), 4) : size_t(wide + 1) * 4, 0);
            }

            void* Data() { return m_target ? m_buffer.data() : nullptr; }
            int WideLength() const { return m_wideLength; }

            /// After the wide method: converts back on success, raises the length to the ANSI
            /// byte length when larger, and posts 01004 for a cut text.
            template <typename L>
            SQLRETURN Finish(SQLRETURN in_result, L* io_length, DiagManager& io_diagnostics,
                             Support::EncodingType in_encoding, bool in_needDataToo = false)
            {
                const bool succeeded = SQL_SUCCEEDED(in_result) || (in_needDataToo && (SQL_NEED_DATA == in_result));
                if (!succeeded || !m_target)
                    return in_result;
                bool truncated = false;
                const int ansiLength = CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
                    m_buffer.data(), SQL_NTS, m_target, m_targetLength, in_encoding, truncated);
                if (io_length && (ansiLength > static_cast<int>(*io_length)))
                    *io_length = static_cast<L>(std::min<int64_t>(ansiLength, std::numeric_limits<L>::max()));
                if (truncated)
                {
                    io_diagnostics.PostWarning(Support::DIAG_01004, Support::ODBC_ERROR, "StrRightTruncWarn", -1, -1);
                    if (SQL_SUCCESS == in_result)
                        return SQL_SUCCESS_WITH_INFO;
                }
                return in_result;
            }

        private:
            unsigned char* m_target;
            int m_targetLength;
            int m_wideLength;
            std::vector<unsigned char> m_buffer;
        };
    }
}

#endif
