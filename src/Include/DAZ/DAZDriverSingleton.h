#ifndef KADRO_DAZ_DAZDRIVERSINGLETON_H
#define KADRO_DAZ_DAZDRIVERSINGLETON_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IDriver;

        /// Holds the process's driver object and three transfer limits read from its properties.
        /// All of it changes only during start-up and tear-down, which the ODBC layer serialises
        /// with the allocation and freeing of environments; reads take no lock.
        class DAZDriverSingleton
        {
        public:
            /// Installs the driver with its instance identifier and reads the three limits; null
            /// clears the driver and reads nothing. The holder does not delete the driver: the
            /// start-up that made it does.
            static void SetInstance(IDriver* in_driver, uint64_t in_instanceID);

            /// The installed driver, null before start-up and after tear-down.
            static IDriver* GetDAZDriver() { return s_dazDriver; }

            /// Largest chunk moved per step when a wide-character value streams out.
            static int32_t m_maxRetrieveDataChunkSize;
            /// Largest chunk of pushed parameter data converted per step.
            static int32_t m_maxPushParamDataChunkSize;
            /// Chunk used to read ahead for the remaining length of a streamed value.
            static int32_t m_maxExtraRetrieveDataChunkSize;

        private:
            static IDriver* s_dazDriver;
        };
    }
}

#endif
