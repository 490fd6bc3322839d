/*
 * Holds the process's current driver and three transfer sizes copied from its properties, so that
 * they can be read without a property lookup. SetInstance() fills all of them on start-up and is
 * called with null on tear-down; it does not delete the driver it replaces.
 */
#include "DAZ/DAZDriverSingleton.h"

#include "DAZ/IDriver.h"
#include "Support/AttributeData.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        IDriver* DAZDriverSingleton::s_dazDriver = nullptr;
        int32_t DAZDriverSingleton::m_maxRetrieveDataChunkSize = 0;
        int32_t DAZDriverSingleton::m_maxPushParamDataChunkSize = 0;
        int32_t DAZDriverSingleton::m_maxExtraRetrieveDataChunkSize = 0;

        namespace
        {
            struct TransferLimit
            {
                DAZDriverPropertyKey key;
                char const* name;
                int32_t* target;
            };
        }

        void DAZDriverSingleton::SetInstance(IDriver* in_driver, uint64_t in_instanceID)
        {
            // Stored before any call that can throw: the caller has already given up its
            // ownership, and after a throw TearDown() finds the driver through this pointer and
            // deletes it.
            s_dazDriver = in_driver;
            if (nullptr == in_driver)
            {
                // Clearing the driver leaves the three sizes at their last values.
                return;
            }
            in_driver->SetInstanceID(in_instanceID);

            TransferLimit const limits[] = {
                {DAZ_DRIVER_PROP_RETRIEVE_DATA_CHUNK_SIZE, "RETRIEVE_DATA_CHUNK_SIZE", &m_maxRetrieveDataChunkSize},
                {DAZ_DRIVER_PROP_PUSH_PARAM_DATA_CHUNK_SIZE, "PUSH_PARAM_DATA_CHUNK_SIZE",
                 &m_maxPushParamDataChunkSize},
                {DAZ_DRIVER_PROP_RETRIEVE_DATA_FOR_LENGTH, "RETRIEVE_DATA_FOR_LENGTH",
                 &m_maxExtraRetrieveDataChunkSize},
            };
            for (TransferLimit const& limit : limits)
            {
                // Stored before it is checked: a negative size is a driver that cannot work at all.
                *limit.target = in_driver->GetProperty(limit.key)->GetInt32Value();
                if (*limit.target < 0)
                {
                    KD_ABORT("DAZ_DRIVER_MAXIMUM_%s was %d, must be non-negative.", limit.name, *limit.target);
                }
            }
        }
    }
}
