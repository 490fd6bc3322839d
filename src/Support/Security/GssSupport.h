#ifndef KADRO_SUPPORT_SECURITY_GSSSUPPORT_H
#define KADRO_SUPPORT_SECURITY_GSSSUPPORT_H

// Steps on the library's buffers and names that the Kerberos classes share.

#include "SecurityLog.h"
#include "Support/GSSAPIWrapper.h"
#include "Support/SupportError.h"

namespace Kadro
{
    namespace Support
    {
        /// Releases a buffer the library filled, on every path out of the scope.
        class GssBufferRelease
        {
        public:
            GssBufferRelease(GSSAPIWrapper* in_wrapper, gss_buffer_desc* io_buffer) :
                m_wrapper(in_wrapper), m_buffer(io_buffer)
            {
            }

            ~GssBufferRelease()
            {
                if (m_buffer->value)
                {
                    OM_uint32 releaseMinor = 0;
                    m_wrapper->gss_release_buffer(&releaseMinor, m_buffer);
                }
            }

            GssBufferRelease(GssBufferRelease const&) = delete;
            GssBufferRelease& operator=(GssBufferRelease const&) = delete;

        private:
            GSSAPIWrapper* m_wrapper;
            gss_buffer_desc* m_buffer;
        };

        /// The printable form of a name, which is released either way. A failure is logged for
        /// the calling class and function and thrown as in_errorType.
        inline kadro_wstring TakeDisplayName(ILogger* in_log, GSSAPIWrapper* in_wrapper, gss_name_t& io_name,
                                             char const* in_className, char const* in_functionName,
                                             SupportErrorType in_errorType)
        {
            OM_uint32 minor = 0;
            gss_buffer_desc display = {0, nullptr};
            OM_uint32 major = in_wrapper->gss_display_name(&minor, io_name, &display, nullptr);
            OM_uint32 releaseMinor = 0;
            in_wrapper->gss_release_name(&releaseMinor, &io_name);
            if (KD_GSS_ERROR(major))
            {
                kadro_wstring status = in_wrapper->GetErrorMessage(major, minor);
                KD_SECURITY_FAIL(in_log, in_className, in_functionName, "Failed to get display name: %s", status,
                                 status, in_errorType);
            }

            kadro_wstring result(static_cast<unsigned char const*>(display.value), static_cast<int>(display.length),
                                 ENC_LATIN1);
            in_wrapper->gss_release_buffer(&releaseMinor, &display);
            return result;
        }
    }
}

#endif
