#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVPROPERTYUTILS_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVPROPERTYUTILS_H

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// How a setting value was stored: plain, or encrypted for the user or the system.
        enum EncryptionMethod : int32_t
        {
            ENCRYPTION_NONE = 0,
            ENCRYPTION_DPAPI_USER = 1,
            ENCRYPTION_DPAPI_SYSTEM = 2
        };

        /// Opens setting values that were stored encrypted. No encryption method exists on this
        /// platform: only plain values pass.
        class ZEVPropertyUtils
        {
        public:
            /// Method 0: the value unchanged. Otherwise the value is decoded from base64 and handed
            /// to DecryptBytes, which refuses it.
            static std::string DecryptProperty(std::string const& in_value, EncryptionMethod in_method);

            /// Method 0: the bytes unchanged. Otherwise HY000 "ZEVUnsupportedEncryptionMethod"
            /// naming the method ("DPAPI_USER", "DPAPI_SYSTEM" or "UNKNOWN").
            static std::string DecryptBytes(std::string const& in_bytes, EncryptionMethod in_method);
        };
    }
}

#endif
