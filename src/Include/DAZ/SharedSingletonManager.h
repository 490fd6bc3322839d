#ifndef KADRO_DAZ_SHAREDSINGLETONMANAGER_H
#define KADRO_DAZ_SHAREDSINGLETONMANAGER_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IDriver;

        /// Brings up, once per process, what the data store interface and the support library
        /// share (platform, settings reader, driver-manager description, the driver, thread pool,
        /// security, the six conversion and type singletons), and tears it down when the last user
        /// leaves. Calls are counted: only the first Initialize and the matching last Uninitialize
        /// do work.
        class SharedSingletonManager
        {
        public:
            /// Start-up. in_isServer must be the same for every call while started. May throw what
            /// the driver's factory or a singleton's construction throws; a failed first start-up
            /// undoes itself, so the next call starts again.
            static void Initialize(bool in_isServer);

            /// Tear-down; one per successful Initialize.
            static void Uninitialize();

        private:
            static void StartUp(bool in_isServer);
            static void TearDown();
            static void LogVersions(IDriver& in_driver);

            /// Initialize calls not yet matched by Uninitialize; guarded by the start-up lock.
            static int32_t s_initCount;
            /// The in_isServer of the first Initialize.
            static bool s_isServer;
        };
    }
}

#endif
