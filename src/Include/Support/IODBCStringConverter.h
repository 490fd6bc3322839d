#ifndef KADRO_SUPPORT_IODBCSTRINGCONVERTER_H
#define KADRO_SUPPORT_IODBCSTRINGCONVERTER_H

#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        /// Conversion of the application's SQLCHAR and SQLWCHAR buffers. A length of -3 is SQL_NTS;
        /// with in_isLengthInBytes false lengths and results count code units of the SQLWCHAR
        /// encoding, with true bytes.
        class IODBCStringConverter
        {
        public:
            virtual ~IODBCStringConverter() {}

            /// Writes the string and a NUL code unit when at least one code unit fits; returns the
            /// length written without the terminator.
            virtual int ConvertWStringToSQLWCHARString(kadro_wstring const& in_string, unsigned char* in_buffer,
                                                       int in_bufferLength, bool in_isLengthInBytes,
                                                       bool& out_truncated) = 0;

            /// The full length the string needs, without terminator; 0 for the null string.
            virtual int GetLengthAsSQLWCHARString(kadro_wstring const& in_string, bool in_isLengthInBytes) = 0;

            /// Writes the string as ConvertWStringToSQLWCHARString does (nothing when in_buffer is
            /// null, out_truncated then false) and returns its full length as
            /// GetLengthAsSQLWCHARString gives it: an output whose length is reported apart.
            virtual int WriteSQLWCHARStringAndMeasure(kadro_wstring const& in_string, unsigned char* in_buffer,
                                                      int in_bufferLength, bool in_isLengthInBytes, bool& out_truncated)
            {
                out_truncated = false;
                if (nullptr != in_buffer)
                {
                    ConvertWStringToSQLWCHARString(in_string, in_buffer, in_bufferLength, in_isLengthInBytes,
                                                   out_truncated);
                }
                return GetLengthAsSQLWCHARString(in_string, in_isLengthInBytes);
            }

            virtual void ConvertSQLWCHARCharsToWString(unsigned char const* in_chars, int in_length,
                                                       bool in_isLengthInBytes, kadro_wstring& out_string) = 0;

            virtual void ConvertSQLCHARCharsToWString(unsigned char const* in_chars, EncodingType in_encoding,
                                                      int in_length, bool in_isLengthInBytes,
                                                      kadro_wstring& out_string) = 0;

            /// The same in the application's ANSI encoding.
            virtual void ConvertSQLCHARCharsToWString(unsigned char const* in_chars, int in_length,
                                                      bool in_isLengthInBytes, kadro_wstring& out_string)
            {
                ConvertSQLCHARCharsToWString(in_chars, kadro_wstring::s_appCharEncoding, in_length, in_isLengthInBytes,
                                             out_string);
            }

            /// The largest SQLWCHAR buffer the SQLCHAR text can need.
            virtual int64_t GetSQLCHARToSQLWCHARMaxBufferLength(unsigned char const* in_chars, int in_length,
                                                                bool in_isLengthInBytes, bool in_addNul) = 0;
        };
    }
}

#endif
