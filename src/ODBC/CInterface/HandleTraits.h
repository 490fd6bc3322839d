#ifndef KADRO_ODBC_CINTERFACE_HANDLETRAITS_H
#define KADRO_ODBC_CINTERFACE_HANDLETRAITS_H

// How the export frame and the task frame reach a handle kind: its lookup in the driver's
// maps, its diagnostics, its start event and the log line of an invalid handle. One
// specialisation per handle class.

#include "CInterface/ExportFrame.h"
#include "Diagnostics/DiagManager.h"
#include "Driver/HandleUses.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Tools/KadroTrace.h"

#include <new>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// Specialised for each handle class H with:
        ///   static HandleRef<H> Map(void* in_handle);     // empty when not found; the call's use
        ///                                                  // (a test's stand-in may give an H*)
        ///   static char const* InvalidHandleText();        // "Invalid ... handle."
        ///   static DiagManager& GetDiagManager(H&);
        ///   static void StartEvent(EventHandlerHelper&, H&);
        template <class H>
        struct HandleTraits;

        /// The object a call's lookup gave it (a use of it, or a test's stand-in), or null.
        template <class H>
        H* HeldObject(HandleRef<H> const& in_handle)
        {
            return in_handle.Get();
        }

        template <class H>
        H* HeldObject(H* in_handle)
        {
            return in_handle;
        }

        /// Logs the exception on the driver log and makes it the handle's only record: on in_held,
        /// the object the failed call holds a use of, or else on the handle when it still maps.
        /// The call's own object keeps the record even while a disconnect or a free on another
        /// thread has closed the handle to new lookups.
        template <class H>
        void LogErrorMessage(void* in_handle, H* in_held, Support::ErrorException& in_error,
                             char const* in_functionName)
        {
            if (Support::ILogger* log = GetExportLog())
                log->LogError("", "CInterface", in_functionName, in_error);
            auto post = [&](H& in_object)
            {
                DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(in_object);
                diagnostics.Clear();
                diagnostics.PostError(in_error);
            };
            if (nullptr != in_held)
                post(*in_held);
            else if (auto handle = HandleTraits<H>::Map(in_handle))
                post(*handle);
        }

        template <class H>
        void LogErrorMessage(void* in_handle, H* in_held, Support::DiagState in_state,
                             Support::kadro_wstring const& in_key, char const* in_functionName)
        {
            Support::ErrorException error(in_state, Support::ODBC_ERROR, in_key);
            LogErrorMessage<H>(in_handle, in_held, error, in_functionName);
        }

        /// Logs the invalid-handle line of the kind.
        template <class H>
        void LogInvalidHandle(char const* in_functionName)
        {
            if (Support::ILogger* log = GetExportLog())
                log->LogError("", "CInterface", in_functionName, "%s", HandleTraits<H>::InvalidHandleText());
        }

        /// The exception guard of the frame, for the exception being handled: an ErrorException
        /// as it is, memory exhaustion as HY001 "MemAllocErr", anything else as HY000 "GenErr1"
        /// with its text; a failure while reporting falls back to HY000 "GenErr". The record goes
        /// to in_held, the object the call holds, when it has one (LogErrorMessage).
        template <class H>
        SQLRETURN ReportCurrentException(void* in_handle, char const* in_functionName, H* in_held = nullptr)
        {
            try
            {
                try
                {
                    throw;
                }
                catch (Support::ErrorException& e)
                {
                    LogErrorMessage<H>(in_handle, in_held, e, in_functionName);
                }
                catch (std::bad_alloc&)
                {
                    LogErrorMessage<H>(in_handle, in_held, Support::DIAG_HY001, "MemAllocErr", in_functionName);
                }
                catch (...)
                {
                    std::vector<Support::kadro_wstring> parameters(
                        1, Support::ErrorException::GetCurrentExceptionMessage());
                    Support::ErrorException error(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, "GenErr1",
                                                  parameters);
                    LogErrorMessage<H>(in_handle, in_held, error, in_functionName);
                }
            }
            catch (...)
            {
                try
                {
                    if (Support::ILogger* log = GetExportLog())
                        Support::ErrorException::LogCurrentException(*log, "", "CInterface", in_functionName);
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                    LogErrorMessage<H>(in_handle, in_held, Support::DIAG_GENERAL_ERROR, "GenErr", in_functionName);
                }
                catch (...)
                {
                }
            }
            return SQL_ERROR;
        }
    }
}

#endif
