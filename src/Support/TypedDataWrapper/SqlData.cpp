/*
 * Holds the storage behind typed SQL values: a base class with length, metadata and null state,
 * and two variable-length kinds. The owning kind allocates its own array and grows it through
 * SetLength, while the attached kind only points at memory given to AttachBuffer. The buffer
 * ownership in the metadata has to match the class, which both constructors assert.
 */
#include "Support/TypedDataWrapper/SqlData.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            const uint64_t SQLDATA_FIRST_CAPACITY_LIMIT = 256;
            const uint64_t SQLDATA_DOUBLING_LIMIT = 65535;
        }

        SqlData::SqlData(SqlTypeMetadata* in_metadata, uint32_t in_length) :
            m_length(in_length), m_metadata(in_metadata), m_convertedLength(0), m_isNull(false)
        {
        }

        SqlData::~SqlData() {}

        void SqlData::SetLength(uint32_t) {}

        void SqlData::AttachBuffer(unsigned char*, uint32_t)
        {
            KDTHROWOPR_NAMED("AttachBuffer");
        }

        SqlVarLengthOwnedType::SqlVarLengthOwnedType(SqlTypeMetadata* in_metadata) :
            SqlDataTrivalGetBufferBase(in_metadata), m_capacity(0)
        {
            KD_ASSERT(in_metadata && (TDW_BUFFER_OWNED == in_metadata->GetBufferOwnership()));
            const uint64_t length = in_metadata->GetLengthOrIntervalPrecision();
            // Large declared lengths are not reserved up front: 100 gets 100 bytes, 4000 starts at
            // 256 and grows on demand.
            m_capacity = (length <= SQLDATA_FIRST_CAPACITY_LIMIT) ? length : SQLDATA_FIRST_CAPACITY_LIMIT;
            m_buffer = new unsigned char[m_capacity];
        }

        SqlVarLengthOwnedType::~SqlVarLengthOwnedType()
        {
            delete[] m_buffer;
        }

        void SqlVarLengthOwnedType::SetLength(uint32_t in_length)
        {
            if ((nullptr != m_buffer) && (m_capacity >= in_length))
            {
                m_length = in_length;
                return;
            }
            uint64_t capacity = in_length;
            if (in_length <= SQLDATA_DOUBLING_LIMIT)
            {
                // Doubling from 256 for a request of 1000 gives 512, then 1024; requests above the
                // limit get their exact size. Zero starts at 1, because doubling zero would loop
                // forever.
                capacity = (0 == m_capacity) ? 1 : m_capacity;
                while (capacity < in_length)
                {
                    capacity *= 2;
                }
            }
            // Allocated before the old array goes, so a failure leaves the value as it was.
            unsigned char* buffer = new unsigned char[capacity];
            // The old bytes are not copied over, so the value has to be written after SetLength,
            // through a freshly fetched buffer pointer.
            delete[] m_buffer;
            m_buffer = buffer;
            m_capacity = capacity;
            m_length = in_length;
        }

        SqlVarLengthAttachedType::SqlVarLengthAttachedType(SqlTypeMetadata* in_metadata) :
            SqlDataTrivalGetBufferBase(in_metadata)
        {
            KD_ASSERT(in_metadata && (TDW_BUFFER_ATTACHED == in_metadata->GetBufferOwnership()));
        }

        SqlVarLengthAttachedType::~SqlVarLengthAttachedType() {}

        void SqlVarLengthAttachedType::SetLength(uint32_t)
        {
            KDTHROWOPR_NAMED("SetLength");
        }

        void SqlVarLengthAttachedType::AttachBuffer(unsigned char* in_buffer, uint32_t in_length)
        {
            // Only the pointer is kept, and the destructor frees nothing, so the memory must
            // outlive its use here.
            m_buffer = in_buffer;
            m_length = in_length;
        }
    }
}
