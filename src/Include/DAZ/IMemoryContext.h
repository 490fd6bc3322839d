#ifndef KADRO_DAZ_IMEMORYCONTEXT_H
#define KADRO_DAZ_IMEMORYCONTEXT_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// What the memory manager needs to know of a requester: its query and how long that
        /// query may wait. Called under the manager's lock, so implementations only read fields.
        class IMemoryContext
        {
        public:
            virtual ~IMemoryContext() {}

            /// True once the query is cancelled; read again after every wake-up.
            virtual bool const& GetCancelFlag() const = 0;

            /// The query the requester works for.
            virtual void const* GetQueryID() const = 0;

            /// How long the query may wait for memory altogether, in milliseconds; 0 without limit.
            virtual uint32_t GetWaitTime() const = 0;
        };
    }
}

#endif
