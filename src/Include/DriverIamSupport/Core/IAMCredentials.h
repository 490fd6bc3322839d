#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMCREDENTIALS_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMCREDENTIALS_H

// The result of one cloud sign-in: platform keys plus what the cluster's
// temporary-credentials request needs (database user, groups, two flags).

#include "CloudClient/core/auth/KIVCredentials.h"
#include "Support/SecretString.h"

#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// Polymorphic so that the connection's own record can derive from it; code that fills
        /// a record handed to it goes through the virtual setters. The secret key and the session
        /// token are wiped when they are replaced or the record goes.
        class IAMCredentials
        {
        public:
            IAMCredentials(std::string const& in_accessId, std::string const& in_secretKey,
                           std::string const& in_sessionToken);
            IAMCredentials(IAMCredentials const& in_other) = default;
            IAMCredentials& operator=(IAMCredentials const& in_other) = default;

            virtual Kiv::Auth::KIVCredentials GetKIVCredentials() const;
            virtual void SetKIVCredentials(Kiv::Auth::KIVCredentials const& in_credentials);
            virtual std::string GetAccessId() const;
            virtual void SetAccessId(std::string const& in_value);
            virtual std::string GetSecretKey() const;
            virtual void SetSecretKey(std::string const& in_value);
            virtual std::string GetSessionToken() const;
            virtual void SetSessionToken(std::string const& in_value);
            virtual std::string GetDbUser() const;
            virtual void SetDbUser(std::string const& in_value);
            virtual std::string GetDbGroups() const;
            virtual void SetDbGroups(std::string const& in_value);
            virtual bool GetForceLowercase() const;
            virtual void SetForceLowercase(bool in_value);
            virtual bool GetAutoCreate() const;
            virtual void SetAutoCreate(bool in_value);
            virtual ~IAMCredentials();

        private:
            std::string m_accessId;
            Support::SecretString m_secretKey;
            Support::SecretString m_sessionToken;
            std::string m_dbUser;
            /// Comma-separated, as the sign-in gave it.
            std::string m_dbGroups;
            bool m_forceLowercase = false;
            bool m_autoCreate = false;
        };
    }
}

#endif
