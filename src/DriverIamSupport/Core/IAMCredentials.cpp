/*
 * Holds the access keys together with the database login options that go with them. The secret key
 * and session token sit in wrapper members read through Text(), while the access ID and database
 * fields are read directly. The three key parts can be exchanged as a group with
 * Kiv::Auth::KIVCredentials, but the database options have no place in that type and travel only
 * with this class.
 */
#include "DriverIamSupport/Core/IAMCredentials.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        // The database user, groups and flags are not parameters, so a caller that needs them sets
        // them afterwards.
        IAMCredentials::IAMCredentials(std::string const& in_accessId, std::string const& in_secretKey,
                                       std::string const& in_sessionToken) :
            m_accessId(in_accessId),
            m_secretKey(in_secretKey), m_sessionToken(in_sessionToken)
        {
        }

        IAMCredentials::~IAMCredentials() {}

        Kiv::Auth::KIVCredentials IAMCredentials::GetKIVCredentials() const
        {
            // Built afresh on each call, so the caller's object does not follow later changes made
            // here.
            return Kiv::Auth::KIVCredentials(m_accessId, m_secretKey.Text(), m_sessionToken.Text());
        }

        void IAMCredentials::SetKIVCredentials(Kiv::Auth::KIVCredentials const& in_credentials)
        {
            m_accessId = in_credentials.GetKIVAccessKeyId();
            m_secretKey = in_credentials.GetKIVSecretKey();
            // The token is overwritten even when the new one is empty. Otherwise a token from an
            // earlier session would stay paired with the new keys.
            m_sessionToken = in_credentials.GetSessionToken();
        }

        std::string IAMCredentials::GetAccessId() const
        {
            return m_accessId;
        }
        void IAMCredentials::SetAccessId(std::string const& in_value)
        {
            m_accessId = in_value;
        }
        std::string IAMCredentials::GetSecretKey() const
        {
            // The secret leaves its wrapper here as an ordinary std::string, so how long that copy
            // lives is up to the caller.
            return m_secretKey.Text();
        }
        void IAMCredentials::SetSecretKey(std::string const& in_value)
        {
            m_secretKey = in_value;
        }
        std::string IAMCredentials::GetSessionToken() const
        {
            return m_sessionToken.Text();
        }
        void IAMCredentials::SetSessionToken(std::string const& in_value)
        {
            m_sessionToken = in_value;
        }
        std::string IAMCredentials::GetDbUser() const
        {
            return m_dbUser;
        }
        void IAMCredentials::SetDbUser(std::string const& in_value)
        {
            m_dbUser = in_value;
        }
        std::string IAMCredentials::GetDbGroups() const
        {
            return m_dbGroups;
        }
        void IAMCredentials::SetDbGroups(std::string const& in_value)
        {
            m_dbGroups = in_value;
        }
        bool IAMCredentials::GetForceLowercase() const
        {
            return m_forceLowercase;
        }
        void IAMCredentials::SetForceLowercase(bool in_value)
        {
            m_forceLowercase = in_value;
        }
        bool IAMCredentials::GetAutoCreate() const
        {
            return m_autoCreate;
        }
        void IAMCredentials::SetAutoCreate(bool in_value)
        {
            m_autoCreate = in_value;
        }
    }
}
