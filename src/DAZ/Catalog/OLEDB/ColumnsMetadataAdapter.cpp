/*
 * Presents a wrapped column list with some columns replaced. Lookups by number try m_replacements
 * first and fall back to the wrapped list, while lookups by name go through the adapter itself.
 * AddMappedColumns builds replacement columns from a table of entries and stores them through
 * AddMappedColumn, which takes ownership. The column count is that of the wrapped list.
 */
#include "Catalog/OLEDB/ColumnsMetadataAdapter.h"

#include "Catalog/ColumnLookup.h"
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZResultSetColumn.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        ColumnsMetadataAdapter::ColumnsMetadataAdapter(IColumns* in_columns) : m_columns(in_columns)
        {
            KD_ASSERT(m_columns);
        }

        ColumnsMetadataAdapter::~ColumnsMetadataAdapter() {}

        IColumn* ColumnsMetadataAdapter::GetColumn(uint16_t in_column) const
        {
            auto const found = m_replacements.find(in_column);
            if (m_replacements.end() != found)
            {
                // The map keeps ownership, so the pointer is good only until this number is mapped
                // again or the adapter is destroyed.
                return found->second.Get();
            }
            return m_columns->GetColumn(in_column);
        }

        uint16_t ColumnsMetadataAdapter::GetColumnCount() const
        {
            // Replacements do not change the count, even one stored under a number beyond the
            // wrapped list.
            return m_columns->GetColumnCount();
        }

        void ColumnsMetadataAdapter::LogColumns(ILogger* in_log) const
        {
            KD_ASSERT(in_log);
            KD_TRACE(4, "Entering function");
            if (in_log->GetLogLevel() >= LOG_TRACE)
            {
                in_log->LogFunctionEntrance("Kadro::DAZ", "ColumnsMetadataAdapter", "LogColumns");
            }
            // The replacements are passed the log at whatever level is set; only the entrance line
            // above depends on trace.
            for (auto const& replacement : m_replacements)
            {
                replacement.second->LogColumn(in_log);
            }
        }

        IColumn* ColumnsMetadataAdapter::GetColumn(std::string const& in_name) const
        {
            return GetColumn(kadro_wstring(in_name));
        }

        IColumn* ColumnsMetadataAdapter::GetColumn(kadro_wstring const& in_name) const
        {
            // The search runs over this adapter, not over m_columns, so that it is offered the
            // replaced columns with their new names.
            return GetColumn(Catalog::FindColumnIndex(*this, in_name));
        }

        uint16_t ColumnsMetadataAdapter::GetColumnIndex(std::string const& in_name) const
        {
            return GetColumnIndex(kadro_wstring(in_name));
        }

        uint16_t ColumnsMetadataAdapter::GetColumnIndex(kadro_wstring const& in_name) const
        {
            return Catalog::FindColumnIndex(*this, in_name);
        }

        void ColumnsMetadataAdapter::AddMappedColumn(uint16_t in_column, IColumn* in_replacement)
        {
            // Ownership is taken before the map is touched, so the column is freed if inserting
            // the map node throws.
            AutoPtr<IColumn> replacement(in_replacement);
            m_replacements[in_column] = std::move(replacement);
        }

        void ColumnsMetadataAdapter::AddMappedColumns(SchemaReplacedColumn const* in_columns, size_t in_count)
        {
            SqlTypeMetadataFactory& factory = *SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance();
            for (size_t i = 0; i < in_count; ++i)
            {
                SchemaReplacedColumn const& column = in_columns[i];
                // Held by an AutoPtr until the column takes it, so an exception from the factory
                // call below does not leak it.
                AutoPtr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata());
                columnMetadata->m_label = kadro_wstring(column.name);
                columnMetadata->m_name = kadro_wstring(column.name);
                columnMetadata->m_autoUnique = false;
                columnMetadata->m_caseSensitive = false;
                columnMetadata->m_unnamed = false;
                columnMetadata->m_nullable = column.nullable;
                columnMetadata->m_searchable = 0;
                columnMetadata->m_updatable = 0;
                AutoPtr<SqlTypeMetadata> metadata(
                    factory.CreateNewSqlTypeMetadata(column.sqlType, column.isUnsigned, TDW_BUFFER_OWNED));
                // The column owns both from its constructor on.
                AddMappedColumn(column.column, new DAZResultSetColumn(metadata.Detach(), columnMetadata.Detach()));
            }
        }
    }
}
