#ifndef KIV_CLOUDCLIENT_CORE_CONFIG_VB3INSTANCEPROFILECONFIGLOADER_H
#define KIV_CLOUDCLIENT_CORE_CONFIG_VB3INSTANCEPROFILECONFIGLOADER_H

// Fills the profile "InstanceProfile" from the instance metadata service.

#include "CloudClient/core/config/KIVProfileConfigLoader.h"
#include "CloudClient/core/internal/KIVHttpResourceClient.h"

#include <memory>

namespace Kiv
{
    namespace Config
    {
        extern const char INSTANCE_PROFILE_KEY[]; ///< "InstanceProfile"

        class VB3InstanceProfileConfigLoader : public KIVProfileConfigLoader
        {
        public:
            /// A null client: one of its own, on the service's address.
            explicit VB3InstanceProfileConfigLoader(
                const std::shared_ptr<Internal::VB3MetadataClient>& in_client = nullptr);

        protected:
            bool LoadInternal() override;

        private:
            std::shared_ptr<Internal::VB3MetadataClient> m_vb3metadataClient;
        };
    }
}

#endif
