#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVKEPTSTATEMENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVKEPTSTATEMENT_H

#include "Core/ZEVClient.h"
#include "Support/ErrorException.h"

#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// Runs a statement the session keeps prepared under in_name (the query executor's own, a
        /// parameter array's insert, the catalog's): in_run binds and executes it and returns its
        /// first result. When the server refuses its Bind as no longer held (26000 gone, 0A000
        /// stale; ZEVClient::RefusesAsNoLongerHeld), the statement is forgotten whatever the
        /// transaction state: the session closes and forgets the name (ZEVClient::ForgetStatement),
        /// in_forgotten drops what the road itself knew of it. Outside a transaction nothing of the
        /// statement ran, so in_parse parses it again and it runs once more; inside one the refusal
        /// has aborted the transaction and stands, with what to do said
        /// (ZEVClient::RaiseRefusedInTransaction), and the next execution (after the rollback)
        /// parses it. Every other error, the same codes raised by the execution's own work too,
        /// stands as it is: that work may have been done and committed.
        template <typename Run, typename Forgotten, typename Parse>
        auto RunKeptStatement(ZEVClient& io_client, std::string const& in_name, Run const& in_run,
                              Forgotten const& in_forgotten, Parse const& in_parse) -> decltype(in_run())
        {
            bool const outside = (TRANS_IDLE == io_client.StatusForNextCommand());
            try
            {
                return in_run();
            }
            catch (Support::ErrorException const& e)
            {
                if (!io_client.RefusesAsNoLongerHeld(e))
                {
                    throw;
                }
                io_client.ForgetStatement(in_name, e);
                in_forgotten();
                if (!outside)
                {
                    ZEVClient::RaiseRefusedInTransaction(e);
                }
            }
            in_parse();
            return in_run();
        }
    }
}

#endif
