#ifndef KADRO_RUVADIRERIDIZE_IAM_ZEVCREDENTIALS_H
#define KADRO_RUVADIRERIDIZE_IAM_ZEVCREDENTIALS_H

#include "DriverIamSupport/Core/IAMCredentials.h"
#include "Support/SecretString.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// What one cloud sign-in gives the connection: the temporary database user and password,
        /// their expiry, and the cluster's host and port when it was looked up. The database user
        /// written through the base (by an identity-provider plug-in) lands here. The password, like
        /// the base's secret key and session token, is wiped when it is replaced or the record goes.
        class ZEVCredentials : public DriverIamSupport::IAMCredentials
        {
        public:
            ZEVCredentials(std::string const& in_accessId = std::string(),
                           std::string const& in_secretKey = std::string(),
                           std::string const& in_sessionToken = std::string());
            ZEVCredentials(ZEVCredentials const& in_other) = default;
            ZEVCredentials& operator=(ZEVCredentials const& in_other) = default;
            ~ZEVCredentials() override = default;

            std::string GetDbUser() const override { return m_dbUser; }
            void SetDbUser(std::string const& in_value) override { m_dbUser = in_value; }

            std::string const& GetDbPassword() const { return m_dbPassword.Text(); }
            void SetDbPassword(std::string const& in_value) { m_dbPassword = in_value; }
            /// Milliseconds since the Unix epoch; 0 when unknown.
            int64_t GetExpirationTime() const { return m_expirationTime; }
            void SetExpirationTime(int64_t in_value) { m_expirationTime = in_value; }
            /// Empty and 0 unless the cluster was looked up.
            std::string const& GetHost() const { return m_host; }
            void SetHost(std::string const& in_value) { m_host = in_value; }
            uint16_t GetPort() const { return m_port; }
            void SetPort(uint16_t in_value) { m_port = in_value; }

        private:
            std::string m_dbUser;
            Support::SecretString m_dbPassword;
            int64_t m_expirationTime = 0;
            std::string m_host;
            uint16_t m_port = 0;
        };
    }
}

#endif
