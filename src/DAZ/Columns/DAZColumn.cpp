/*
 * Holds the two records that describe a column, its SQL type and its column metadata, and answers
 * queries about the column from them. The column owns both from construction on, and
 * ExchangeMetadata replaces either or both. The getters read the current records at each call, so
 * an exchange shows at once in what they return. The two derived classes hand their records on to
 * DAZColumn, and the custom one adds a tag.
 */
#include "DAZ/DAZColumn.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZCustomMetadataColumn.h"
#include "DAZ/DAZHasherFactory.h"
#include "DAZ/DAZResultSetColumn.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <string>
#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        // Refuses a null record or a null collation, so the getters can use both records without
        // checks. The null tests come first because the collation test reads through
        // in_columnMetadata.
        DAZColumn::DAZColumn(SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata) :
            m_metadata(in_metadata), m_columnMetadata(in_columnMetadata)
        {
            if ((nullptr == in_metadata) || (nullptr == in_columnMetadata) || in_columnMetadata->m_collation.IsNull())
            {
                // The column owns both from the start, so a refused column frees them.
                delete m_metadata;
                // The destructor does not run for an object whose constructor throws, so both are
                // freed here; deleting a null pointer does nothing. The caller must not free them
                // again after a refusal.
                delete m_columnMetadata;
                KDTHROWARG();
            }
        }

        DAZColumn::~DAZColumn()
        {
            delete m_metadata;
            delete m_columnMetadata;
        }

        // A null argument leaves that record as it is. For a non-null one the caller gets the old
        // record back in the same variable and owns it from then on.
        void DAZColumn::ExchangeMetadata(SqlTypeMetadata*& io_metadata, DAZColumnMetadata*& io_columnMetadata)
        {
            if (nullptr != io_metadata)
            {
                std::swap(m_metadata, io_metadata);
            }
            if (nullptr != io_columnMetadata)
            {
                // A record swapped in has to meet the same rule on collations as one given to the
                // constructor.
                KD_ASSERT(!io_columnMetadata->m_collation.IsNull());
                std::swap(m_columnMetadata, io_columnMetadata);
            }
        }

        // The size stored with the column is only an input; the type metadata works out the
        // answer.
        uint64_t DAZColumn::GetColumnSize() const
        {
            return m_metadata->GetColumnSize(m_columnMetadata->m_charOrBinarySize);
        }

        int32_t DAZColumn::GetSearchable() const
        {
            return m_columnMetadata->m_searchable;
        }

        // Has no fallback to the name, unlike the base names below: the label comes back as it
        // stands in the record.
        void DAZColumn::GetLabel(kadro_wstring& out_label) const
        {
            out_label = m_columnMetadata->m_label;
        }

        // Only a null base name falls back to the name; one that is empty but not null is returned
        // as it is.
        kadro_wstring DAZColumn::GetBaseName() const
        {
            return m_columnMetadata->m_baseColumnName.IsNull() ? m_columnMetadata->m_name
                                                               : m_columnMetadata->m_baseColumnName;
        }

        void DAZColumn::GetName(kadro_wstring& out_name) const
        {
            out_name = m_columnMetadata->m_name;
        }

        // Points into the column metadata, so it lasts only as long as that record. After an
        // exchange it still points into the old record, which the caller of the exchange then
        // owns.
        kadro_wstring const* DAZColumn::PeekName() const
        {
            return &m_columnMetadata->m_name;
        }

        // Falls back as GetBaseName does. With table name "t" and base table name "orders" this
        // gives "orders", while GetTableName gives "t".
        kadro_wstring DAZColumn::GetBaseTableName() const
        {
            return m_columnMetadata->m_baseTableName.IsNull() ? m_columnMetadata->m_tableName
                                                              : m_columnMetadata->m_baseTableName;
        }

        void DAZColumn::GetTableName(kadro_wstring& out_name) const
        {
            out_name = m_columnMetadata->m_tableName;
        }

        void DAZColumn::GetCatalogName(kadro_wstring& out_name) const
        {
            out_name = m_columnMetadata->m_catalogName;
        }

        void DAZColumn::GetSchemaName(kadro_wstring& out_name) const
        {
            out_name = m_columnMetadata->m_schemaName;
        }

        // The column keeps ownership, so the caller must not delete the result. Although the
        // method is const, changes made through the pointer change this column.
        SqlTypeMetadata* DAZColumn::GetMetadata() const
        {
            return m_metadata;
        }

        DAZColumnMetadata* DAZColumn::GetColumnMetadata() const
        {
            return m_columnMetadata;
        }

        int32_t DAZColumn::GetUpdatable() const
        {
            return m_columnMetadata->m_updatable;
        }

        void DAZColumn::LogColumn(ILogger* in_log) const
        {
            KD_ASSERT(nullptr != in_log);
            if (in_log->GetLogLevel() >= LOG_TRACE)
            {
                in_log->LogFunctionEntrance("Kadro::DAZ", "DAZColumn", "LogColumn");
            }
            std::string const name = "\tName: " + m_columnMetadata->m_name.GetAsAnsiString(ENC_UTF_8);
            // Passed as an argument to "%s", so a percent sign in the name is not read as a
            // format. The named string keeps the buffer behind c_str() alive during the call.
            in_log->LogTrace("Kadro::DAZ", "DAZColumn", "LogColumn", "%s", name.c_str());
            std::string const type = "\tType: " + m_metadata->GetTypeName().GetAsAnsiString(ENC_UTF_8);
            in_log->LogTrace("Kadro::DAZ", "DAZColumn", "LogColumn", "%s", type.c_str());
        }

        bool DAZColumn::IsAutoUnique() const
        {
            return m_columnMetadata->m_autoUnique;
        }

        bool DAZColumn::IsCaseSensitive() const
        {
            return m_columnMetadata->m_caseSensitive;
        }

        int32_t DAZColumn::IsNullable() const
        {
            return m_columnMetadata->m_nullable;
        }

        bool DAZColumn::IsUnnamed() const
        {
            return m_columnMetadata->m_unnamed;
        }

        bool DAZColumn::IsSortable() const
        {
            return m_columnMetadata->m_sortable;
        }

        int32_t DAZColumn::GetCollatingCoercibility() const
        {
            return m_columnMetadata->m_collatingCoercibility;
        }

        // The result shares ownership, so the collation stays alive for the caller even after the
        // column is gone or its metadata exchanged.
        SharedPtr<ICollation> DAZColumn::GetCollation() const
        {
            return m_columnMetadata->m_collation;
        }

        AutoPtr<IHasher> DAZColumn::CreateHasher(uint32_t in_seed) const
        {
            return DAZHasherFactory::CreateHasher(*this, in_seed);
        }

        // Ownership passes straight to DAZColumn, which also frees both records if it refuses
        // them.
        DAZResultSetColumn::DAZResultSetColumn(SqlTypeMetadata* in_metadata, DAZColumnMetadata* in_columnMetadata) :
            DAZColumn(in_metadata, in_columnMetadata)
        {
        }

        DAZResultSetColumn::~DAZResultSetColumn() {}

        // The base is built first, so the tag is not set for a refused column.
        DAZCustomMetadataColumn::DAZCustomMetadataColumn(SqlTypeMetadata* in_metadata,
                                                         DAZColumnMetadata* in_columnMetadata,
                                                         uint16_t in_customColumnTag) :
            DAZResultSetColumn(in_metadata, in_columnMetadata),
            m_customColumnTag(in_customColumnTag)
        {
        }

        DAZCustomMetadataColumn::~DAZCustomMetadataColumn() {}
    }
}
