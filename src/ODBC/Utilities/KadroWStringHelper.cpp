/*
 * Writes a wide string into an application's buffer and reports its length, with one private
 * routine, WriteOut, doing the work behind three thin entry points. The two
 * ExtractWStringForODBCReturnValue overloads take the converter from the platform object and ask
 * for the full length only when the caller gave a place to store it. DoExtract uses the converter
 * it is handed and drops the length. WriteOut checks the buffer length, runs the converter, then
 * reports a cut value through the listener, the output flag or both.
 */
#include "Utilities/KadroWStringHelper.h"

#include "Diagnostics/TruncationWarning.h"
#include "Support/IWarningListener.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"

#include <limits>

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        namespace
        {
            // The value of SQL_NTS, the one negative length that WriteOut accepts together with a
            // buffer.
            int const NTS = -3;

            // The platform object must be set before either ExtractWStringForODBCReturnValue
            // overload is called; DoExtract does not depend on it.
            Support::IODBCStringConverter* GetPlatformConverter()
            {
                KD_ASSERT(nullptr != Support::Platform::s_platform);
                return Support::Platform::s_platform->GetODBCStringConverter();
            }
        }

        void KadroWStringHelper::ExtractWStringForODBCReturnValue(kadro_wstring const& in_value,
                                                                  bool in_lengthInCharacters, void* in_buffer,
                                                                  int16_t in_bufferLength, int16_t* out_length,
                                                                  Support::IWarningListener* in_listener,
                                                                  bool* out_truncated)
        {
            // The 16-bit buffer length widens with its sign, so -3 arrives in WriteOut as -3 and
            // still matches NTS.
            int32_t const full = WriteOut(GetPlatformConverter(), in_value, in_lengthInCharacters, in_buffer,
                                          in_bufferLength, in_listener, out_truncated, nullptr != out_length);
            if (nullptr != out_length)
            {
                // Without the cap the narrowing cast would wrap: a full length of 40000 would be
                // reported as -25536 instead of 32767.
                int32_t const largest = std::numeric_limits<int16_t>::max();
                *out_length = static_cast<int16_t>((full > largest) ? largest : full);
            }
        }

        void KadroWStringHelper::ExtractWStringForODBCReturnValue(kadro_wstring const& in_value,
                                                                  bool in_lengthInCharacters, void* in_buffer,
                                                                  int32_t in_bufferLength, int32_t* out_length,
                                                                  Support::IWarningListener* in_listener,
                                                                  bool* out_truncated)
        {
            int32_t const full = WriteOut(GetPlatformConverter(), in_value, in_lengthInCharacters, in_buffer,
                                          in_bufferLength, in_listener, out_truncated, nullptr != out_length);
            if (nullptr != out_length)
            {
                *out_length = full;
            }
        }

        void KadroWStringHelper::DoExtract(Support::IODBCStringConverter* in_converter, kadro_wstring const& in_value,
                                           bool in_lengthInCharacters, void* in_buffer, int32_t in_bufferLength,
                                           Support::IWarningListener* in_listener, bool* out_truncated)
        {
            WriteOut(in_converter, in_value, in_lengthInCharacters, in_buffer, in_bufferLength, in_listener,
                     out_truncated, false);
        }

        int32_t KadroWStringHelper::WriteOut(Support::IODBCStringConverter* in_converter, kadro_wstring const& in_value,
                                             bool in_lengthInCharacters, void* in_buffer, int32_t in_bufferLength,
                                             Support::IWarningListener* in_listener, bool* out_truncated,
                                             bool in_measure)
        {
            // Tested before anything is written, so a refused call leaves the buffer and the
            // outputs as they were. With a buffer, -5 throws; without one the length is not
            // checked.
            if ((nullptr != in_buffer) && (in_bufferLength < 0) && (NTS != in_bufferLength))
            {
                KDTHROWARG();
            }
            bool truncated = false;
            int32_t full = 0;
            unsigned char* const buffer = static_cast<unsigned char*>(in_buffer);
            // Measuring goes ahead even with a null buffer, so an application can ask for the
            // length first. Without measuring, a null buffer leaves nothing to do and the result
            // stays 0.
            if (in_measure)
            {
                // One pass writes the value and gives its full length.
                full = in_converter->WriteSQLWCHARStringAndMeasure(in_value, buffer, in_bufferLength,
                                                                   !in_lengthInCharacters, truncated);
            }
            else if (nullptr != buffer)
            {
                in_converter->ConvertWStringToSQLWCHARString(in_value, buffer, in_bufferLength, !in_lengthInCharacters,
                                                             truncated);
            }
            if (truncated && (nullptr != in_listener))
            {
                in_listener->PostWarning(Support::DIAG_01004, Support::ODBC_ERROR, TRUNCATION_WARNING_KEY, -1, -1);
            }
            // Written on every call that gets this far, also with false, so the caller need not
            // initialise it.
            if (nullptr != out_truncated)
            {
                *out_truncated = truncated;
            }
            return full;
        }
    }
}
