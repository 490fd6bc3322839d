#ifndef KADRO_DAZ_DAZCOLUMNMETADATA_H
#define KADRO_DAZ_DAZCOLUMNMETADATA_H

#include "DAZ/ICollation.h"
#include "Support/SharedPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// The highest type number a column metadata class may answer from GetType.
        constexpr int32_t KADRO_RESERVED_TYPE_UPPER = 1024;

        /// The data store interface's description of a result column: names, nullability,
        /// searchability, collation and flags. The code that builds a column sets the fields
        /// directly after construction; the column then never changes them. The collation is
        /// never null. A null name string and an empty one are different values.
        class DAZColumnMetadata
        {
        public:
            /// Shares in_collation, or the default collation when it is null.
            explicit DAZColumnMetadata(
                Support::SharedPtr<ICollation> const& in_collation = Support::SharedPtr<ICollation>());
            /// Copies every field, sharing the collation.
            DAZColumnMetadata(DAZColumnMetadata const& in_other);
            virtual ~DAZColumnMetadata();

            DAZColumnMetadata& operator=(DAZColumnMetadata const&) = delete;

            /// A new copy owned by the caller.
            virtual DAZColumnMetadata* Clone() const;

            /// Same type, an equal collation and every field equal. Both types must lie in
            /// 0..KADRO_RESERVED_TYPE_UPPER (internal check).
            virtual bool operator==(DAZColumnMetadata const& in_other) const;

            /// 0 for this class.
            virtual int32_t GetType() const;

            /// The process-wide binary collation, held from start-up to the end of the process.
            static Support::SharedPtr<ICollation> GetDefaultCollation();

            Support::SharedPtr<ICollation> m_collation;
            Support::kadro_wstring m_label;          ///< null by default
            Support::kadro_wstring m_baseColumnName; ///< null by default: the name stands for it
            Support::kadro_wstring m_name;           ///< empty by default
            Support::kadro_wstring m_baseTableName;  ///< null by default: the table name stands for it
            Support::kadro_wstring m_tableName;
            Support::kadro_wstring m_schemaName;
            Support::kadro_wstring m_catalogName;
            int32_t m_nullable;              ///< SQL_DESC_NULLABLE numbers; 2 (unknown)
            int32_t m_searchable;            ///< SQL_DESC_SEARCHABLE numbers; 3 (all)
            int32_t m_updatable;             ///< SQL_DESC_UPDATABLE numbers; 0 (read-only)
            int32_t m_collatingCoercibility; ///< 2
            uint32_t m_charOrBinarySize;     ///< length of a character or binary column; 0
            bool m_autoUnique;               ///< false
            bool m_caseSensitive;            ///< false
            bool m_unnamed;                  ///< true
            bool m_sortable;                 ///< true
        };
    }
}

#endif
