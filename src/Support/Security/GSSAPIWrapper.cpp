/*
 * Loads a GSS-API shared library at run time and forwards calls to it through function pointers,
 * so the program can start on a host that has no such library. The public methods first run
 * CheckDelayLoad, which tries the candidate libraries in order and keeps the first that opens and
 * exports every needed symbol. Loading and unloading share one lock and an atomic flag, and once
 * the flag is set, calls pass without locking. After Unload the next call loads the library again.
 * GetErrorMessage turns a major and minor status pair into readable text.
 */
#include "Support/GSSAPIWrapper.h"

#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/SupportException.h"
#include "Tools/KadroTrace.h"

#include <dlfcn.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // The Linux soname of MIT Kerberos' GSS-API library.
            char const* const DEFAULT_GSSAPI_LIBRARY = "libgssapi_krb5.so.2";

            // Builds the exception without throwing it, so a failed open and a missing symbol both
            // report the same error code with the library name as its parameter.
            SupportException MakeGSSAPILoadFailure(char const* in_libname)
            {
                return SupportException(SupportError(KD_ERR_GSSAPI_DELAY_LOAD_FAILED),
                                        KDN_LOCALIZABLE_STRING_VEC1(kadro_wstring(in_libname)));
            }

            // Fn is deduced from the member that receives the address, so the cast takes whatever
            // signature that member declares. Nothing checks it against the library's real
            // function, so the two must be kept in step by hand.
            template <typename Fn>
            void ResolveGSSAPIFunction(void* in_handle, char const* in_symbol, char const* in_libname, Fn& out_function)
            {
                void* address = dlsym(in_handle, in_symbol);
                if (nullptr == address)
                {
                    // The exception carries only the library name, so this trace is the one place
                    // that tells which symbol was absent.
                    KD_TRACE(1, "Symbol %s not found in %s", in_symbol, in_libname);
                    KDTHROW(MakeGSSAPILoadFailure(in_libname));
                }
                out_function = reinterpret_cast<Fn>(address);
            }
        }

        // Delegates with a vector of one element, the count 1 coming first and the value second.
        GSSAPIWrapper::GSSAPIWrapper() : GSSAPIWrapper(std::vector<std::string>(1, DEFAULT_GSSAPI_LIBRARY)) {}

        // Opens nothing, so construction succeeds even where no library is installed; the failure
        // surfaces at the first call that needs it. The order of in_candidates is the order of
        // preference.
        GSSAPIWrapper::GSSAPIWrapper(std::vector<std::string> const& in_candidates) :
            m_candidates(in_candidates), m_isLoaded(false), m_handle(nullptr)
        {
            // The initializer list leaves the function pointers out, so without this call they
            // would hold indeterminate values.
            ClearFunctionPointers();
        }

        GSSAPIWrapper::~GSSAPIWrapper()
        {
            Unload();
        }

        // Must list every pointer that LoadFunctionPointers sets. One left out would keep an
        // address inside a library that has been closed.
        void GSSAPIWrapper::ClearFunctionPointers()
        {
            m_acceptSecContext = nullptr;
            m_acquireCred = nullptr;
            m_releaseCred = nullptr;
            m_displayStatus = nullptr;
            m_releaseBuffer = nullptr;
            m_initSecContext = nullptr;
            m_deleteSecContext = nullptr;
            m_importName = nullptr;
            m_displayName = nullptr;
            m_releaseName = nullptr;
            m_inquireCred = nullptr;
            m_inquireContext = nullptr;
        }

        // Double-checked loading: the flag is tested without the lock, then again under it. On
        // return all function pointers are set; if no candidate works it throws and leaves the
        // flag false, so a later call tries the whole list again.
        void GSSAPIWrapper::CheckDelayLoad()
        {
            // The acquire load pairs with the release store below, so a thread that sees true also
            // sees the pointers written before it.
            if (m_isLoaded.load(std::memory_order_acquire))
            {
                return;
            }

            CriticalSectionGuard guard(m_lock);
            // Another thread may have finished loading while this one waited for the lock. Relaxed
            // order is enough here because the lock already orders the two threads.
            if (m_isLoaded.load(std::memory_order_relaxed))
            {
                return;
            }

            // Holds the name to report if nothing loads. With candidates A and B both failing, the
            // error names B; with an empty list the loop never runs and the default name is
            // reported.
            std::string failedName = m_candidates.empty() ? std::string(DEFAULT_GSSAPI_LIBRARY) : m_candidates.back();
            for (std::string const& candidate : m_candidates)
            {
                // RTLD_NOW makes unresolved dependencies fail here, where the next candidate can
                // still be tried, instead of at some later call. RTLD_LOCAL keeps the library's
                // symbols from resolving references in libraries loaded afterwards.
                m_handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (nullptr == m_handle)
                {
                    // Read once into a variable because dlerror clears its state, so a second call
                    // would return null.
                    char const* reason = dlerror();
                    KD_TRACE(1, "Cannot open %s: %s", candidate.c_str(), reason ? reason : "");
                    failedName = candidate;
                    continue;
                }

                try
                {
                    LoadFunctionPointers(m_handle, candidate.c_str());
                }
                catch (ErrorException const&)
                {
                    // The library opened but lacks a symbol. Pointers resolved before the missing
                    // one lead into it, so they are cleared along with the handle before the next
                    // candidate is tried.
                    dlclose(m_handle);
                    m_handle = nullptr;
                    ClearFunctionPointers();
                    failedName = candidate;
                    continue;
                }

                // Published only after every pointer is set: readers check the flag unlocked.
                m_isLoaded.store(true, std::memory_order_release);
                return;
            }

            KDTHROW(MakeGSSAPILoadFailure(failedName.c_str()));
        }

        // All or nothing: the first missing symbol throws, leaving earlier pointers set for
        // CheckDelayLoad to clear. A new function needs a line here, one in ClearFunctionPointers
        // and a forwarding method.
        void GSSAPIWrapper::LoadFunctionPointers(void* in_handle, char const* in_libname)
        {
            ResolveGSSAPIFunction(in_handle, "gss_accept_sec_context", in_libname, m_acceptSecContext);
            ResolveGSSAPIFunction(in_handle, "gss_acquire_cred", in_libname, m_acquireCred);
            ResolveGSSAPIFunction(in_handle, "gss_release_cred", in_libname, m_releaseCred);
            ResolveGSSAPIFunction(in_handle, "gss_display_status", in_libname, m_displayStatus);
            ResolveGSSAPIFunction(in_handle, "gss_release_buffer", in_libname, m_releaseBuffer);
            ResolveGSSAPIFunction(in_handle, "gss_init_sec_context", in_libname, m_initSecContext);
            ResolveGSSAPIFunction(in_handle, "gss_delete_sec_context", in_libname, m_deleteSecContext);
            ResolveGSSAPIFunction(in_handle, "gss_import_name", in_libname, m_importName);
            ResolveGSSAPIFunction(in_handle, "gss_display_name", in_libname, m_displayName);
            ResolveGSSAPIFunction(in_handle, "gss_release_name", in_libname, m_releaseName);
            ResolveGSSAPIFunction(in_handle, "gss_inquire_cred", in_libname, m_inquireCred);
            ResolveGSSAPIFunction(in_handle, "gss_inquire_context", in_libname, m_inquireContext);
        }

        // Does nothing if no library is loaded, so calling it twice is harmless. It does not wait
        // for calls in progress, which use the pointers without the lock, so it may run only when
        // no other thread is inside a forwarded call.
        void GSSAPIWrapper::Unload()
        {
            if (!m_isLoaded.load(std::memory_order_acquire))
            {
                return;
            }

            CriticalSectionGuard guard(m_lock);
            if (!m_isLoaded.load(std::memory_order_relaxed))
            {
                return;
            }
            // Lowered before the library is closed, so a thread arriving now fails the unlocked
            // test and waits for the lock instead of using pointers about to be cleared.
            m_isLoaded.store(false, std::memory_order_release);
            dlclose(m_handle);
            m_handle = nullptr;
            ClearFunctionPointers();
        }

        // Splits the major status into its three bit fields and adds the minor status as a fourth
        // part, skipping parts that are zero. For major 0x000D0000 and minor 5, only the routine
        // error and the mechanism info get a heading, followed by the line with both raw numbers.
        kadro_wstring GSSAPIWrapper::GetErrorMessage(OM_uint32 in_majorStatus, OM_uint32 in_minorStatus)
        {
            CheckDelayLoad();

            struct StatusPart
            {
                OM_uint32 value;
                char const* heading;
                int statusType;
            };
            // The masks keep each field in its original bit position, because the library expects
            // a status value and not a shifted-down number. The minor status belongs to the
            // mechanism, hence its different code type.
            StatusPart const parts[] = {
                {in_majorStatus & 0x00FF0000u, "Routine Error: ", KD_GSS_C_GSS_CODE},
                {in_majorStatus & 0xFF000000u, "Calling Error: ", KD_GSS_C_GSS_CODE},
                {in_majorStatus & 0x0000FFFFu, "Supplementary Info: ", KD_GSS_C_GSS_CODE},
                {in_minorStatus, "Mechanism Info: ", KD_GSS_C_MECH_CODE},
            };

            kadro_wstring text("", 0);
            for (StatusPart const& part : parts)
            {
                if (0 == part.value)
                {
                    continue;
                }
                if (!text.IsEmpty())
                {
                    text += "\n";
                }
                text += part.heading;

                // One status can yield several messages. The library sets this to non-zero while
                // more remain, and it must start at zero again for each part.
                OM_uint32 messageContext = 0;
                do
                {
                    OM_uint32 minor = 0;
                    gss_buffer_desc buffer = {0, nullptr};
                    OM_uint32 major =
                        m_displayStatus(&minor, part.value, part.statusType, nullptr, &messageContext, &buffer);
                    if (KD_GSS_ERROR(major))
                    {
                        text += "\n";
                        text += "Error retrieving GSS error message.";
                        // Leaves only the inner loop: the remaining parts are still tried, and the
                        // raw numbers still follow.
                        break;
                    }
                    text += "\n";
                    // The length is passed explicitly because a GSS-API buffer need not end in a
                    // null character.
                    text += kadro_wstring(static_cast<char const*>(buffer.value), static_cast<int>(buffer.length));
                    // Every pass receives a new buffer from the library, so it is released inside
                    // the loop, after its text has been appended.
                    m_releaseBuffer(&minor, &buffer);
                } while (0 != messageContext);
            }

            if (!text.IsEmpty())
            {
                text += "\n";
            }
            // Added unconditionally, so the result carries both numbers even when no message text
            // could be had or both are zero.
            text += "Major: ";
            text += NumberConverter::ConvertUInt32ToWString(in_majorStatus);
            text += " Minor: ";
            text += NumberConverter::ConvertUInt32ToWString(in_minorStatus);
            return text;
        }

        // Like the other forwarding methods, it reports a GSS-API failure through the returned
        // status, which the caller must test, but a library that cannot be loaded through an
        // exception.
        OM_uint32 GSSAPIWrapper::gss_acquire_cred(OM_uint32* out_minorStatus, gss_name_t in_desiredName,
                                                  OM_uint32 in_timeReq, gss_OID_set in_desiredMechs,
                                                  gss_cred_usage_t in_credUsage, gss_cred_id_t* out_credHandle,
                                                  gss_OID_set* out_actualMechs, OM_uint32* out_timeRec)
        {
            CheckDelayLoad();
            return m_acquireCred(out_minorStatus, in_desiredName, in_timeReq, in_desiredMechs, in_credUsage,
                                 out_credHandle, out_actualMechs, out_timeRec);
        }

        // The library's status is discarded, here and in the other methods that return nothing, as
        // a caller cleaning up has no use for it.
        void GSSAPIWrapper::gss_release_cred(OM_uint32* out_minorStatus, gss_cred_id_t* io_credHandle)
        {
            CheckDelayLoad();
            m_releaseCred(out_minorStatus, io_credHandle);
        }

        // Memory the library allocated for a buffer must go back through this call, not through
        // delete or free.
        void GSSAPIWrapper::gss_release_buffer(OM_uint32* out_minorStatus, gss_buffer_t io_buffer)
        {
            CheckDelayLoad();
            m_releaseBuffer(out_minorStatus, io_buffer);
        }

        // The context handle is read and written: it is null on the first call of a handshake, and
        // the same variable must be passed again on each later call.
        OM_uint32 GSSAPIWrapper::gss_init_sec_context(OM_uint32* out_minorStatus, gss_cred_id_t in_credHandle,
                                                      gss_ctx_id_t* io_contextHandle, gss_name_t in_targetName,
                                                      gss_OID in_mechType, OM_uint32 in_reqFlags, OM_uint32 in_timeReq,
                                                      gss_channel_bindings_t in_chanBindings,
                                                      gss_buffer_t in_inputToken, gss_OID* out_actualMechType,
                                                      gss_buffer_t out_outputToken, OM_uint32* out_retFlags,
                                                      OM_uint32* out_timeRec)
        {
            CheckDelayLoad();
            return m_initSecContext(out_minorStatus, in_credHandle, io_contextHandle, in_targetName, in_mechType,
                                    in_reqFlags, in_timeReq, in_chanBindings, in_inputToken, out_actualMechType,
                                    out_outputToken, out_retFlags, out_timeRec);
        }

        // The acceptor's side of the handshake, with the same rule for io_contextHandle.
        // KadroCredentialFactory keeps that handle in a member between calls.
        OM_uint32 GSSAPIWrapper::gss_accept_sec_context(OM_uint32* out_minorStatus, gss_ctx_id_t* io_contextHandle,
                                                        gss_cred_id_t in_acceptorCredHandle, gss_buffer_t in_inputToken,
                                                        gss_channel_bindings_t in_chanBindings, gss_name_t* out_srcName,
                                                        gss_OID* out_mechType, gss_buffer_t out_outputToken,
                                                        OM_uint32* out_retFlags, OM_uint32* out_timeRec,
                                                        gss_cred_id_t* out_delegatedCredHandle)
        {
            CheckDelayLoad();
            return m_acceptSecContext(out_minorStatus, io_contextHandle, in_acceptorCredHandle, in_inputToken,
                                      in_chanBindings, out_srcName, out_mechType, out_outputToken, out_retFlags,
                                      out_timeRec, out_delegatedCredHandle);
        }

        void GSSAPIWrapper::gss_delete_sec_context(OM_uint32* out_minorStatus, gss_ctx_id_t* io_contextHandle,
                                                   gss_buffer_t out_outputToken)
        {
            CheckDelayLoad();
            m_deleteSecContext(out_minorStatus, io_contextHandle, out_outputToken);
        }

        // The name returned in out_name belongs to the caller, who must hand it to
        // gss_release_name.
        OM_uint32 GSSAPIWrapper::gss_import_name(OM_uint32* out_minorStatus, gss_buffer_t in_nameBuffer,
                                                 gss_OID in_nameType, gss_name_t* out_name)
        {
            CheckDelayLoad();
            return m_importName(out_minorStatus, in_nameBuffer, in_nameType, out_name);
        }

        OM_uint32 GSSAPIWrapper::gss_display_name(OM_uint32* out_minorStatus, gss_name_t in_name,
                                                  gss_buffer_t out_nameBuffer, gss_OID* out_nameType)
        {
            CheckDelayLoad();
            return m_displayName(out_minorStatus, in_name, out_nameBuffer, out_nameType);
        }

        void GSSAPIWrapper::gss_release_name(OM_uint32* out_minorStatus, gss_name_t* io_name)
        {
            CheckDelayLoad();
            m_releaseName(out_minorStatus, io_name);
        }

        OM_uint32 GSSAPIWrapper::gss_inquire_cred(OM_uint32* out_minorStatus, gss_cred_id_t in_credHandle,
                                                  gss_name_t* out_name, OM_uint32* out_lifetime,
                                                  gss_cred_usage_t* out_credUsage, gss_OID_set* out_mechanisms)
        {
            CheckDelayLoad();
            return m_inquireCred(out_minorStatus, in_credHandle, out_name, out_lifetime, out_credUsage, out_mechanisms);
        }

        // Callers pass null for results they do not want; GetName of the authenticated credentials
        // asks for the source name alone.
        OM_uint32 GSSAPIWrapper::gss_inquire_context(OM_uint32* out_minorStatus, gss_ctx_id_t in_contextHandle,
                                                     gss_name_t* out_srcName, gss_name_t* out_targName,
                                                     OM_uint32* out_lifetimeRec, gss_OID* out_mechType,
                                                     OM_uint32* out_ctxFlags, int* out_locallyInitiated, int* out_open)
        {
            CheckDelayLoad();
            return m_inquireContext(out_minorStatus, in_contextHandle, out_srcName, out_targName, out_lifetimeRec,
                                    out_mechType, out_ctxFlags, out_locallyInitiated, out_open);
        }
    }
}
