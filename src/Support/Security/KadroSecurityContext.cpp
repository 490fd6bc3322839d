/*
 * Runs the client side of a GSS-API handshake with one named service. The constructor imports the
 * target name, GetToken starts the exchange without input, and UpdateToken feeds each reply of the
 * service into the same context handle and returns the next bytes to send. The two request setters
 * work only until the first token call has created the context. GSS errors are logged and thrown
 * as SupportException. The destructor calls the wrapper again, so the wrapper must stay usable for
 * as long as this object lives.
 */
#include "Support/KadroSecurityContext.h"

#include "GssSupport.h"
#include "SecurityLog.h"

#include <cstring>
#include <string>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            char const* const SECURITY_CONTEXT_CLASS = "KadroSecurityContext";
        }

        // The credential is only borrowed: the destructor frees the context and the name but
        // leaves the credential to whoever acquired it.
        KadroSecurityContext::KadroSecurityContext(ILogger* in_logger, GSSAPIWrapper* in_wrapper,
                                                   gss_cred_id_t in_credential, kadro_wstring const& in_targetName) :
            m_log(in_logger),
            m_wrapper(in_wrapper), m_credential(in_credential), m_targetName(nullptr), m_context(nullptr),
            // Mutual authentication by default: the service must prove who it is as well.
            m_requestMutualAuthentication(true), m_requestDelegation(false)
        {
            KD_SECURITY_ENTRANCE(m_log, SECURITY_CONTEXT_CLASS, "KadroSecurityContext");

            // No name type: the mechanism's default syntax, a principal name for Kerberos.
            std::string nameText = in_targetName.GetAsAnsiString(kadro_wstring::s_appCharEncoding);
            // The buffer carries its own length, so no terminating null is needed. It points into
            // nameText, which therefore has to live until the import returns.
            gss_buffer_desc nameBuffer = {nameText.size(), const_cast<char*>(nameText.data())};
            OM_uint32 minor = 0;
            OM_uint32 major = m_wrapper->gss_import_name(&minor, &nameBuffer, nullptr, &m_targetName);
            // Throwing here means the destructor does not run. Nothing is lost by that: no context
            // exists yet and the import, the only acquisition so far, has failed.
            if (KD_GSS_ERROR(major))
            {
                kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(m_log, SECURITY_CONTEXT_CLASS, "KadroSecurityContext",
                                 "Failed to initialize security context: %s", status, status, KD_ERR_IS_AUTH_FAILED);
            }
        }

        KadroSecurityContext::~KadroSecurityContext()
        {
            KD_SECURITY_ENTRANCE(m_log, SECURITY_CONTEXT_CLASS, "~KadroSecurityContext");
            OM_uint32 minor = 0;
            if (nullptr != m_context)
            {
                // The null last argument asks for no closing token, so the peer is not told. The
                // status is ignored because a destructor must not throw.
                m_wrapper->gss_delete_sec_context(&minor, &m_context, nullptr);
            }
            if (nullptr != m_targetName)
            {
                m_wrapper->gss_release_name(&minor, &m_targetName);
            }
        }

        AutoArrayPtr<unsigned char> KadroSecurityContext::GetToken()
        {
            KD_SECURITY_ENTRANCE(m_log, SECURITY_CONTEXT_CLASS, "GetToken");
            return UpdateToken(AutoArrayPtr<unsigned char>());
        }

        // Call it once for each reply of the service. The first call finds m_context null and lets
        // GSS create it; later calls pass the same handle on, which is how the rounds belong
        // together.
        AutoArrayPtr<unsigned char> KadroSecurityContext::UpdateToken(AutoArrayPtr<unsigned char> in_token)
        {
            KD_SECURITY_ENTRANCE(m_log, SECURITY_CONTEXT_CLASS, "UpdateToken");

            // Built anew in each round, yet equal in all of them, since the setters refuse changes
            // once m_context exists.
            OM_uint32 requestFlags = 0;
            if (m_requestMutualAuthentication)
            {
                requestFlags |= KD_GSS_C_MUTUAL_FLAG;
            }
            if (m_requestDelegation)
            {
                requestFlags |= KD_GSS_C_DELEG_FLAG;
            }

            gss_buffer_desc inputToken = {in_token.GetLength(), in_token.Get()};
            gss_buffer_desc outputToken = {0, nullptr};
            OM_uint32 minor = 0;
            OM_uint32 returnedFlags = 0;
            // The null mechanism selects the library's default one. The input buffer is passed
            // only when there is a token, because the opening call has no reply to hand over.
            OM_uint32 major = m_wrapper->gss_init_sec_context(
                &minor, m_credential, &m_context, m_targetName, nullptr, requestFlags, KD_GSS_C_INDEFINITE, nullptr,
                in_token.IsNull() ? nullptr : &inputToken, nullptr, &outputToken, &returnedFlags, nullptr);

            // Set up before the checks below so that the output buffer is released on the throwing
            // paths as well as on both returns.
            GssBufferRelease release(m_wrapper, &outputToken);

            if (KD_GSS_ERROR(major))
            {
                kadro_wstring status = m_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(m_log, SECURITY_CONTEXT_CLASS, "UpdateToken",
                                 "Failed to initialize security context: %s", status, status, KD_ERR_IS_AUTH_FAILED);
            }

            // A finished context must carry what was asked for: a service that did not prove its
            // identity is not accepted when mutual authentication was requested.
            if (0 == (major & KD_GSS_S_CONTINUE_NEEDED) && m_requestMutualAuthentication &&
                0 == (returnedFlags & KD_GSS_C_MUTUAL_FLAG))
            {
                kadro_wstring status("Mutual authentication was requested but not performed by the service.");
                KD_SECURITY_FAIL(m_log, SECURITY_CONTEXT_CLASS, "UpdateToken",
                                 "Failed to initialize security context: %s", status, status, KD_ERR_IS_AUTH_FAILED);
            }

            if (0 != outputToken.length)
            {
                // Widened so that the argument matches %llu whatever the width of the GSS length
                // field.
                unsigned long long size = outputToken.length;
                KD_TRACE(3, "Output token size: %llu", size);
                SecurityLog::DebugSize(m_log, SECURITY_CONTEXT_CLASS, "UpdateToken", "Output token size: %llu", size);
                // The bytes must be copied: the GSS buffer is released on return, while the caller
                // keeps the array.
                unsigned char* bytes = new unsigned char[outputToken.length];
                std::memcpy(bytes, outputToken.value, outputToken.length);
                return AutoArrayPtr<unsigned char>(bytes, outputToken.length);
            }

            KD_TRACE(3, "Security context has been established.");
            SecurityLog::Info(m_log, SECURITY_CONTEXT_CLASS, "UpdateToken", "Security context has been established.");
            return AutoArrayPtr<unsigned char>();
        }

        void KadroSecurityContext::SetRequestMutualAuthentication(bool in_request)
        {
            KD_SECURITY_ENTRANCE(m_log, SECURITY_CONTEXT_CLASS, "SetRequestMutualAuthentication");
            // A context means the flags have already been sent to GSS, so a later change could not
            // apply to the whole handshake.
            if (nullptr != m_context)
            {
                KDTHROW(SupportException(SupportError(KD_ERR_SEC_CONTEXT_IN_PROGRESS)));
            }
            m_requestMutualAuthentication = in_request;
        }

        // Unlike mutual authentication, delegation is not checked against the returned flags, so a
        // handshake can finish without it having been granted.
        void KadroSecurityContext::SetRequestDelegation(bool in_request)
        {
            KD_SECURITY_ENTRANCE(m_log, SECURITY_CONTEXT_CLASS, "SetRequestDelegation");
            if (nullptr != m_context)
            {
                KDTHROW(SupportException(SupportError(KD_ERR_SEC_CONTEXT_IN_PROGRESS)));
            }
            m_requestDelegation = in_request;
        }
    }
}
