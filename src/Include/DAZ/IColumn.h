#ifndef KADRO_DAZ_ICOLUMN_H
#define KADRO_DAZ_ICOLUMN_H

#include "DAZ/ICollation.h"
#include "Support/AutoPtr.h"
#include "Support/SharedPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class IHasher;
        class ILogger;
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class DAZColumnMetadata;

        /// One result column: the SQL type of its values and the data store interface's column
        /// metadata. Built once by the result that owns it and read by one statement at a time.
        class IColumn
        {
        public:
            virtual ~IColumn() {}

            virtual uint64_t GetColumnSize() const = 0;
            virtual int32_t GetSearchable() const = 0;
            virtual void GetLabel(Support::kadro_wstring& out_label) const = 0;
            virtual Support::kadro_wstring GetBaseName() const = 0;
            virtual void GetName(Support::kadro_wstring& out_name) const = 0;
            virtual Support::kadro_wstring GetBaseTableName() const = 0;
            virtual void GetTableName(Support::kadro_wstring& out_name) const = 0;
            virtual void GetCatalogName(Support::kadro_wstring& out_name) const = 0;
            virtual void GetSchemaName(Support::kadro_wstring& out_name) const = 0;
            /// Owned by the column.
            virtual Support::SqlTypeMetadata* GetMetadata() const = 0;
            /// Owned by the column.
            virtual DAZColumnMetadata* GetColumnMetadata() const = 0;
            virtual int32_t GetUpdatable() const = 0;
            /// in_log must not be null.
            virtual void LogColumn(Support::ILogger* in_log) const = 0;
            virtual bool IsAutoUnique() const = 0;
            virtual bool IsCaseSensitive() const = 0;
            virtual int32_t IsNullable() const = 0;
            virtual bool IsUnnamed() const = 0;
            virtual bool IsSortable() const = 0;
            virtual int32_t GetCollatingCoercibility() const = 0;
            virtual Support::SharedPtr<ICollation> GetCollation() const = 0;
            /// A new hasher for the column's values seeded with in_seed; null when the column's type
            /// has none.
            virtual Support::AutoPtr<Support::IHasher> CreateHasher(uint32_t in_seed) const = 0;
            /// The name GetName gives, without a copy, when the column holds it; null otherwise.
            virtual Support::kadro_wstring const* PeekName() const { return nullptr; }
        };
    }
}

#endif
