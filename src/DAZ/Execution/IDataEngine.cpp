/*
 * The two-argument Prepare drops its flag and forwards to the one-argument form, whose body here
 * aborts instead of returning an executor.
 */
#include "DAZ/IDataEngine.h"

#include "DAZ/IQueryExecutor.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::AutoPtr;
        using Support::kadro_wstring;

        AutoPtr<IQueryExecutor> IDataEngine::Prepare(kadro_wstring const&)
        {
            KD_ABORT("Not implemented");
        }

        AutoPtr<IQueryExecutor> IDataEngine::Prepare(kadro_wstring const& in_sql, bool)
        {
            return Prepare(in_sql);
        }
    }
}
