#ifndef KADRO_DAZ_CATALOG_OLEDB_COLUMNSMETADATAADAPTER_H
#define KADRO_DAZ_CATALOG_OLEDB_COLUMNSMETADATAADAPTER_H

#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "Support/AutoPtr.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace Kadro
{
    namespace DAZ
    {
        /// A column an adapter reports with another name or type (nullability 0: no NULLs, 1:
        /// nullable).
        struct SchemaReplacedColumn
        {
            uint16_t column;
            char const* name;
            int16_t sqlType;
            bool isUnsigned;
            int32_t nullable;
        };

        /// A wrapped result's columns with some of them replaced (renamed, retyped); never more
        /// columns than the wrapped list. Owns the replacements only.
        class ColumnsMetadataAdapter : public IColumns
        {
        public:
            /// The wrapped list is not owned and outlives the adapter.
            explicit ColumnsMetadataAdapter(IColumns* in_columns);
            ~ColumnsMetadataAdapter() override;

            IColumn* GetColumn(uint16_t in_column) const override;
            uint16_t GetColumnCount() const override;
            /// Logs the replacement columns, in column order.
            void LogColumns(Support::ILogger* in_log) const override;
            IColumn* GetColumn(std::string const& in_name) const override;
            IColumn* GetColumn(Support::kadro_wstring const& in_name) const override;
            uint16_t GetColumnIndex(std::string const& in_name) const override;
            uint16_t GetColumnIndex(Support::kadro_wstring const& in_name) const override;

            /// Takes the column; one stored before under the number is deleted.
            virtual void AddMappedColumn(uint16_t in_column, IColumn* in_replacement);

            /// Adds a replacement column for each entry, in order: named and labelled, of the SQL
            /// type and sign, neither searchable nor updatable.
            void AddMappedColumns(SchemaReplacedColumn const* in_columns, size_t in_count);

        private:
            IColumns* m_columns;
            std::map<uint16_t, Support::AutoPtr<IColumn>> m_replacements;
        };
    }
}

#endif
