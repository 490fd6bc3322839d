#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_GUIDTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_GUIDTYPESCONVERSION_H

// Application GUIDs (the 16-byte ODBC SQLGUID layout) as 36 upper-case hexadecimal characters
// XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX, and as the SQL GUID value.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class GuidTypesConversion
        {
        public:
            static const int64_t GUID_TEXT_LENGTH = 36;

            /// The 36 characters of the 16 GUID bytes at in_source into out_text (no terminator).
            static void FormatGuid(const void* in_source, char* out_text);

            /// The SQL value of the GUID bytes, marked valid.
            static TDWGuid ToTDWGuid(const void* in_source);

            /// Narrow text: a capacity below 36 posts NUMERIC_OUT_OF_RANGE_INVALID and writes nothing.
            static void ConvertGuidToSqlChar(const void* in_source, char* io_target, int64_t& io_targetLength,
                                             IConversionListener& in_listener);

            /// Wide text: io_targetLength holds the capacity in bytes; 36 code units are needed.
            static void ConvertGuidToSqlWChar(const void* in_source, const int64_t& in_sourceLength, void* io_target,
                                              int64_t& io_targetLength, const EncodingType& in_encoding,
                                              IConversionListener& in_listener);
        };
    }
}

#endif
