/*
 * Supplies credentials of the local process, acquired from the library on first use and cached by
 * name. The handle getters look in the cache and call DelayAcquireCredentials on a miss, and the
 * security contexts and GetName build on those getters. The map owns the handles, and the default
 * handle is an extra reference to one of its entries. Nothing here locks, so threads sharing an
 * object must coordinate among themselves.
 */
#include "Support/KadroLocalCredentials.h"

#include "GssSupport.h"
#include "SecurityLog.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSecurityContext.h"

#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            char const* const LOCAL_CREDENTIALS_CLASS = "KadroLocalCredentials";
        }

        // in_isAcceptor fixes the usage for every handle this object acquires: accepting
        // connections if true, initiating them if false.
        KadroLocalCredentials::KadroLocalCredentials(ILogger* in_logger, GSSAPIWrapper* in_wrapper,
                                                     bool in_isAcceptor) :
            KadroCredentials(in_logger, in_wrapper),
            m_isAcceptor(in_isAcceptor), m_defaultCredentialHandle(nullptr)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "KadroLocalCredentials");
        }

        KadroLocalCredentials::~KadroLocalCredentials()
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "~KadroLocalCredentials");
            // The default handle is one of the map's entries.
            for (CredentialMap::value_type& entry : m_credentials)
            {
                // Each handle sits in the map under one key only, so it is released exactly once.
                // Storing a handle under a second name would break this.
                OM_uint32 minor = 0;
                m_wrapper->gss_release_cred(&minor, &entry.second);
            }
        }

        // Returns the handle of the default principal. It remains owned by this object, so callers
        // must not release it or use it after the object is gone.
        gss_cred_id_t KadroLocalCredentials::GetCredentialHandle()
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "GetCredentialHandle(Default)");
            if (nullptr == m_defaultCredentialHandle)
            {
                // A default-constructed string is null, which DelayAcquireCredentials reads as a
                // request for the default principal; the call sets the member itself.
                DelayAcquireCredentials(kadro_wstring());
                KD_ASSERT(m_defaultCredentialHandle);
            }
            return m_defaultCredentialHandle;
        }

        // The name is compared as spelled. A handle stored under svc is not found for svc@REALM,
        // which leads to a second acquisition and a second entry.
        gss_cred_id_t KadroLocalCredentials::GetCredentialHandle(kadro_wstring const& in_userName)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "GetCredentialHandle");
            CredentialMap::const_iterator found = m_credentials.find(in_userName);
            if (found != m_credentials.end())
            {
                return found->second;
            }
            gss_cred_id_t credHandle = DelayAcquireCredentials(in_userName);
            KD_ASSERT(credHandle);
            return credHandle;
        }

        // The context is given a handle that this object still owns and releases in its
        // destructor, so these credentials must outlive the context's use of it.
        AutoPtr<ISecurityContext> KadroLocalCredentials::GetSecurityContext(kadro_wstring const& in_targetName)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "GetSecurityContext(Default)");
            return AutoPtr<ISecurityContext>(
                new KadroSecurityContext(m_log, m_wrapper, GetCredentialHandle(), in_targetName));
        }

        AutoPtr<ISecurityContext> KadroLocalCredentials::GetSecurityContext(kadro_wstring const& in_userName,
                                                                            kadro_wstring const& in_targetName)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "GetSecurityContext");
            return AutoPtr<ISecurityContext>(
                new KadroSecurityContext(m_log, m_wrapper, GetCredentialHandle(in_userName), in_targetName));
        }

        // Acquires the default credential if there is none yet, so asking for the name can fail
        // for lack of credentials.
        kadro_wstring KadroLocalCredentials::GetName()
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "GetName");
            return GetName(GetCredentialHandle());
        }

        // Works on the given handle and leaves the cache alone, which lets DelayAcquireCredentials
        // call it before the handle has been stored.
        kadro_wstring KadroLocalCredentials::GetName(gss_cred_id_t in_handle)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "GetName");

            OM_uint32 minor = 0;
            gss_name_t name = nullptr;
            OM_uint32 major = m_wrapper->gss_inquire_cred(&minor, in_handle, &name, nullptr, nullptr, nullptr);
            if (KD_GSS_ERROR(major))
            {
                kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(m_log, LOCAL_CREDENTIALS_CLASS, "GetName",
                                 "Failed to inquire credentials for name: %s", status, status,
                                 KD_ERR_FAILED_GET_USERNAME);
            }

            return TakeDisplayName(m_log, m_wrapper, name, LOCAL_CREDENTIALS_CLASS, "GetName",
                                   KD_ERR_FAILED_GET_USERNAME);
        }

        void KadroLocalCredentials::ExecuteAs(PrivilegedAction& in_action)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "ExecuteAs");
            // The process already runs as the local user.
            in_action.Run();
        }

        // Acquires a handle and stores it in the map, under the given name or, for a null name,
        // under the principal the library reports. It does not look for an existing entry under a
        // given name, so the caller must do that first: storing over an entry would lose the old
        // handle without releasing it.
        gss_cred_id_t KadroLocalCredentials::DelayAcquireCredentials(kadro_wstring const& in_userName)
        {
            KD_SECURITY_ENTRANCE(m_log, LOCAL_CREDENTIALS_CLASS, "DelayAcquireCredentials");

            OM_uint32 minor = 0;
            OM_uint32 major = 0;
            gss_name_t desiredName = nullptr;
            // For a null name the import is skipped and desiredName stays null, which asks the
            // library for its default principal.
            if (!in_userName.IsNull())
            {
                std::string nameText = in_userName.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                // The buffer points into nameText, which must therefore stay alive and unchanged
                // until the import returns. The size leaves out the terminating null.
                gss_buffer_desc nameBuffer = {nameText.size(), const_cast<char*>(nameText.data())};
                major = m_wrapper->gss_import_name(&minor, &nameBuffer, nullptr, &desiredName);
                if (KD_GSS_ERROR(major))
                {
                    kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                    KD_SECURITY_FAIL(m_log, LOCAL_CREDENTIALS_CLASS, "DelayAcquireCredentials",
                                     "Failed to import name: %s", in_userName, status, KD_ERR_IS_ACQUIRE_CRED_FAILED);
                }
            }

            gss_cred_id_t handle = nullptr;
            // The null mechanism set leaves the choice of mechanisms to the library.
            major = m_wrapper->gss_acquire_cred(&minor, desiredName, KD_GSS_C_INDEFINITE, nullptr,
                                                m_isAcceptor ? KD_GSS_C_ACCEPT : KD_GSS_C_INITIATE, &handle, nullptr,
                                                nullptr);
            // Released before the status is tested, so the failure path needs no cleanup of its
            // own. The separate releaseMinor keeps minor intact for the error message below.
            if (nullptr != desiredName)
            {
                OM_uint32 releaseMinor = 0;
                m_wrapper->gss_release_name(&releaseMinor, &desiredName);
            }
            if (KD_GSS_ERROR(major))
            {
                kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(m_log, LOCAL_CREDENTIALS_CLASS, "DelayAcquireCredentials",
                                 "Failed to acquire credentials: %s", status, status, KD_ERR_IS_ACQUIRE_CRED_FAILED);
            }

            KD_TRACE(3, "Successfully acquired credentials for current user.");
            SecurityLog::Info(m_log, LOCAL_CREDENTIALS_CLASS, "DelayAcquireCredentials",
                              "Successfully acquired credentials for current user.");

            if (!in_userName.IsNull())
            {
                m_credentials[in_userName] = handle;
                return handle;
            }

            // The default principal: reuse its handle when it was already acquired by name.
            kadro_wstring principal;
            try
            {
                // The overload taking a handle is essential. GetName without arguments would ask
                // for the default handle, which is not set yet, and come back here without end.
                principal = GetName(handle);
            }
            catch (...)
            {
                OM_uint32 releaseMinor = 0;
                // The handle is not in the map yet, so the destructor would not release it.
                m_wrapper->gss_release_cred(&releaseMinor, &handle);
                throw;
            }

            // If svc@REALM was already acquired by name and is also the default principal, the map
            // has its handle. The new duplicate is released and the stored one becomes the
            // default, which keeps one handle per entry.
            CredentialMap::iterator found = m_credentials.find(principal);
            if (found != m_credentials.end())
            {
                OM_uint32 releaseMinor = 0;
                m_wrapper->gss_release_cred(&releaseMinor, &handle);
                m_defaultCredentialHandle = found->second;
            }
            else
            {
                // Stored under the full principal name, so a later request for that same spelling
                // finds this handle instead of acquiring another.
                m_credentials[principal] = handle;
                m_defaultCredentialHandle = handle;
            }
            return m_defaultCredentialHandle;
        }
    }
}
