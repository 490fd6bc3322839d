#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVSERVERTYPECATALOG_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVSERVERTYPECATALOG_H

#include "DataEngine/ZEVServerTypes.h"

#include <cstdint>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// How a result column of a server type is described (ZEVResultSet::InitializeColumns).
        enum class ZEVColumnRule : uint8_t
        {
            /// A character column of the row's character size.
            CHARACTER,
            /// As a type not listed: a character column of MaxVarchar named "unknown".
            UNKNOWN,
            BOOLEAN,
            BYTEA,
            /// Long binary, its size unknown.
            GEOMETRY,
            BIGINT,
            SMALLINT,
            INTEGER,
            UNSIGNED_INTEGER,
            TEXT,
            SUPER,
            REAL,
            FLOAT,
            /// A timestamp of whole seconds.
            ABSTIME,
            MONEY,
            DATE,
            TIME,
            TIMESTAMP,
            NUMERIC,
            GUID
        };

        /// The working size of a character column: MaxVarchar, MaxLongVarchar, the type modifier
        /// less 4 (MaxVarchar without one), or the row's fixed size when above 0.
        constexpr int32_t ZEV_SIZE_MAX_VARCHAR = 0;
        constexpr int32_t ZEV_SIZE_MAX_LONG_VARCHAR = -1;
        constexpr int32_t ZEV_SIZE_FROM_MODIFIER = -2;

        /// How a parameter of a server type is described (ZEVDescribeParameterType).
        enum class ZEVParameterRule : uint8_t
        {
            /// Not described: the caller decides.
            UNLISTED,
            /// SQL_BIT, or SQL_VARCHAR of 5 with BoolsAsChar.
            BOOLEAN,
            /// SQL_VARBINARY of MaxBytea, or SQL_LONGVARBINARY with ByteaAsLongVarBinary.
            BYTEA,
            BIGINT,
            SMALLINT,
            INTEGER,
            /// (W)VARCHAR of MaxVarchar, or (W)LONGVARCHAR of MaxLongVarchar with TextAsLongVarchar.
            TEXT,
            /// (W)LONGVARCHAR of MaxVarchar.
            LONG_TEXT,
            REAL,
            FLOAT,
            DECIMAL,
            /// (W)CHAR of MaxVarchar.
            FIXED_CHAR,
            /// (W)VARCHAR of MaxVarchar.
            VARCHAR,
            /// (W)VARCHAR, no size.
            UNSIZED_VARCHAR,
            DATE,
            TIME,
            TIMESTAMP,
            /// SQL_NUMERIC of precision 28 and scale 6.
            NUMERIC,
            GUID,
            /// SQL_LONGVARBINARY of size 0.
            LONG_BINARY,
            /// (W)LONGVARCHAR of 4 MiB.
            SUPER
        };

        /// What the driver knows of one server type: its name and how a result column and a
        /// parameter of it are described. The two may differ: an interval parameter is described as
        /// a date, an interval column as text.
        struct ZEVServerType
        {
            Oid m_oid;
            char const* m_name;
            ZEVColumnRule m_column;
            int32_t m_characterSize;
            ZEVParameterRule m_parameter;
        };

        /// The row of a server type; nullptr for a type the driver does not list (a result column of
        /// it is a character column named "unknown", a parameter is not described).
        ZEVServerType const* ZEVFindServerType(Oid in_oid);
    }
}

#endif
