#ifndef KADRO_DAZ_DAZCOLUMN_H
#define KADRO_DAZ_DAZCOLUMN_H

#include "DAZ/IColumn.h"

namespace Kadro
{
    namespace DAZ
    {
        /// A column made of its two metadata objects, which it owns and deletes.
        class DAZColumn : public IColumn
        {
        public:
            /// Takes ownership of both, also when it throws: column metadata without a collation is
            /// refused with InvalidArgumentException.
            DAZColumn(Support::SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata);
            ~DAZColumn() override;

            DAZColumn(DAZColumn const&) = delete;
            DAZColumn& operator=(DAZColumn const&) = delete;

            /// The SQL type's column size for the character or binary size.
            uint64_t GetColumnSize() const override;
            int32_t GetSearchable() const override;
            void GetLabel(Support::kadro_wstring& out_label) const override;
            /// The base column name; the name when that is null.
            Support::kadro_wstring GetBaseName() const override;
            void GetName(Support::kadro_wstring& out_name) const override;
            Support::kadro_wstring const* PeekName() const override;
            /// The base table name; the table name when that is null.
            Support::kadro_wstring GetBaseTableName() const override;
            void GetTableName(Support::kadro_wstring& out_name) const override;
            void GetCatalogName(Support::kadro_wstring& out_name) const override;
            void GetSchemaName(Support::kadro_wstring& out_name) const override;
            Support::SqlTypeMetadata* GetMetadata() const override;
            DAZColumnMetadata* GetColumnMetadata() const override;
            int32_t GetUpdatable() const override;
            /// Two trace lines: the name and the SQL type's name.
            void LogColumn(Support::ILogger* in_log) const override;
            bool IsAutoUnique() const override;
            bool IsCaseSensitive() const override;
            int32_t IsNullable() const override;
            bool IsUnnamed() const override;
            bool IsSortable() const override;
            int32_t GetCollatingCoercibility() const override;
            Support::SharedPtr<ICollation> GetCollation() const override;
            /// DAZHasherFactory's hasher for this column.
            Support::AutoPtr<Support::IHasher> CreateHasher(uint32_t in_seed) const override;

        protected:
            /// Swaps each non-null argument with the column's own, so the caller ends up holding
            /// (and deleting) the replaced metadata.
            void ExchangeMetadata(Support::SqlTypeMetadata*& io_metadata, DAZColumnMetadata*& io_columnMetadata);

        private:
            Support::SqlTypeMetadata* m_metadata;
            DAZColumnMetadata* m_columnMetadata;
        };
    }
}

#endif
