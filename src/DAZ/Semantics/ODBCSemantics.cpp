/*
 * Supplies the neutral behaviour for points where a driver can adjust how ODBC calls are handled.
 * Most hooks do nothing, and the queries return fixed answers such as no row limit or no fake
 * transactions. Two methods do more: GetFilterForNullCatalog reads the connection's current
 * catalog, and OnRowLimitReached aborts, because it has to be overridden along with GetRowLimit.
 */
#include "DAZ/ODBCSemantics.h"

#include "Support/AttributeData.h"
#include "Support/KadroThrow.h"

#include "DAZ/IConnection.h"
#include "DAZ/IStatement.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        ODBCSemantics::~ODBCSemantics() {}

        void ODBCSemantics::NotifyConnectionMethod(IConnection&, ConnectionMethod) const {}

        void ODBCSemantics::OnSqlDescribeParamReturnsZeroSize(IStatement&) const {}

        // Zero means no limit, and OnRowLimitReached relies on that meaning.
        uint64_t ODBCSemantics::GetRowLimit(IStatement&) const
        {
            return 0;
        }

        void ODBCSemantics::GetSensitiveKeyValue(IConnection&, kadro_wstring const&, kadro_wstring&,
                                                 ConnSettingMap const&)
        {
        }

        void ODBCSemantics::OnRowLimitReached(IStatement& in_statement) const
        {
            // A driver that limits rows must say what happens at the limit.
            if (0 != GetRowLimit(in_statement))
            {
                KD_ABORT("OnRowLimitReached must be overriden if GetRowLimit is.");
            }
            KD_ABORT("Should never be called, unless GetRowLimit is overriden.");
        }

        // False is returned with the status arrays left unwritten.
        bool ODBCSemantics::HandleParameterSetStatuses(IQueryExecutor&, uint16_t*, uint16_t*, uint64_t)
        {
            return false;
        }

        void ODBCSemantics::SqlBindParameterPostHook(IStatement&, uint16_t, DAZParameterType, int16_t, int16_t,
                                                     uint64_t, int16_t, bool, int64_t, SqlTypeMetadata&,
                                                     SqlCTypeMetadata&)
        {
        }

        kadro_wstring::CaseInsensitiveBehaviour ODBCSemantics::GetCaseInsensitiveBehaviourForConnSettings(IConnection&)
        {
            return kadro_wstring::CASE_INSENSITIVE_DEFAULT;
        }

        // Most arguments are non-const references, so an override can change them for its caller.
        // This default leaves them as they came.
        void ODBCSemantics::SqlBindParameterPreHook(IStatement&, uint16_t&, int16_t&, int16_t&, int16_t&, uint64_t&,
                                                    int16_t&, void*&, int64_t&, int64_t*&)
        {
        }

        void ODBCSemantics::SqlGetDataPreHook(IStatement&, uint16_t, SqlTypeMetadata const&, SqlCData&) {}

        bool ODBCSemantics::AllowFakeTransactions(IConnection&)
        {
            return false;
        }

        kadro_wstring ODBCSemantics::GetFilterForNullCatalog(DAZMetadataTableID, IStatement& in_statement)
        {
            // The parent connection and its property are dereferenced unchecked, so both must
            // exist. Only the string value may be null, and it then gives an empty filter.
            kadro_wstring const* catalog =
                in_statement.GetParentConnection()->GetProperty(DAZ_CONN_CURRENT_CATALOG)->GetWStringValue();
            return (nullptr != catalog) ? *catalog : kadro_wstring();
        }

        bool ODBCSemantics::EnableAutoIPDByDefault(IConnection&)
        {
            return true;
        }

        void ODBCSemantics::SQLDescribeParamPostHook(IStatement&, uint16_t, int16_t*, uint64_t*, int16_t*, int16_t*,
                                                     SqlTypeMetadata const&)
        {
        }

        bool ODBCSemantics::StrictFowardOnlyCursorOrientation(IConnection&)
        {
            return true;
        }

        // The answer is the same for every type, so a driver with types of unknown length has to
        // override it.
        bool ODBCSemantics::IsLengthKnown(SqlTypeMetadata const&)
        {
            return true;
        }
    }
}
