#include "DataEngine/ZEVResultSet.h"

#include "Core/ZEVClient.h"
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DAZ/IDriver.h"
#include "DataEngine/ZEVParametricResultT.h"
#include "DataEngine/ZEVServerTypes.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/IMessageSource.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

#include <cstring>
#include <memory>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVResultSet";
            constexpr uint64_t MAX_ROW_COUNT = 0x7FFFFFFFFFFFFFFFULL;

            // ODBC SQL type codes.
            constexpr int16_t T_CHAR = 1;
            constexpr int16_t T_NUMERIC = 2;
            constexpr int16_t T_DECIMAL = 3;
            constexpr int16_t T_INTEGER = 4;
            constexpr int16_t T_SMALLINT = 5;
            constexpr int16_t T_FLOAT = 6;
            constexpr int16_t T_REAL = 7;
            constexpr int16_t T_VARCHAR = 12;
            constexpr int16_t T_LONGVARCHAR = -1;
            constexpr int16_t T_VARBINARY = -3;
            constexpr int16_t T_LONGVARBINARY = -4;
            constexpr int16_t T_BIGINT = -5;
            constexpr int16_t T_BIT = -7;
            constexpr int16_t T_WCHAR = -8;
            constexpr int16_t T_WVARCHAR = -9;
            constexpr int16_t T_WLONGVARCHAR = -10;
            constexpr int16_t T_GUID = -11;

            kadro_wstring FromUtf8(char const* in_text)
            {
                if (nullptr == in_text)
                {
                    return kadro_wstring("");
                }
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text),
                                     static_cast<int>(std::strlen(in_text)), ENC_UTF_8);
            }

            SqlTypeMetadataFactory& MetadataFactory()
            {
                return *SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance();
            }

            /// Server types described as character columns: their names and working sizes
            /// (0: the MaxVarchar default; -1: MaxLongVarchar; -2: the modifier less 4).
            struct CharacterType
            {
                uint32_t m_oid;
                char const* m_name;
                int32_t m_size;
            };

            CharacterType const CHARACTER_TYPES[] = {{18, "bpchar", 1},
                                                     {19, "name", 63},
                                                     {650, "cidr", 50},
                                                     {705, "unknown", -1},
                                                     {829, "macaddr", 17},
                                                     {869, "inet", 50},
                                                     {1042, "bpchar", -2},
                                                     {1043, "varchar", -2},
                                                     {1186, "interval", 32},
                                                     {22, "int2vector", 0},
                                                     {24, "regproc", 0},
                                                     {27, "tid", 0},
                                                     {29, "cid", 0},
                                                     {30, "oidvector", 0},
                                                     {32, "pgddlcommand", 0},
                                                     {114, "json", 0},
                                                     {142, "xml", 0},
                                                     {194, "pg_node_tree", 0},
                                                     {600, "point", 0},
                                                     {601, "lseg", 0},
                                                     {602, "path", 0},
                                                     {603, "box", 0},
                                                     {604, "polygon", 0},
                                                     {628, "line", 0},
                                                     {703, "reltime", 0},
                                                     {704, "tinterval", 0},
                                                     {718, "circle", 0},
                                                     {774, "macaddr8", 0},
                                                     {1002, "_char", 0},
                                                     {1005, "_int2", 0},
                                                     {1007, "_int4", 0},
                                                     {1009, "_text", 0},
                                                     {1021, "_float4", 0},
                                                     {1028, "_oid", 0},
                                                     {1033, "aclitem", 0},
                                                     {1034, "_aclitem", 0},
                                                     {1263, "cstringarray", 0},
                                                     {1560, "bit", 0},
                                                     {1562, "varbit", 0},
                                                     {1790, "refcursor", 0},
                                                     {2202, "regprocedure", 0},
                                                     {2203, "regoper", 0},
                                                     {2204, "regoperator", 0},
                                                     {2205, "regclass", 0},
                                                     {2206, "regtype", 0},
                                                     {2211, "regtypearray", 0},
                                                     {2275, "cstring", 0},
                                                     {2277, "anyarray", 0},
                                                     {2970, "txid_snapshot", 0},
                                                     {3220, "pg_lsn", 0},
                                                     {3361, "pgndistinct", 0},
                                                     {3402, "pgdependencies", 0},
                                                     {3614, "tsvector", 0},
                                                     {3615, "tsquery", 0},
                                                     {3642, "gtsvector", 0},
                                                     {3734, "regconfig", 0},
                                                     {3769, "regdictionary", 0},
                                                     {3802, "jsonb", 0},
                                                     {3831, "anyrange", 0},
                                                     {3904, "int4range", 0},
                                                     {3906, "numrange", 0},
                                                     {3908, "tsrange", 0},
                                                     {3910, "tstzrange", 0},
                                                     {3912, "daterange", 0},
                                                     {3926, "int8range", 0},
                                                     {4089, "regnamespace", 0},
                                                     {4096, "regrole", 0}};
        }

        // ---- ZEVResults ----

        ZEVResults::~ZEVResults() {}

        void ZEVResults::Clear()
        {
            if (nullptr == m_session)
            {
                DAZResults::Clear();
                return;
            }
            uint64_t const count = GetResultsCount();
            DAZResults::Clear();
            if (0 != count)
            {
                m_session->DiscardPendingResults(m_executionNumber);
            }
        }

        // ---- ZEVErrorResult ----

        ZEVErrorResult::ZEVErrorResult(DiagState in_state, SQLState const& in_sqlState, int in_nativeError,
                                       kadro_wstring const& in_message) :
            DAZSimpleRowCountResult(ROW_COUNT_UNKNOWN),
            m_state(in_state), m_sqlState(in_sqlState), m_nativeError(in_nativeError), m_message(in_message)
        {
        }

        ZEVErrorResult::~ZEVErrorResult() {}

        void ZEVErrorResult::Raise() const
        {
            if (m_sqlState.IsSet())
            {
                throw ErrorException(true, m_sqlState, m_nativeError, m_message, -1, -1);
            }
            throw ErrorException(true, m_state, m_nativeError, m_message, -1, -1);
        }

        DAZResultType ZEVErrorResult::GetResultType()
        {
            Raise();
        }

        bool ZEVErrorResult::GetRowCount(uint64_t&)
        {
            Raise();
        }

        IColumns* ZEVErrorResult::GetSelectColumns()
        {
            Raise();
        }

        bool ZEVErrorResult::RetrieveData(uint16_t, SqlData*, int64_t, int64_t)
        {
            Raise();
        }

        // ---- ZEVResultSet ----

        namespace
        {
            template <ExecType Mode>
            ZEVResultSet* CreateOfMode(ZEVClient& in_session, pg_result* in_result, ILogger* in_logger,
                                       bool in_describeOnly, bool in_odbc3Types, int32_t in_number,
                                       uint64_t in_rowLimit, bool in_boolsAsChar)
            {
                if (in_boolsAsChar)
                {
                    if (0 != in_rowLimit)
                    {
                        return new ZEVParametricResultT<Mode, true, true>(
                            in_session, in_result, in_logger, in_describeOnly, in_odbc3Types, in_number, in_rowLimit);
                    }
                    return new ZEVParametricResultT<Mode, true, false>(in_session, in_result, in_logger,
                                                                       in_describeOnly, in_odbc3Types, in_number, 0);
                }
                if (0 != in_rowLimit)
                {
                    return new ZEVParametricResultT<Mode, false, true>(
                        in_session, in_result, in_logger, in_describeOnly, in_odbc3Types, in_number, in_rowLimit);
                }
                return new ZEVParametricResultT<Mode, false, false>(in_session, in_result, in_logger, in_describeOnly,
                                                                    in_odbc3Types, in_number, 0);
            }
        }

        ZEVResultSet* ZEVResultSet::CreateZEVResultSet(ZEVClient& in_session, pg_result* in_result, ILogger* in_logger,
                                                       bool in_describeOnly, bool in_odbc3Types,
                                                       int32_t in_executionNumber, uint64_t in_rowLimit)
        {
            ZEVSettings const& settings = in_session.GetSettings();
            bool const boolsAsChar = settings.m_boolsAsChar;
            if (in_session.StreamsRows())
            {
                return CreateOfMode<EXEC_SINGLE_ROW>(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types,
                                                     in_executionNumber, in_rowLimit, boolsAsChar);
            }
            if (in_session.HoldsResults())
            {
                return CreateOfMode<EXEC_COPIED_ROWS>(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types,
                                                      in_executionNumber, in_rowLimit, boolsAsChar);
            }
            if (in_session.GetDeclareFetch())
            {
                return CreateOfMode<EXEC_SERVER_CURSOR>(in_session, in_result, in_logger, in_describeOnly,
                                                        in_odbc3Types, in_executionNumber, in_rowLimit, boolsAsChar);
            }
            return CreateOfMode<EXEC_IN_MEMORY>(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types,
                                                in_executionNumber, in_rowLimit, boolsAsChar);
        }

        ZEVResultSet::ZEVResultSet(ZEVClient& in_session, pg_result* in_result, ILogger* in_logger,
                                   bool in_describeOnly, bool in_odbc3Types, int32_t in_executionNumber,
                                   uint64_t in_rowLimit) :
            m_columns(true),
            m_logger(in_logger), m_serverResult(in_result), m_ownedBlock(nullptr), m_rowArray(nullptr),
            m_currentRow(nullptr), m_owningResults(nullptr), m_session(in_session), m_rowCount(ROW_COUNT_UNKNOWN),
            m_position(0), m_rowsDelivered(0), m_lastBulkBlock(0), m_blockIndex(0), m_resultType(RESULT_SET),
            m_rowLimit(in_rowLimit), m_statementHandle(0), m_hasBinaryColumn(false), m_describeOnly(in_describeOnly),
            m_hasRows(false), m_started(false), m_firstRowConsumed(false), m_followingResultsDone(false),
            m_executionHandedOver(false), m_closed(false), m_closeRequiresCommit(false), m_blocksAhead(0),
            m_odbc3Types(in_odbc3Types), m_executionNumber(in_executionNumber)
        {
            LogEntrance("ZEVResultSet");
            if (m_describeOnly)
            {
                m_session.CheckForErrorResult();
                if (0 == PQnfields(m_serverResult))
                {
                    m_resultType = ROW_COUNT;
                    return;
                }
            }
            else
            {
                switch (PQresultStatus(m_serverResult))
                {
                case RESULT_EMPTY_QUERY:
                case RESULT_COMMAND_DONE:
                case RESULT_COPY_OUT:
                case RESULT_COPY_IN:
                case RESULT_COPY_BOTH:
                {
                    m_resultType = ROW_COUNT;
                    char const* const tuples = PQcmdTuples(m_serverResult);
                    if ((nullptr != tuples) && ('\0' != *tuples))
                    {
                        uint64_t const count = NumberConverter::ConvertStringToUInt64(tuples, false);
                        m_rowCount = (count >= MAX_ROW_COUNT) ? MAX_ROW_COUNT : count;
                    }
                    break;
                }
                case RESULT_ROWS:
                    if (m_session.StreamsRows())
                    {
                        // The end marker of a single-row stream.
                        m_hasRows = false;
                    }
                    else
                    {
                        m_rowCount = static_cast<uint64_t>(PQntuples(m_serverResult));
                        m_hasRows = (0 < m_rowCount);
                    }
                    break;
                case RESULT_SINGLE_ROW:
                    m_hasRows = true;
                    break;
                default:
                    break;
                }
            }
            if (RESULT_SET == m_resultType)
            {
                InitializeColumns();
            }
        }

        ZEVResultSet::~ZEVResultSet()
        {
            if (0 != m_blocksAhead)
            {
                // Never closed: the block on its way is nobody's now.
                try
                {
                    m_session.DropAhead(m_executionNumber);
                }
                catch (...)
                {
                }
            }
            ReleaseOwnedBlock();
        }

        void ZEVResultSet::ReleaseOwnedBlock()
        {
            if (nullptr != m_ownedBlock)
            {
                if (m_serverResult == m_ownedBlock)
                {
                    m_serverResult = nullptr;
                }
                PQclear(m_ownedBlock);
                m_ownedBlock = nullptr;
            }
        }

        void ZEVResultSet::LogEntrance(char const* in_function)
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() > LOG_DEBUG))
            {
                m_logger->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, in_function);
            }
        }

        SqlTypeMetadata* ZEVResultSet::CreateCharacterMetaData(uint32_t in_typeOid, int32_t in_size)
        {
            ZEVSettings const& settings = m_session.GetSettings();
            bool const fixedLength = (18 == in_typeOid) || (1042 == in_typeOid);
            int16_t type = 0;
            if (static_cast<int64_t>(settings.m_maxVarchar) < static_cast<int64_t>(in_size))
            {
                type = settings.m_useUnicode ? T_WLONGVARCHAR : T_LONGVARCHAR;
            }
            else if (settings.m_useUnicode)
            {
                type = fixedLength ? T_WCHAR : T_WVARCHAR;
            }
            else
            {
                type = fixedLength ? T_CHAR : T_VARCHAR;
            }
            return MetadataFactory().CreateNewSqlTypeMetadata(type, true, TDW_BUFFER_ATTACHED);
        }

        void ZEVResultSet::InitializeColumns()
        {
            ZEVSettings const& settings = m_session.GetSettings();
            int const fieldCount = PQnfields(m_serverResult);
            m_columnTypes.reserve(static_cast<size_t>(fieldCount));
            m_valueKinds.assign(static_cast<size_t>(fieldCount), ZEVValueKind());
            int32_t const extendedVersion = m_session.GetExtendedProtocolVersion();
            kadro_wstring const database = (extendedVersion < 1) ? m_session.GetDatabase() : kadro_wstring();
            int16_t const dateType = m_odbc3Types ? SQL_TYPE_DATE : SQL_DATE;
            int16_t const timeType = m_odbc3Types ? SQL_TYPE_TIME : SQL_TIME;
            int16_t const timestampType = m_odbc3Types ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;
            for (int column = 0; column < fieldCount; ++column)
            {
                uint32_t const oid = PQftype(m_serverResult, column);
                int32_t const modifier = PQfmod(m_serverResult, column);
                int32_t size = static_cast<int32_t>(settings.m_maxVarchar);
                char const* typeName = "unknown";
                std::unique_ptr<SqlTypeMetadata> metadata;
                std::unique_ptr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata());
                auto numeric = [&](int16_t in_type, bool in_unsigned)
                { metadata.reset(MetadataFactory().CreateNewSqlTypeMetadata(in_type, in_unsigned, TDW_BUFFER_OWNED)); };
                switch (oid)
                {
                case ZEV_OID_BOOL:
                    typeName = "bool";
                    if (settings.m_boolsAsChar)
                    {
                        size = 5;
                        metadata.reset(
                            MetadataFactory().CreateNewSqlTypeMetadata(T_VARCHAR, true, TDW_BUFFER_ATTACHED));
                    }
                    else
                    {
                        size = 1;
                        numeric(T_BIT, false);
                    }
                    break;
                case ZEV_OID_BYTEA:
                case ZEV_OID_GEOMETRY:
                case ZEV_OID_GEOMETRY_HEX:
                    typeName = (ZEV_OID_BYTEA == oid) ? "bytea" : "geometry";
                    m_hasBinaryColumn = true;
                    if ((ZEV_OID_BYTEA != oid) || settings.m_byteaAsLongVarBinary)
                    {
                        numeric(T_LONGVARBINARY, false);
                        metadata->SetDisplaySize(0);
                        metadata->SetColumnSize(0);
                    }
                    else
                    {
                        numeric(T_VARBINARY, false);
                        metadata->SetColumnSize(settings.m_maxBytea);
                        // A binary column's reported size is its column description's size.
                        metadata->SetLengthOrIntervalPrecision(settings.m_maxBytea);
                        columnMetadata->m_charOrBinarySize = settings.m_maxBytea;
                    }
                    break;
                case ZEV_OID_INT8:
                    typeName = "int8";
                    numeric(T_BIGINT, false);
                    break;
                case ZEV_OID_INT2:
                    typeName = "int2";
                    numeric(T_SMALLINT, false);
                    break;
                case ZEV_OID_INT4:
                    typeName = "int4";
                    numeric(T_INTEGER, false);
                    break;
                case ZEV_OID_OID:
                    typeName = "oid";
                    numeric(T_INTEGER, true);
                    break;
                case ZEV_OID_XID:
                    typeName = "xid";
                    numeric(T_INTEGER, false);
                    break;
                case ZEV_OID_TEXT:
                case ZEV_OID_SUPER:
                {
                    typeName = (ZEV_OID_TEXT == oid) ? "text" : "super";
                    int16_t type = 0;
                    if ((ZEV_OID_SUPER == oid) || settings.m_textAsLongVarchar)
                    {
                        type = settings.m_useUnicode ? T_WLONGVARCHAR : T_LONGVARCHAR;
                        size = (ZEV_OID_SUPER == oid) ? 0x400000 : static_cast<int32_t>(settings.m_maxLongVarchar);
                    }
                    else
                    {
                        type = settings.m_useUnicode ? T_WVARCHAR : T_VARCHAR;
                    }
                    metadata.reset(MetadataFactory().CreateNewSqlTypeMetadata(type, true, TDW_BUFFER_ATTACHED));
                    break;
                }
                case ZEV_OID_FLOAT4:
                case ZEV_OID_FLOAT8:
                {
                    bool const isReal = (ZEV_OID_FLOAT4 == oid);
                    typeName = isReal ? "float4" : "float8";
                    numeric(isReal ? T_REAL : T_FLOAT, false);
                    int16_t const digits = isReal ? 9 : 17;
                    metadata->SetColumnSize(static_cast<uint32_t>(digits));
                    metadata->SetPrecision(digits);
                    metadata->SetNumPrecRadix(10);
                    metadata->SetScale(0);
                    break;
                }
                case ZEV_OID_ABSTIME:
                    typeName = "abstime";
                    numeric(timestampType, false);
                    metadata->SetScale(0);
                    metadata->SetPrecision(0);
                    break;
                case ZEV_OID_MONEY:
                    typeName = "money";
                    numeric(T_DECIMAL, false);
                    metadata->SetIsFixedPrecScale(true);
                    metadata->SetPrecision(38);
                    // Money carries the fraction digits of the session's currency.
                    metadata->SetScale(m_session.GetMoneyFractionDigits());
                    break;
                case ZEV_OID_DATE:
                    typeName = "date";
                    numeric(dateType, false);
                    break;
                case ZEV_OID_TIME:
                case ZEV_OID_TIMETZ:
                    typeName = (ZEV_OID_TIME == oid) ? "time" : "timetz";
                    numeric(timeType, false);
                    break;
                case ZEV_OID_TIMESTAMP:
                case ZEV_OID_TIMESTAMPTZ:
                    typeName = (ZEV_OID_TIMESTAMP == oid) ? "timestamp" : "timestamptz";
                    numeric(timestampType, false);
                    metadata->SetScale(6);
                    metadata->SetPrecision(6);
                    break;
                case ZEV_OID_NUMERIC:
                    typeName = "numeric";
                    numeric(T_NUMERIC, false);
                    if (modifier > 0)
                    {
                        metadata->SetPrecision(static_cast<int16_t>((modifier - 4) >> 16));
                        metadata->SetScale(static_cast<int16_t>((modifier - 4) & 0xFFFF));
                    }
                    else
                    {
                        metadata->SetPrecision(28);
                        metadata->SetScale(6);
                    }
                    break;
                case ZEV_OID_UUID:
                    typeName = "uuid";
                    numeric(T_GUID, false);
                    break;
                default:
                {
                    for (CharacterType const& character : CHARACTER_TYPES)
                    {
                        if (character.m_oid != oid)
                        {
                            continue;
                        }
                        typeName = character.m_name;
                        if (-1 == character.m_size)
                        {
                            size = static_cast<int32_t>(settings.m_maxLongVarchar);
                        }
                        else if (-2 == character.m_size)
                        {
                            size = (-1 == modifier) ? static_cast<int32_t>(settings.m_maxVarchar) : modifier - 4;
                        }
                        else if (0 < character.m_size)
                        {
                            size = character.m_size;
                        }
                        else if (-1 != modifier)
                        {
                            size = modifier;
                        }
                        break;
                    }
                    metadata.reset(CreateCharacterMetaData(oid, size));
                    break;
                }
                }
                metadata->SetTypeName(kadro_wstring(typeName));
                metadata->SetDataSourceType(static_cast<int16_t>(oid));
                if (metadata->IsCharacterType() || metadata->IsWideCharacterType())
                {
                    uint32_t const length = (size < 0) ? 0u : static_cast<uint32_t>(size);
                    columnMetadata->m_charOrBinarySize = length;
                    metadata->SetLengthOrIntervalPrecision(length);
                }
                kadro_wstring const name = FromUtf8(PQfname(m_serverResult, column));
                columnMetadata->m_name = name;
                columnMetadata->m_label = name;
                columnMetadata->m_unnamed = false;
                columnMetadata->m_updatable = 2;
                if (extendedVersion < 1)
                {
                    columnMetadata->m_catalogName = database;
                    columnMetadata->m_nullable = 1;
                }
                else
                {
                    columnMetadata->m_nullable = (0 == PQfnullable(m_serverResult, column)) ? 0 : 1;
                    columnMetadata->m_autoUnique = (0 != PQfincrementable(m_serverResult, column));
                    columnMetadata->m_schemaName = FromUtf8(PQfschemaname(m_serverResult, column));
                    columnMetadata->m_tableName = FromUtf8(PQftablename(m_serverResult, column));
                    columnMetadata->m_baseColumnName = FromUtf8(PQfcolumnname(m_serverResult, column));
                    columnMetadata->m_catalogName = FromUtf8(PQfcatalogname(m_serverResult, column));
                }
                m_session.UpdateColumnMetadata(PQftable(m_serverResult, column), PQftablecol(m_serverResult, column),
                                               *columnMetadata);
                m_columnTypes.push_back(metadata->GetTDWType());
                m_columnFormats.push_back(PQfformat(m_serverResult, column));
                m_columnOids.push_back(oid);
                m_valueKinds[static_cast<size_t>(column)].m_attach = AttachPlan(metadata->GetTDWType(), oid);
                m_columnMetadata.push_back(columnMetadata.get());
                SqlTypeMetadata* const rawMetadata = metadata.release();
                DAZColumnMetadata* const rawColumn = columnMetadata.release();
                m_columns.AddColumn(new DAZResultSetColumn(rawMetadata, rawColumn));
            }
        }

        DAZResultType ZEVResultSet::GetResultType()
        {
            return m_resultType;
        }

        bool ZEVResultSet::HasRowCount()
        {
            LogEntrance("HasRowCount");
            return !m_describeOnly && (ROW_COUNT_UNKNOWN != m_rowCount);
        }

        bool ZEVResultSet::GetRowCount(uint64_t& out_count)
        {
            LogEntrance("GetRowCount");
            out_count = m_rowCount;
            return HasRowCount();
        }

        IColumns* ZEVResultSet::GetSelectColumns()
        {
            LogEntrance("GetSelectColumns");
            return &m_columns;
        }

        void ZEVResultSet::AddRowCount(uint64_t& io_count)
        {
            if (MAX_ROW_COUNT == m_rowCount)
            {
                return;
            }
            bool const saturated = (io_count >= MAX_ROW_COUNT);
            if (saturated)
            {
                io_count = MAX_ROW_COUNT;
            }
            if ((ROW_COUNT_UNKNOWN == m_rowCount) || saturated)
            {
                m_rowCount = io_count;
                return;
            }
            uint64_t const sum = m_rowCount + io_count;
            m_rowCount = ((sum < m_rowCount) || (sum > MAX_ROW_COUNT)) ? MAX_ROW_COUNT : sum;
        }

        void ZEVResultSet::NextResultSet()
        {
            if (m_followingResultsDone)
            {
                return;
            }
            bool failed = false;
            try
            {
                for (ZEVResultSet* next = m_session.GetNextResult(m_executionNumber); nullptr != next;
                     next = m_session.GetNextResult(m_executionNumber))
                {
                    DAZResultType const type = next->GetResultType();
                    if (nullptr != m_owningResults)
                    {
                        m_owningResults->AddResult(next);
                        next->SetOwningResults(m_owningResults);
                    }
                    else
                    {
                        delete next;
                    }
                    if (RESULT_SET == type)
                    {
                        m_executionHandedOver = true;
                        break;
                    }
                }
            }
            catch (ErrorException& e)
            {
                if (nullptr == m_owningResults)
                {
                    // Nowhere to keep it for later: the caller must see it now.
                    failed = true;
                }
                else
                {
                    IDriver* const driver = DAZDriverSingleton::GetDAZDriver();
                    SharedPtr<IMessageSource> source;
                    if (nullptr != driver)
                    {
                        source = driver->GetMessageSource();
                    }
                    std::string const locale = (nullptr != m_logger) ? m_logger->GetLocale() : std::string("en-US");
                    kadro_wstring const text = e.GetMessageText(source.Get(), locale);
                    int const native = e.GetNativeErrorCode(source.Get(), locale);
                    m_owningResults->AddResult(new ZEVErrorResult(
                        e.GetStateKey(), e.HasCustomState() ? e.GetCustomState() : SQLState(), native, text));
                }
                m_followingResultsDone = true;
                if (!m_executionHandedOver)
                {
                    m_session.FinishExecution(m_executionNumber);
                }
                if (failed)
                {
                    throw;
                }
                return;
            }
            m_followingResultsDone = true;
            if (!m_executionHandedOver)
            {
                m_session.FinishExecution(m_executionNumber);
            }
        }

        void ZEVResultSet::ConvertColumnNamesToUpperCase()
        {
            for (DAZColumnMetadata* column : m_columnMetadata)
            {
                column->m_name.ToUpper(kadro_wstring::LOCALE_DEFAULT);
                column->m_label.ToUpper(kadro_wstring::LOCALE_DEFAULT);
            }
        }

        void ZEVResultSet::SetStatementHandle(uint64_t in_handle)
        {
            m_statementHandle = in_handle;
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_DEBUG))
            {
                m_logger->LogDebug(NAMESPACE_NAME, CLASS_NAME, "SetStatementHandle", "%d", static_cast<int>(in_handle));
            }
        }

        int ZEVResultSet::GetInputParamNum() const
        {
            return PQnparams(m_serverResult);
        }

        Oid ZEVResultSet::GetParamOid(int in_index) const
        {
            return PQparamtype(m_serverResult, in_index);
        }

        bool ZEVResultSet::MoveToNextRow()
        {
            return false;
        }
    }
}
