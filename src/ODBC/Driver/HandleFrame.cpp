/*
 * Builds the errors that the handles' call frames make of foreign exceptions, and writes errors to
 * the trace and the log. The Make functions only return an error; posting it is left to
 * ReportError. LogCurrentAndSwallow works from the exception in flight instead and posts nothing.
 */
#include "Driver/HandleFrame.h"

#include "Diagnostics/DiagManager.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/LocalizableDiagnosticBuilder.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace HandleFrame
        {
            ErrorException MakeMemAllocError()
            {
                return ErrorException(Support::DIAG_HY001, ODBC_ERROR, kadro_wstring("MemAllocErr"), -1, -1);
            }

            ErrorException MakeGeneralError()
            {
                Support::LocalizableDiagnosticBuilder builder(ODBC_ERROR, kadro_wstring("GenErr1"), 1);
                // The caught exception survives only in this parameter: the state and the message
                // key are the same whatever was thrown.
                builder.AddParameter(ErrorException::GetCurrentExceptionLocalizableDiagnostic());
                return ErrorException(Support::DIAG_GENERAL_ERROR, builder.Build(), -1, -1);
            }

            void ReportError(DiagManager* in_diagnostics, Support::ILogger* in_log, char const* in_className,
                             char const* in_functionName, ErrorException& in_error)
            {
                // Posting comes first and outside the try: a failure in it reaches the caller, and
                // a later trace or log failure cannot lose the diagnostic.
                if (nullptr != in_diagnostics)
                {
                    in_diagnostics->PostError(in_error);
                }
                try
                {
                    // One try covers both steps, so when tracing throws, the log line is skipped
                    // too.
                    if (kadro_trace_mode)
                    {
                        Support::Impl::TraceError(in_functionName, in_className, __LINE__, in_error);
                    }
                    if (IsLogging(in_log, Support::LOG_ERROR))
                    {
                        in_log->LogError("Kadro::ODBC", in_className, in_functionName, in_error);
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }

            void LogCurrentAndSwallow(Support::ILogger* in_log, char const* in_className, char const* in_functionName)
            {
                try
                {
                    // The log comes before the trace here, so a throwing log skips the trace. Only
                    // null is tested, not the level as in ReportError.
                    if (nullptr != in_log)
                    {
                        ErrorException::LogCurrentException(*in_log, "Kadro::ODBC", in_className, in_functionName);
                    }
                    if (kadro_trace_mode)
                    {
                        ErrorException const error = ErrorException::GetCurrentExceptionAsErrorException(ODBC_ERROR);
                        Support::Impl::TraceError(in_functionName, in_className, __LINE__, error);
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }
        }
    }
}
