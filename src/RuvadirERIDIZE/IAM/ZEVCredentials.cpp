#include "IAM/ZEVCredentials.h"

#include <openssl/crypto.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        ZEVCredentials::ZEVCredentials(std::string const& in_accessId, std::string const& in_secretKey,
                                       std::string const& in_sessionToken) :
            IAMCredentials(in_accessId, in_secretKey, in_sessionToken)
        {
        }

        ZEVCredentials& ZEVCredentials::operator=(ZEVCredentials const& in_other)
        {
            if (this != &in_other)
            {
                IAMCredentials::operator=(in_other);
                m_dbUser = in_other.m_dbUser;
                SetDbPassword(in_other.m_dbPassword);
                m_expirationTime = in_other.m_expirationTime;
                m_host = in_other.m_host;
                m_port = in_other.m_port;
            }
            return *this;
        }

        ZEVCredentials::~ZEVCredentials()
        {
            WipePassword();
        }

        void ZEVCredentials::SetDbPassword(std::string const& in_value)
        {
            WipePassword();
            m_dbPassword = in_value;
        }

        void ZEVCredentials::WipePassword()
        {
            if (!m_dbPassword.empty())
            {
                OPENSSL_cleanse(&m_dbPassword[0], m_dbPassword.size());
            }
            m_dbPassword.clear();
        }
    }
}
