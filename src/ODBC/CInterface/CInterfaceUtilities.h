#ifndef KADRO_ODBC_CINTERFACE_CINTERFACEUTILITIES_H
#define KADRO_ODBC_CINTERFACE_CINTERFACEUTILITIES_H

// Conversions between the application's ANSI text and the driver manager's wide text, and the
// copies the asynchronous wide tasks keep of their strings. Lengths are 32-bit throughout.

#include "CInterface/ODBCExports.h"
#include "Support/AttributeData.h"
#include "Support/EncodingType.h"
#include "Support/kadro_wstring.h"

#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        struct CInterfaceUtilities
        {
            /// Reads in_text (in_length bytes, or up to its NUL for SQL_NTS) in the application's
            /// encoding and writes it NUL-terminated into out_buffer of in_bufferLength code units
            /// (bytes when in_inBytes) of the driver manager's encoding. Returns the code units
            /// (bytes) written without the NUL; a null text writes nothing and returns 0.
            static int ConvertSQLCHARBufferToSQLWCHARBuffer(unsigned char const* in_text, int in_length,
                                                            void* out_buffer, int in_bufferLength, bool in_inBytes,
                                                            bool& out_truncated);

            /// Reads the wide text (SQL_NTS or in_length code units) and writes it in in_encoding,
            /// NUL-terminated, into out_buffer of in_bufferLength bytes, cutting only between whole
            /// characters. Returns the byte length of the whole converted text; out_truncated when
            /// it did not fit. A null buffer or a negative length writes nothing.
            static int ConvertSQLWCHARBufferToSQLCHARBuffer(void const* in_text, int in_length,
                                                            unsigned char* out_buffer, int in_bufferLength,
                                                            Support::EncodingType in_encoding, bool& out_truncated);

            /// The same from a string.
            static int ConvertWStringToSQLCHARBuffer(Support::kadro_wstring const& in_text, unsigned char* out_buffer,
                                                     int in_bufferLength, Support::EncodingType in_encoding,
                                                     bool& out_truncated);

            /// Copies wide text of the driver manager's encoding (SQL_NTS, or in_length code units)
            /// into out_copy with a NUL; returns its length in code units. A negative length other
            /// than SQL_NTS copies an empty text.
            static int CopySQLWCHARBufferFromDriverManager(void const* in_text, int in_length,
                                                           std::vector<unsigned char>& out_copy);

            /// Copies in_length code units (bytes when in_inBytes) of in_source into out_buffer of
            /// in_bufferLength of the same unit, NUL-terminated when in_withNul, cutting to fit.
            static void CopySQLWCHARBufferToDriverManager(std::vector<unsigned char> const& in_source, int in_length,
                                                          void* out_buffer, int in_bufferLength, bool in_inBytes,
                                                          bool& out_truncated, bool in_withNul);

            /// The value kind of an SQLGetInfo information type; HY000 "InvalidGetInfoField" for
            /// one it does not know.
            static Support::AttributeType GetInfoSqlType(unsigned short in_infoType);

            /// Bytes of one code unit, and the most code units one code point takes, of the driver
            /// manager's wide encoding.
            static int WideUnitSize();
            static int WideMaxUnitsPerCodePoint();
        };
    }
}

#endif
