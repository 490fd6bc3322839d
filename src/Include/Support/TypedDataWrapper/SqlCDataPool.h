#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCDATAPOOL_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLCDATAPOOL_H

// Keeps released C values for reuse, so that per-row and per-call code does not build a value
// and its metadata each time. The lock is held only to push or pop the free list; making and
// re-typing a value happen outside it, on an object no other thread sees. Last released, first
// taken.

#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"
#include "Support/TypedDataWrapper/SqlCData.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlCTypeMetadataFactory;

        class SqlCDataPool
        {
        public:
            /// The factory is not owned and must outlive the pool.
            explicit SqlCDataPool(SqlCTypeMetadataFactory& in_factory);
            /// Over the process factory, which must exist.
            SqlCDataPool();
            ~SqlCDataPool();

            /// A value of the C type owned by the caller: a pooled one re-typed, or a new one.
            AutoPtr<SqlCData> Get(int16_t in_cType);

            /// Takes the value back; the caller's pointer becomes null.
            void Release(AutoPtr<SqlCData>& io_data);

            /// The process pool, made at start-up when it does not exist yet.
            static SqlCDataPool* s_poolInstance;

        private:
            SqlCDataPool(const SqlCDataPool&) = delete;
            SqlCDataPool& operator=(const SqlCDataPool&) = delete;

            std::vector<SqlCData*> m_freeList;
            CriticalSection m_lock;
            SqlCTypeMetadataFactory* m_factory;
        };
    }
}

#endif
