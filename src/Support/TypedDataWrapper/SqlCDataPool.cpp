/*
 * Keeps returned SqlCData values on a locked free list so that they can be handed out again. Get
 * takes the value returned last and renews it for the wanted type, or allocates one when the list
 * is empty; Release puts a value back. A pooled value is owned either by its holder or by the
 * list, and the destructor deletes only those on the list.
 */
#include "Support/TypedDataWrapper/SqlCDataPool.h"

#include "Support/KadroAssert.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

namespace Kadro
{
    namespace Support
    {
        SqlCDataPool* SqlCDataPool::s_poolInstance = nullptr;

        SqlCDataPool::SqlCDataPool(SqlCTypeMetadataFactory& in_factory) : m_factory(&in_factory) {}

        SqlCDataPool::SqlCDataPool() : m_factory(SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance()) {}

        SqlCDataPool::~SqlCDataPool()
        {
            for (SqlCData* data : m_freeList)
            {
                delete data;
            }
        }

        AutoPtr<SqlCData> SqlCDataPool::Get(int16_t in_cType)
        {
            AutoPtr<SqlCData> data;
            {
                CriticalSectionGuard guard(m_lock);
                if (!m_freeList.empty())
                {
                    data.Attach(m_freeList.back());
                    m_freeList.pop_back();
                }
            }
            // The guard's scope has ended, so allocating or re-typing does not hold up other
            // threads.
            if (data.IsNull())
            {
                return AutoPtr<SqlCData>(new SqlCData(*m_factory, in_cType));
            }
            // As new: nothing of its last user's metadata may show. A re-typing that throws
            // destroys the taken value with the holder.
            data->RenewAs(in_cType);
            return data;
        }

        void SqlCDataPool::Release(AutoPtr<SqlCData>& io_data)
        {
            CriticalSectionGuard guard(m_lock);
            KD_ASSERT(!io_data.IsNull());
            // Push before detaching: if the list cannot grow and throws, the holder still owns the
            // value.
            m_freeList.push_back(io_data.Get());
            io_data.Detach();
        }
    }
}
