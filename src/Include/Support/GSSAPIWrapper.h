/*
 * Declares the GSS-API C types and a class that forwards calls to the library through function
 * pointers looked up at run time. A GSSAPIWrapper holds a list of library names, the handle of the
 * opened one and one pointer for each function it needs. The load flag, the handle and the
 * pointers belong together: the pointers mean something only while the handle is open. Callers use
 * the forwarders as they would the C functions, reading the major status from the return value and
 * the minor status through the first argument, and turn a failing pair into text with
 * GetErrorMessage.
 */
#ifndef KADRO_SUPPORT_GSSAPIWRAPPER_H
#define KADRO_SUPPORT_GSSAPIWRAPPER_H

// The system's GSS-API library, opened on first use. None of its symbols is bound at load
// time, so the driver loads and runs on systems without Kerberos.

#include "Support/CriticalSection.h"
#include "Support/kadro_wstring.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        // The few GSS-API C binding types we call with (RFC 2744), declared here because the
        // library is not linked. Kept in our namespace so they never clash with a system header.
        typedef uint32_t OM_uint32;
        typedef int gss_cred_usage_t;

        // Never defined here: the library owns the contents, and callers only pass the pointers
        // around. A null pointer is the binding's "no name", "no credential" or "no context"
        // value.
        struct gss_name_struct;
        struct gss_cred_id_struct;
        struct gss_ctx_id_struct;
        typedef gss_name_struct* gss_name_t;
        typedef gss_cred_id_struct* gss_cred_id_t;
        typedef gss_ctx_id_struct* gss_ctx_id_t;

        // The library reads and writes this struct and the ones below directly, so the order and
        // types of their fields must stay exactly as in the C binding.
        struct gss_OID_desc
        {
            // Bytes in elements, which holds the encoded identifier without tag or length. The
            // first two arcs share one byte: 1.2 becomes 1 * 40 + 2 = 42.
            OM_uint32 length;
            void* elements;
        };
        typedef gss_OID_desc* gss_OID;

        struct gss_OID_set_desc
        {
            size_t count;
            gss_OID elements;
        };
        typedef gss_OID_set_desc* gss_OID_set;

        // A counted byte block, used for tokens and names alike. The length rules; value need not
        // end in a zero byte, so it must not be read as a C string.
        struct gss_buffer_desc
        {
            size_t length;
            void* value;
        };
        typedef gss_buffer_desc* gss_buffer_t;

        // Data tying a context to its channel. Initiator and acceptor must supply matching
        // contents, or establishing the context fails.
        struct gss_channel_bindings_struct
        {
            OM_uint32 initiator_addrtype;
            gss_buffer_desc initiator_address;
            OM_uint32 acceptor_addrtype;
            gss_buffer_desc acceptor_address;
            gss_buffer_desc application_data;
        };
        typedef gss_channel_bindings_struct* gss_channel_bindings_t;

        // Constants of the bindings that our callers use.
        static const OM_uint32 KD_GSS_C_INDEFINITE = 0xFFFFFFFFu;
        static const gss_cred_usage_t KD_GSS_C_BOTH = 0;
        static const gss_cred_usage_t KD_GSS_C_INITIATE = 1;
        static const gss_cred_usage_t KD_GSS_C_ACCEPT = 2;
        // Selects which half of a status pair is turned into text: the major status (1) or the
        // mechanism's minor status (2).
        static const int KD_GSS_C_GSS_CODE = 1;
        static const int KD_GSS_C_MECH_CODE = 2;
        // Request flags are single bits to be combined with OR: delegation and mutual
        // authentication together are 1 | 2 = 3.
        static const OM_uint32 KD_GSS_C_DELEG_FLAG = 1;
        static const OM_uint32 KD_GSS_C_MUTUAL_FLAG = 2;
        static const OM_uint32 KD_GSS_S_COMPLETE = 0;
        // Not a failure: the context needs another token from the peer before it is complete.
        static const OM_uint32 KD_GSS_S_CONTINUE_NEEDED = 1;

        /// True for a major status that reports a calling or routine error.
        inline bool KD_GSS_ERROR(OM_uint32 in_majorStatus)
        {
            // Errors sit in the upper 16 bits, supplementary information in the lower 16.
            // KD_GSS_S_CONTINUE_NEEDED (1) therefore gives false, while 0x00010000 (65536) exceeds
            // 65535 and gives true.
            return in_majorStatus > 0xFFFFu;
        }

        /// The process's access to the GSS-API library. Loading and unloading are serialised;
        /// forwarded calls take no lock and rely on the library's own thread safety.
        class GSSAPIWrapper
        {
        public:
            GSSAPIWrapper();

            /// With another list of library names to try, in order (the default list holds the
            /// system's Kerberos GSS-API library).
            explicit GSSAPIWrapper(std::vector<std::string> const& in_candidates);

            ~GSSAPIWrapper();

            // A copy would hold the same library handle, and closing it through one object would
            // leave the other's pointers dangling.
            GSSAPIWrapper(GSSAPIWrapper const&) = delete;
            GSSAPIWrapper& operator=(GSSAPIWrapper const&) = delete;

            /// Opens the library unless it is open; throws "GSSAPILoadFailed" when no candidate
            /// opens with every function.
            void CheckDelayLoad();

            /// Resolves every function from the open library; in_libname names it in the error.
            void LoadFunctionPointers(void* in_handle, char const* in_libname);

            /// Closes the library; a later call opens it again.
            void Unload();

            // Takes no lock. The acquire order lets a thread that sees the flag set by a release
            // store also see what was written before it. The answer can be outdated once returned,
            // as another thread may call Unload.
            bool IsLoaded() const { return m_isLoaded.load(std::memory_order_acquire); }

            /// Readable text of a status pair.
            kadro_wstring GetErrorMessage(OM_uint32 in_majorStatus, OM_uint32 in_minorStatus);

            // A null in_desiredName asks for the default identity. The credential received in
            // out_credHandle is the caller's to give back with gss_release_cred.
            OM_uint32 gss_acquire_cred(OM_uint32* out_minorStatus, gss_name_t in_desiredName, OM_uint32 in_timeReq,
                                       gss_OID_set in_desiredMechs, gss_cred_usage_t in_credUsage,
                                       gss_cred_id_t* out_credHandle, gss_OID_set* out_actualMechs,
                                       OM_uint32* out_timeRec);

            // Returns nothing, although the library function behind it has a major status. It
            // takes the handle's address so that the library can reset the handle.
            void gss_release_cred(OM_uint32* out_minorStatus, gss_cred_id_t* io_credHandle);

            // Frees the storage the library allocated for the buffer's value, not the descriptor
            // itself. Don't use it on a buffer whose value the caller allocated.
            void gss_release_buffer(OM_uint32* out_minorStatus, gss_buffer_t io_buffer);

            // One initiator step. Start with a null context handle, send any output token to the
            // peer, and while the result is KD_GSS_S_CONTINUE_NEEDED call again with the same
            // handle and the peer's reply as in_inputToken.
            OM_uint32 gss_init_sec_context(OM_uint32* out_minorStatus, gss_cred_id_t in_credHandle,
                                           gss_ctx_id_t* io_contextHandle, gss_name_t in_targetName,
                                           gss_OID in_mechType, OM_uint32 in_reqFlags, OM_uint32 in_timeReq,
                                           gss_channel_bindings_t in_chanBindings, gss_buffer_t in_inputToken,
                                           gss_OID* out_actualMechType, gss_buffer_t out_outputToken,
                                           OM_uint32* out_retFlags, OM_uint32* out_timeRec);

            // The acceptor's counterpart of gss_init_sec_context, repeated in the same way with
            // each client token. A credential arrives in out_delegatedCredHandle only if the
            // client delegated one.
            OM_uint32 gss_accept_sec_context(OM_uint32* out_minorStatus, gss_ctx_id_t* io_contextHandle,
                                             gss_cred_id_t in_acceptorCredHandle, gss_buffer_t in_inputToken,
                                             gss_channel_bindings_t in_chanBindings, gss_name_t* out_srcName,
                                             gss_OID* out_mechType, gss_buffer_t out_outputToken,
                                             OM_uint32* out_retFlags, OM_uint32* out_timeRec,
                                             gss_cred_id_t* out_delegatedCredHandle);

            void gss_delete_sec_context(OM_uint32* out_minorStatus, gss_ctx_id_t* io_contextHandle,
                                        gss_buffer_t out_outputToken);

            // Makes the library's internal name from text; in_nameType tells how that text is to
            // be read. Free the result with gss_release_name.
            OM_uint32 gss_import_name(OM_uint32* out_minorStatus, gss_buffer_t in_nameBuffer, gss_OID in_nameType,
                                      gss_name_t* out_name);

            OM_uint32 gss_display_name(OM_uint32* out_minorStatus, gss_name_t in_name, gss_buffer_t out_nameBuffer,
                                       gss_OID* out_nameType);

            void gss_release_name(OM_uint32* out_minorStatus, gss_name_t* io_name);

            OM_uint32 gss_inquire_cred(OM_uint32* out_minorStatus, gss_cred_id_t in_credHandle, gss_name_t* out_name,
                                       OM_uint32* out_lifetime, gss_cred_usage_t* out_credUsage,
                                       gss_OID_set* out_mechanisms);

            // Output arguments the caller doesn't need may be null.
            OM_uint32 gss_inquire_context(OM_uint32* out_minorStatus, gss_ctx_id_t in_contextHandle,
                                          gss_name_t* out_srcName, gss_name_t* out_targName, OM_uint32* out_lifetimeRec,
                                          gss_OID* out_mechType, OM_uint32* out_ctxFlags, int* out_locallyInitiated,
                                          int* out_open);

        private:
            // These signatures must match the C functions exactly: the addresses are looked up by
            // name, so the compiler can't detect a difference.
            typedef OM_uint32 (*AcceptSecContextFn)(OM_uint32*, gss_ctx_id_t*, gss_cred_id_t, gss_buffer_t,
                                                    gss_channel_bindings_t, gss_name_t*, gss_OID*, gss_buffer_t,
                                                    OM_uint32*, OM_uint32*, gss_cred_id_t*);
            typedef OM_uint32 (*AcquireCredFn)(OM_uint32*, gss_name_t, OM_uint32, gss_OID_set, gss_cred_usage_t,
                                               gss_cred_id_t*, gss_OID_set*, OM_uint32*);
            typedef OM_uint32 (*ReleaseCredFn)(OM_uint32*, gss_cred_id_t*);
            // The OM_uint32 pointer before the buffer is the message context: zero on the first
            // call, and nonzero afterwards while more texts remain for the same status. There is
            // no public forwarder for this function.
            typedef OM_uint32 (*DisplayStatusFn)(OM_uint32*, OM_uint32, int, gss_OID, OM_uint32*, gss_buffer_t);
            typedef OM_uint32 (*ReleaseBufferFn)(OM_uint32*, gss_buffer_t);
            typedef OM_uint32 (*InitSecContextFn)(OM_uint32*, gss_cred_id_t, gss_ctx_id_t*, gss_name_t, gss_OID,
                                                  OM_uint32, OM_uint32, gss_channel_bindings_t, gss_buffer_t, gss_OID*,
                                                  gss_buffer_t, OM_uint32*, OM_uint32*);
            typedef OM_uint32 (*DeleteSecContextFn)(OM_uint32*, gss_ctx_id_t*, gss_buffer_t);
            typedef OM_uint32 (*ImportNameFn)(OM_uint32*, gss_buffer_t, gss_OID, gss_name_t*);
            typedef OM_uint32 (*DisplayNameFn)(OM_uint32*, gss_name_t, gss_buffer_t, gss_OID*);
            typedef OM_uint32 (*ReleaseNameFn)(OM_uint32*, gss_name_t*);
            typedef OM_uint32 (*InquireCredFn)(OM_uint32*, gss_cred_id_t, gss_name_t*, OM_uint32*, gss_cred_usage_t*,
                                               gss_OID_set*);
            typedef OM_uint32 (*InquireContextFn)(OM_uint32*, gss_ctx_id_t, gss_name_t*, gss_name_t*, OM_uint32*,
                                                  gss_OID*, OM_uint32*, int*, int*);

            // Addresses into a closed library must not stay behind, as calling one would jump into
            // unmapped code.
            void ClearFunctionPointers();

            std::vector<std::string> m_candidates;
            // Atomic because IsLoaded reads it without taking m_lock.
            std::atomic<bool> m_isLoaded;
            void* m_handle;
            // Guards loading and unloading only. Since forwarded calls don't hold it, Unload must
            // not overlap a call running on another thread.
            CriticalSection m_lock;

            // All of these are required for a successful load. A new function needs its typedef,
            // its pointer, and its place in both LoadFunctionPointers and ClearFunctionPointers.
            AcceptSecContextFn m_acceptSecContext;
            AcquireCredFn m_acquireCred;
            ReleaseCredFn m_releaseCred;
            DisplayStatusFn m_displayStatus;
            ReleaseBufferFn m_releaseBuffer;
            InitSecContextFn m_initSecContext;
            DeleteSecContextFn m_deleteSecContext;
            ImportNameFn m_importName;
            DisplayNameFn m_displayName;
            ReleaseNameFn m_releaseName;
            InquireCredFn m_inquireCred;
            InquireContextFn m_inquireContext;
        };
    }
}

#endif
