#include "Tasks/AsyncConfig.h"

namespace Kadro
{
    namespace ODBC
    {
        // By position: BrowseConnect, ColAttribute, ColumnPrivileges, Columns, Connect,
        // DescribeCol, DescribeParam, Disconnect, DriverConnect, EndTran, ExecDirect, Execute,
        // FetchScroll, Fetch, ForeignKeys, GetData, GetTypeInfo, MoreResults, NumParams,
        // NumResultCols, ParamData, Prepare, PrimaryKeys, ProcedureColumns, Procedures, PutData,
        // (none), SetPos, SpecialColumns, Statistics, TablePrivileges, Tables.
        const int32_t AsyncConfig::s_asyncConfig[32] = {0,  0, -1, -1, 0, 0, 0,  0,  0,  0, -1, -1, -1, -1, -1, 0,
                                                        -1, 0, 0,  0,  0, 0, -1, -1, -1, 0, 0,  0,  -1, -1, -1, -1};
    }
}
