/*
 * Serves credentials from a cached IAMCredentials object, m_credentials, which SaveSettings fills.
 * GetKIVCredentials hands out the cached keys once both the access ID and the secret key are
 * present. GetIAMCredentials and GetConnectionSettings first call GetKIVCredentials and then read
 * the cache, since the database options exist only there.
 */
#include "DriverIamSupport/Core/IAMCredentialsProvider.h"

#include "Core/IAMText.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        IAMCredentialsProvider::IAMCredentialsProvider(Support::ILogger* in_logger,
                                                       IAMConfiguration const& in_configuration) :
            m_log(in_logger),
            m_config(in_configuration), m_credentials("", "", "")
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "IAMCredentialsProvider");
        }

        IAMCredentialsProvider::~IAMCredentialsProvider()
        {
            // The logger is still used here, so the one given to the constructor must stay valid
            // until this object is gone.
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "~IAMCredentialsProvider");
        }

        Kiv::Auth::KIVCredentials IAMCredentialsProvider::GetKIVCredentials()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "GetKIVCredentials");
            // An incomplete pair is not handed out: the caller then gets the separately built
            // object below instead of the cached one.
            if (CanUseCachedKivCredentials())
            {
                return m_credentials.GetKIVCredentials();
            }
            return Kiv::Auth::KIVCredentials("", "", "");
        }

        IAMCredentials IAMCredentialsProvider::GetIAMCredentials()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "GetIAMCredentials");
            // The result is dropped on purpose, as the full IAMCredentials is returned from the
            // cache.
            GetKIVCredentials();
            return m_credentials;
        }

        bool IAMCredentialsProvider::CanUseCachedKivCredentials()
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "CanUseCachedKivCredentials");
            // The session token is not part of the test, so keys without one count as usable. No
            // expiry time is looked at either.
            return !m_credentials.GetAccessId().empty() && !m_credentials.GetSecretKey().empty();
        }

        void IAMCredentialsProvider::SaveSettings(Kiv::Auth::KIVCredentials const& in_credentials)
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "SaveSettings");
            // Changes the key parts only; database options already in the cache survive.
            m_credentials.SetKIVCredentials(in_credentials);
        }

        // Merges the cached database options into the caller's object without touching its keys.
        // Only non-empty strings and true flags are copied: if the caller has user "bob" and the
        // cache has none, "bob" stays.
        void IAMCredentialsProvider::GetConnectionSettings(IAMCredentials& io_credentials)
        {
            KADRO_IAM_ENTRANCE(m_log, "IAMCredentialsProvider", "GetConnectionSettings");
            GetKIVCredentials();
            std::string const dbUser = m_credentials.GetDbUser();
            if (!dbUser.empty())
            {
                io_credentials.SetDbUser(dbUser);
            }
            std::string const dbGroups = m_credentials.GetDbGroups();
            if (!dbGroups.empty())
            {
                io_credentials.SetDbGroups(dbGroups);
            }
            // The flag can be switched on here but not off, so a cached false leaves a caller's
            // true in place. The flag below follows the same rule.
            if (m_credentials.GetForceLowercase())
            {
                io_credentials.SetForceLowercase(true);
            }
            if (m_credentials.GetAutoCreate())
            {
                io_credentials.SetAutoCreate(true);
            }
        }
    }
}
