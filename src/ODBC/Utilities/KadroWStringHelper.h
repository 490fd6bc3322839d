#ifndef KADRO_ODBC_UTILITIES_KADROWSTRINGHELPER_H
#define KADRO_ODBC_UTILITIES_KADROWSTRINGHELPER_H

#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class IODBCStringConverter;
        class IWarningListener;
    }

    namespace ODBC
    {
        /// Writes a string result into an application's wide output buffer by the ODBC rules:
        /// in the driver manager's wide encoding, terminated, cut to the buffer with the warning
        /// 01004, and the full length reported apart. The buffer is bytes in that encoding (two or
        /// four per code unit), so it is passed untyped. Lengths count code units of the encoding
        /// when in_lengthInCharacters is set, else bytes. in_buffer, io_length, in_listener and
        /// out_truncated may each be null.
        class KadroWStringHelper
        {
        public:
            /// For the functions whose lengths are 16-bit. A full length that 16 bits cannot hold is
            /// reported as 32767.
            static void ExtractWStringForODBCReturnValue(Support::kadro_wstring const& in_value,
                                                         bool in_lengthInCharacters, void* in_buffer,
                                                         int16_t in_bufferLength, int16_t* out_length,
                                                         Support::IWarningListener* in_listener, bool* out_truncated);

            static void ExtractWStringForODBCReturnValue(Support::kadro_wstring const& in_value,
                                                         bool in_lengthInCharacters, void* in_buffer,
                                                         int32_t in_bufferLength, int32_t* out_length,
                                                         Support::IWarningListener* in_listener, bool* out_truncated);

            /// Writes the value without reporting its length. A negative buffer length other than
            /// SQL_NTS is refused (InvalidArgumentException); SQL_NTS takes the length of the text
            /// already in the buffer as its capacity.
            static void DoExtract(Support::IODBCStringConverter* in_converter, Support::kadro_wstring const& in_value,
                                  bool in_lengthInCharacters, void* in_buffer, int32_t in_bufferLength,
                                  Support::IWarningListener* in_listener, bool* out_truncated);

        private:
            /// DoExtract, and with in_measure the full length as well (else 0).
            static int32_t WriteOut(Support::IODBCStringConverter* in_converter, Support::kadro_wstring const& in_value,
                                    bool in_lengthInCharacters, void* in_buffer, int32_t in_bufferLength,
                                    Support::IWarningListener* in_listener, bool* out_truncated, bool in_measure);

            KadroWStringHelper() = delete;
        };
    }
}

#endif
