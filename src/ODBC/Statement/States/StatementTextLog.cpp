/*
 * Writes statement text to the trace and the log with its secrets masked; Support::StatementLexer
 * does the masking, and the code here decides whether and where to write.
 */
#include "Statement/States/StatementTextLog.h"

#include "Support/ILogger.h"
#include "Support/StatementLexer.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace ODBC
    {
        std::string StatementTextLog::MaskSecrets(std::string const& in_text)
        {
            Support::kadro_wstring const text(reinterpret_cast<unsigned char const*>(in_text.data()),
                                              static_cast<int>(in_text.size()), Support::ENC_UTF_8);
            return Support::StatementLexer::MaskSecrets(text).GetAsAnsiString(Support::ENC_UTF_8);
        }

        bool StatementTextLog::IsShown(Support::ILogger* in_log)
        {
            // With the trace on the answer is true even for a null logger; the null test must stay
            // ahead of GetLogLevel().
            return (0 != kadro_trace_mode) || ((nullptr != in_log) && (in_log->GetLogLevel() >= Support::LOG_DEBUG));
        }

        void StatementTextLog::LogPreparedText(Support::ILogger* in_log, Support::kadro_wstring const& in_text,
                                               char const* in_className, char const* in_functionName)
        {
            // The two outputs are decided apart, so a null logger still leaves the trace working.
            bool const toLog = nullptr != in_log && in_log->GetLogLevel() >= Support::LOG_DEBUG;
            bool const toTrace = 0 != kadro_trace_mode;
            if (!toLog && !toTrace)
            {
                return;
            }
            // Made after the early return, so a silent run pays nothing, and made once for both
            // outputs.
            std::string const masked = Support::StatementLexer::ForLog(in_text);
            KD_TRACE(5, "Preparing query: %s", masked.c_str());
            if (toLog)
            {
                in_log->LogDebug("Kadro::ODBC", in_className, in_functionName, "Preparing query: %s", masked.c_str());
            }
        }
    }
}
