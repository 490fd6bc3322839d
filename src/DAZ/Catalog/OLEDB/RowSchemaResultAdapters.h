#ifndef KADRO_DAZ_CATALOG_OLEDB_ROWSCHEMARESULTADAPTERS_H
#define KADRO_DAZ_CATALOG_OLEDB_ROWSCHEMARESULTADAPTERS_H

#include "Catalog/OLEDB/ColumnsMetadataAdapter.h"
#include "Catalog/OLEDB/SchemaResultAdapter.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <cstddef>
#include <map>

namespace Kadro
{
    namespace DAZ
    {
        /// How an adapter rewrites the value of one wrapped column into the OLE DB convention.
        enum class SchemaValueRewrite
        {
            YES_TO_BIT,    ///< "YES" (exactly) is 1, other text 0; a BIT or number: nonzero is 1
            DATA_TYPE,     ///< the SQL type code becomes the OLE DB type code, signed or not
            RULE_NAME,     ///< a referential rule code becomes its name; RESTRICT and others NULL
            PROCEDURE_TYPE ///< the ODBC procedure type plus 1
        };

        /// A column whose values the adapter rewrites; the DATA_TYPE rewrite also reads the
        /// wrapped unsigned-flag column.
        struct SchemaRewrittenColumn
        {
            uint16_t column;
            SchemaValueRewrite rewrite;
            uint16_t unsignedFlagColumn;
        };

        /// What one row-by-row adapter changes: its replaced and its rewritten columns, and whether
        /// it reports columns of its own.
        struct SchemaAdapterShape
        {
            SchemaReplacedColumn const* replaced;
            size_t replacedCount;
            SchemaRewrittenColumn const* rewritten;
            size_t rewrittenCount;
            bool hasColumnsAdapter;
        };

        /// Reshapes a catalog result row by row: each rewritten value is read whole from the
        /// wrapped result into a buffer of the wrapped column's type and rewritten into the
        /// caller's value; every other read is forwarded.
        class RowSchemaResultAdapter : public SchemaResultAdapter
        {
        public:
            ~RowSchemaResultAdapter() override;

            void SetDataNeeded(uint16_t in_column, bool in_needed) override;
            bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                              int64_t in_maxSize) override;
            IColumns* GetSelectColumns() override;
            void TakeResult(IResult* in_result) override;

        protected:
            explicit RowSchemaResultAdapter(SchemaAdapterShape const& in_shape);

        private:
            SchemaRewrittenColumn const* FindRewrite(uint16_t in_column) const;
            /// Reads the wrapped value whole into the column's buffer.
            Support::SqlData& ReadWrapped(uint16_t in_column);
            void CreateBuffer(uint16_t in_column);

            SchemaAdapterShape const& m_shape;
            Support::AutoPtr<ColumnsMetadataAdapter> m_columns;
            std::map<uint16_t, Support::AutoPtr<Support::SqlData>> m_buffers;
        };

/// The adapters of the tables that need one; each is its shape.
#define KADRO_DAZ_ROW_SCHEMA_ADAPTER(name)                                                                             \
    class name : public RowSchemaResultAdapter                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        name();                                                                                                        \
        ~name() override;                                                                                              \
    };
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(TablePrivilegesResultAdapter)
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(ColumnsSchemaResultAdapter)
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(ColumnPrivilegesResultAdapter)
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(ForeignKeysResultAdapter)
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(PrimaryKeysResultAdapter)
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(ProceduresResultAdapter)
        KADRO_DAZ_ROW_SCHEMA_ADAPTER(ProcedureColumnsResultAdapter)
#undef KADRO_DAZ_ROW_SCHEMA_ADAPTER
    }
}

#endif
