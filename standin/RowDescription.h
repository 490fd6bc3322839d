#ifndef KADRO_STANDIN_ROWDESCRIPTION_H
#define KADRO_STANDIN_ROWDESCRIPTION_H

// The warehouse's extended row description: after each column's format code come
// its schema, table, column and catalog names and a 16-bit flags word.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Standin
    {
        constexpr uint16_t COLUMN_NOT_NULL = 0x0001;
        constexpr uint16_t COLUMN_AUTOINCREMENT = 0x0010;

        /// A column as PostgreSQL identifies it: table OID (0 for a computed
        /// column) and column number.
        struct ColumnKey
        {
            uint32_t tableOid = 0;
            int16_t columnNumber = 0;
        };

        struct ColumnAttributes
        {
            std::string schema;
            std::string table;
            std::string column;
            uint16_t flags = 0;
        };

        /// Where the standard part of each column of a RowDescription body ends,
        /// and the column's key. Kept by a session and refilled per message.
        struct RowDescriptionLayout
        {
            std::vector<size_t> columnEnds;
            std::vector<ColumnKey> keys;
        };

        /// Reads a standard RowDescription body (after type and length).
        bool ParseRowDescription(const uint8_t* in_body, size_t in_length, RowDescriptionLayout& out_layout,
                                 std::string& out_error);

        /// Appends the whole message (type and length included) in the extended
        /// form: one attributes record per column; computed columns get empty names,
        /// an empty catalog and flags 0.
        void AppendExtendedRowDescription(const uint8_t* in_body, size_t in_length,
                                          const RowDescriptionLayout& in_layout,
                                          const std::vector<ColumnAttributes>& in_attributes,
                                          const std::string& in_catalog, std::vector<uint8_t>& io_out);

        /// Bytes the extended part adds to a message at most, given the names.
        size_t ExtendedPartSize(const std::vector<ColumnAttributes>& in_attributes, const std::string& in_catalog);
    }
}

#endif
