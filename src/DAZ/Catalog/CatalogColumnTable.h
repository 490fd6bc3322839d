#ifndef KADRO_DAZ_CATALOG_CATALOGCOLUMNTABLE_H
#define KADRO_DAZ_CATALOG_CATALOGCOLUMNTABLE_H

// What each column tag stands for, once: the ODBC 3 name, SQL type, sign, nullability and size
// of its catalog column, and the rules that rename it by result, API and ODBC version. The
// column size helper and the output column factory both read it.

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZMetadataTypes.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        namespace Catalog
        {
            struct ColumnDescription
            {
                DAZOutputMetadataColumnTag tag;
                char const* name; ///< the ODBC 3 name where no rule renames the column
                int16_t sqlType;
                bool isUnsigned;
                bool isNullable;
                /// The size is the connection property `size` (1024 when 0), else `size` itself.
                bool sizeFromConnection;
                int32_t size;
            };

            /// The description of a tag that labels a column; null for any other value.
            ColumnDescription const* FindColumnDescription(int32_t in_tag);

            /// The column's name in a result shaped for OLE DB or for ODBC 3 or ODBC 2.
            char const* GetColumnName(ColumnDescription const& in_column, DAZMetadataTableID in_tableID,
                                      bool in_isOLEDB, bool in_isODBC3);

            /// The "InvalidColumnTag" error with the tag.
            [[noreturn]] void ThrowInvalidColumnTag(int32_t in_tag);

            /// The "InvalidMetadataTableID" error with the number.
            [[noreturn]] void ThrowInvalidMetadataTableID(int32_t in_tableID);
        }
    }
}

#endif
