#ifndef KADRO_DAZ_ITRANSACTIONSTATELISTENER_H
#define KADRO_DAZ_ITRANSACTIONSTATELISTENER_H

namespace Kadro
{
    namespace DAZ
    {
        /// Told by a connection when a transaction begins or ends (the ODBC layer's transaction
        /// manager); the connection does not own it.
        class ITransactionStateListener
        {
        public:
            virtual ~ITransactionStateListener() {}

            virtual void NotifyBegin() = 0;
            virtual void NotifyCommit(bool in_isFullCommit) = 0;
            virtual void NotifyRollback(bool in_isFullRollback) = 0;
        };
    }
}

#endif
