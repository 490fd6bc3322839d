#ifndef KADRO_ODBC_TASKS_TASKTEXT_H
#define KADRO_ODBC_TASKS_TASKTEXT_H

// The string arguments of the tasks: the copy a wide input keeps for a run on the pool, the
// buffer of its own a wide output is written into and handed over from on the completing poll,
// and the ANSI form of a call with one string output.

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceUtilities.h"
#include "CInterface/HandleTraits.h"

#include <algorithm>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// Points io_text at a copy of its wide text in out_copy and sets io_length to the copy's
        /// length; a null text keeps its length.
        template <class Char, class L>
        void CopyWideInput(Char*& io_text, L& io_length, std::vector<unsigned char>& out_copy)
        {
            if (!io_text)
                return;
            io_length =
                static_cast<L>(CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(io_text, io_length, out_copy));
            io_text = reinterpret_cast<Char*>(out_copy.data());
        }

        /// A wide string output that a task writes into a buffer of its own, so that a pool thread
        /// never writes into the application's buffer after the call has returned; the completing
        /// poll hands the text over into its own buffer.
        class OwnedWideOutput
        {
        public:
            /// Points io_buffer at a buffer of in_bufferLength units of in_unitSize bytes, or at
            /// nothing when there is none or no room.
            template <class T>
            void Take(T*& io_buffer, SQLSMALLINT in_bufferLength, size_t in_unitSize)
            {
                m_bufferLength = in_bufferLength;
                if (io_buffer && (in_bufferLength > 0))
                {
                    m_buffer.assign(static_cast<size_t>(in_bufferLength) * in_unitSize, 0);
                    io_buffer = static_cast<T*>(static_cast<void*>(m_buffer.data()));
                }
                else
                {
                    io_buffer = nullptr;
                }
            }

            /// Copies in_length units of the text (bytes when in_inBytes), no more than the task's
            /// buffer held less in_reserved, into the poll's buffer; a cut that the task's buffer
            /// did not make posts 01004.
            template <class H>
            SQLRETURN HandOver(H& in_handle, SQLRETURN in_result, int in_length, int in_reserved, void* out_buffer,
                               SQLSMALLINT in_bufferLength, bool in_inBytes)
            {
                if (m_buffer.empty())
                    return in_result;
                bool truncated = false;
                CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(
                    m_buffer, std::min<int>(in_length, m_bufferLength - in_reserved), out_buffer, in_bufferLength,
                    in_inBytes, truncated, true);
                if (!truncated || (in_bufferLength >= m_bufferLength))
                    return in_result;
                HandleTraits<H>::GetDiagManager(in_handle).PostWarning(Support::DIAG_01004, Support::ODBC_ERROR,
                                                                       "StrRightTruncWarn", -1, -1);
                return (SQL_SUCCESS == in_result) ? SQL_SUCCESS_WITH_INFO : in_result;
            }

        private:
            std::vector<unsigned char> m_buffer;
            SQLSMALLINT m_bufferLength = 0;
        };

        /// The ANSI form of a call with one string output: in_callWide(buffer, length) runs the wide
        /// method on a wide buffer standing for out_buffer (in_bufferLength bytes), whose text is
        /// then converted back (AnsiOutput::Finish). The caller has refused a negative length.
        template <class H, class L, class F>
        SQLRETURN CallWithAnsiOutput(H& in_handle, void* out_buffer, SQLSMALLINT in_bufferLength, bool in_inBytes,
                                     L* io_length, F in_callWide, bool in_needDataToo = false)
        {
            AnsiOutput output(out_buffer, in_bufferLength, in_inBytes);
            const SQLRETURN result = in_callWide(output.Data(), static_cast<SQLSMALLINT>(output.WideLength()));
            return output.Finish(result, io_length, HandleTraits<H>::GetDiagManager(in_handle),
                                 HandleTraits<H>::GetAppCharEncoding(in_handle), in_needDataToo);
        }
    }
}

#endif
