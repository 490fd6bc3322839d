/*
 * Picks the adapter for a catalog table and puts it around the ODBC result, or returns the result
 * as it is when the table needs no change. The restrictions matter only for the type information,
 * whose adapter filters by them itself. Ownership passes from the caller to a guard, then to the
 * adapter, and the adapter goes back to the caller.
 */
#include "Catalog/OLEDB/SchemaResultAdapters.h"

#include "Catalog/OLEDB/ProviderTypesResultAdapter.h"
#include "Catalog/OLEDB/RowSchemaResultAdapters.h"
#include "DAZ/IResult.h"
#include "Support/AutoPtr.h"

namespace Kadro
{
    namespace DAZ
    {
        namespace OLEDB
        {
            using namespace Kadro::Support;

            namespace
            {
                bool IsGiven(std::vector<Variant> const& in_restrictions, size_t in_index)
                {
                    // A list that is too short and a NULL entry both mean no restriction; the size
                    // is tested first so that the index is valid.
                    return (in_index < in_restrictions.size()) &&
                           (Variant::TYPE_NULL != in_restrictions[in_index].GetValueType());
                }

                /// The adapter of a table, or null when the table keeps its ODBC shape.
                SchemaResultAdapter* MakeAdapter(DAZMetadataTableID in_tableID,
                                                 std::vector<Variant> const& in_restrictions)
                {
                    switch (in_tableID)
                    {
                    case DAZ_TABLE_PRIVILEGES_METADATA:
                        return new TablePrivilegesResultAdapter();
                    case DAZ_COLUMNS_METADATA:
                        return new ColumnsSchemaResultAdapter();
                    case DAZ_COLUMN_PRIVILEGES_METADATA:
                        return new ColumnPrivilegesResultAdapter();
                    case DAZ_FOREIGN_KEYS_METADATA:
                        return new ForeignKeysResultAdapter();
                    case DAZ_PRIMARY_KEYS_METADATA:
                        return new PrimaryKeysResultAdapter();
                    case DAZ_PROCEDURES_METADATA:
                        return new ProceduresResultAdapter();
                    case DAZ_PROCEDURE_COLUMNS_METADATA:
                        return new ProcedureColumnsResultAdapter();
                    case DAZ_TYPE_INFO_METADATA:
                    {
                        // Position 0 restricts DATA_TYPE and position 1 BEST_MATCH.
                        bool const hasDataType = IsGiven(in_restrictions, 0);
                        bool const hasBestMatch = IsGiven(in_restrictions, 1);
                        // The entries are read only when given, as indexing an empty list would be
                        // invalid. The separate flags keep a real restriction to 0 or false
                        // distinct from none at all.
                        return new ProviderTypesResultAdapter(
                            hasDataType, hasDataType ? in_restrictions[0].GetUInt16Value() : 0, hasBestMatch,
                            hasBestMatch ? in_restrictions[1].GetBoolValue() : false);
                    }
                    default:
                        return nullptr;
                    }
                }
            }

            IResult* AdaptSchemaResult(DAZMetadataTableID in_tableID, std::vector<Variant> const& in_restrictions,
                                       IResult* in_result)
            {
                // The result is guarded before the adapter is made, so an exception from
                // MakeAdapter still deletes it.
                AutoPtr<IResult> result(in_result);
                AutoPtr<SchemaResultAdapter> adapter(MakeAdapter(in_tableID, in_restrictions));
                if (adapter.IsNull())
                {
                    return result.Detach();
                }
                // The guard lets go before the call, so the result has a single owner once the
                // adapter stores it; the adapter itself stays guarded in case TakeResult throws.
                adapter->TakeResult(result.Detach());
                return adapter.Detach();
            }
        }
    }
}
