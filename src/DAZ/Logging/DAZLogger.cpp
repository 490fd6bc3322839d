/*
 * Filters log calls by level and by namespace prefix, and passes those that remain to LogLine as a
 * format and a va_list. The printf-style calls share one macro body, while the calls that supply
 * their own text go through LogLineVarArgs, which does no filtering and so relies on IsLogged
 * having been asked first. Level, namespace and locale come from the settings unless the caller
 * gives the first two. The level is atomic, so it can be changed while other threads log. Level
 * text that the parser does not know becomes LOG_OFF.
 */
#include "DAZ/DAZLogger.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Support/ErrorException.h"
#include "Support/IMessageSource.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/NumberConverter.h"
#include "Support/ServerMessageLog.h"
#include "Support/SharedPtr.h"

#include <cstring>
#include <strings.h>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            struct LevelName
            {
                char const* name;
                LogLevel level;
            };

            // Tried in this order by ConvertStringToLogLevel.
            constexpr LevelName LEVEL_NAMES[] = {
                {"Off", LOG_OFF},     {"0", LOG_OFF},   {"Fatal", LOG_FATAL},     {"1", LOG_FATAL},
                {"Error", LOG_ERROR}, {"2", LOG_ERROR}, {"Warning", LOG_WARNING}, {"3", LOG_WARNING},
                {"Info", LOG_INFO},   {"4", LOG_INFO},  {"Debug", LOG_DEBUG},     {"5", LOG_DEBUG},
                {"Trace", LOG_TRACE}, {"6", LOG_TRACE},
            };

            // Indexed by the numeric value of LogLevel, so the order must follow the enum. The
            // words are padded to five characters, the length of the "UNKWN" given for a bad
            // level, so the result has one width whatever the level.
            constexpr char const* LEVEL_WORDS[] = {"OFF  ", "FATAL", "ERROR", "WARN ", "INFO ", "DEBUG", "TRACE"};

            // The lengths must agree first, because strncasecmp looks only at the first
            // characters: without that test "Information" would pass for "Info".
            bool EqualsIgnoringCase(std::string const& in_text, char const* in_name)
            {
                size_t const length = strlen(in_name);
                return in_text.size() == length && 0 == strncasecmp(in_text.data(), in_name, length);
            }
        }

        // Level text that cannot be understood does not stop construction: the logger then starts
        // at LOG_OFF.
        DAZLogger::DAZLogger() :
            m_logLevel(ConvertStringToLogLevel(KadroSettingReader::GetLogLevel())),
            m_logNamespace(KadroSettingReader::GetLogNamespace()), m_locale(KadroSettingReader::GetDriverLocale())
        {
        }

        // Only the locale is still read from the settings here. A level outside LOG_MIN to LOG_MAX
        // ends in KD_ABORT, because a caller passing one has made a programming error, unlike a
        // mistyped setting.
        DAZLogger::DAZLogger(LogLevel in_level, std::string const& in_logNamespace) :
            m_logLevel(in_level), m_logNamespace(in_logNamespace), m_locale(KadroSettingReader::GetDriverLocale())
        {
            if (in_level < LOG_MIN || in_level > LOG_MAX)
            {
                KD_ABORT("Assertion Failed: %s", "Invalid Log Level");
            }
        }

        DAZLogger::~DAZLogger() {}

        // Returns the member itself, so a later SetLocale changes what the caller sees through the
        // reference. Copy the string to keep the old value.
        std::string const& DAZLogger::GetLocale() const
        {
            return m_locale;
        }

        // Relaxed order is enough because the level guards no other data: a thread may see a
        // change a little late, but never a half-written value.
        LogLevel DAZLogger::GetLogLevel() const
        {
            return static_cast<LogLevel>(m_logLevel.load(std::memory_order_relaxed));
        }

        void DAZLogger::SetLocale(std::string const& in_locale)
        {
            m_locale = in_locale;
        }

        void DAZLogger::SetLogLevel(LogLevel in_level)
        {
            m_logLevel.store(in_level, std::memory_order_relaxed);
        }

        // A message passes when its level number is not above the logger's. At LOG_WARNING (3),
        // LOG_ERROR (2) passes and LOG_INFO (4) does not.
        bool DAZLogger::IsLogged(LogLevel in_level, char const* in_namespaceName) const
        {
            if (m_logLevel.load(std::memory_order_relaxed) < in_level)
            {
                return false;
            }
            // An empty namespace setting switches the second filter off, so even a call with a
            // null namespace name is logged.
            if (m_logNamespace.empty())
            {
                return true;
            }
            // Only as many characters as the setting has are compared, which makes it a prefix:
            // "Kadro::DAZ" admits "Kadro::DAZ::Sql" and also "Kadro::DAZExtra". The null test must
            // come first, as strncmp may not be given a null pointer.
            return (nullptr != in_namespaceName) &&
                   (0 == strncmp(in_namespaceName, m_logNamespace.c_str(), m_logNamespace.size()));
        }

// One body for the six printf-style operations: filter, then hand the arguments on.
#define DAZ_LOGGER_FORWARD(level)                                                                                      \
    if (!IsLogged((level), in_namespaceName))                                                                          \
    {                                                                                                                  \
        return;                                                                                                        \
    }                                                                                                                  \
    va_list arguments;                                                                                                 \
    va_start(arguments, in_format);                                                                                    \
    LogLine((level), in_namespaceName, in_className, in_functionName, in_format, arguments);                           \
    va_end(arguments)

        // The shared body is a macro rather than a function because va_start must run in the
        // function that itself declares the "...". The filter returns before va_start, so a
        // refused call has no va_end to make up for.
        void DAZLogger::LogDebug(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                 char const* in_format, ...)
        {
            DAZ_LOGGER_FORWARD(LOG_DEBUG);
        }

        void DAZLogger::LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                 char const* in_format, ...)
        {
            DAZ_LOGGER_FORWARD(LOG_ERROR);
        }

        void DAZLogger::LogFatal(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                 char const* in_format, ...)
        {
            DAZ_LOGGER_FORWARD(LOG_FATAL);
        }

        void DAZLogger::LogInfo(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                char const* in_format, ...)
        {
            DAZ_LOGGER_FORWARD(LOG_INFO);
        }

        void DAZLogger::LogTrace(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                 char const* in_format, ...)
        {
            DAZ_LOGGER_FORWARD(LOG_TRACE);
        }

        void DAZLogger::LogWarning(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                   char const* in_format, ...)
        {
            DAZ_LOGGER_FORWARD(LOG_WARNING);
        }

#undef DAZ_LOGGER_FORWARD

        // Has to build its text itself, so the filter is asked before any driver or message lookup
        // is paid for. The text is then resolved, masked, cut to one line and logged, in that
        // order.
        void DAZLogger::LogError(char const* in_namespaceName, char const* in_className, char const* in_functionName,
                                 ErrorException const& in_error)
        {
            if (!IsLogged(LOG_ERROR, in_namespaceName))
            {
                return;
            }
            kadro_wstring text;
            try
            {
                // Without a driver there is no message source to look the text up in, so the
                // error's own ToString is used, just as when the lookup throws.
                IDriver* driver = DAZDriverSingleton::GetDAZDriver();
                if (nullptr != driver)
                {
                    SharedPtr<IMessageSource> source = driver->GetMessageSource();
                    KD_ASSERT(!source.IsNull());
                    // The parameter is const, so the text is resolved on a local copy, in the
                    // logger's locale.
                    ErrorException error(in_error);
                    text = error.GetMessageText(source.Get(), m_locale);
                }
                else
                {
                    text = in_error.ToString();
                }
            }
            catch (...)
            {
                // A log call never fails: without its text the error is logged as it stands.
                text = in_error.ToString();
            }
            // What the server quotes back of the statement or of a value never shows.
            std::string utf8 = ServerMessageLog::Masked(text.GetAsAnsiString(ENC_UTF_8));
            // The first line says what failed; the lines after it may carry the rows' values (a
            // server's DETAIL, its CONTEXT), which an error line of the log never holds.
            std::string::size_type const lineEnd = utf8.find('\n');
            // For example "duplicate key\nDETAIL: ..." is cut to "duplicate key", while text of a
            // single line is kept whole.
            if (std::string::npos != lineEnd)
            {
                utf8.erase(lineEnd);
            }
            // The text goes in as an argument of "%s" and not as the format, since a message may
            // hold percent signs that would otherwise be read as directives.
            LogLineVarArgs(LOG_ERROR, in_namespaceName, in_className, in_functionName, "%s", utf8.c_str());
        }

        void DAZLogger::LogFunctionEntrance(char const* in_namespaceName, char const* in_className,
                                            char const* in_functionName)
        {
            if (!IsLogged(LOG_TRACE, in_namespaceName))
            {
                return;
            }
            LogLineVarArgs(LOG_TRACE, in_namespaceName, in_className, in_functionName, "+++++ enter +++++");
        }

        // Bridges plain arguments to the va_list that LogLine takes. The level is not tested here,
        // so a new caller must ask IsLogged first.
        void DAZLogger::LogLineVarArgs(LogLevel in_level, char const* in_namespaceName, char const* in_className,
                                       char const* in_functionName, char const* in_format, ...)
        {
            va_list arguments;
            va_start(arguments, in_format);
            LogLine(in_level, in_namespaceName, in_className, in_functionName, in_format, arguments);
            va_end(arguments);
        }

        char const* DAZLogger::ConvertLogLevelToCString(LogLevel in_level)
        {
            // An enum variable can hold a number that names no level, so the range is tested
            // before the number is used as an array index.
            int const level = static_cast<int>(in_level);
            if (level < LOG_MIN || level > LOG_MAX)
            {
                return "UNKWN";
            }
            return LEVEL_WORDS[level];
        }

        // Reads a level name or digit, with or without a "LOG_" prefix and in any letter case:
        // "log_debug" loses its prefix, matches "Debug" and gives LOG_DEBUG. The result tells
        // whether the text was understood. Empty text counts as understood and means LOG_OFF; when
        // the result is false, out_level is LOG_OFF as well.
        bool DAZLogger::ParseLogLevel(std::string const& in_text, LogLevel& out_level)
        {
            out_level = LOG_OFF;
            std::string rest = in_text;
            // Five characters are the least that leave something after the prefix; a bare "LOG_"
            // is kept whole and matches no name.
            if (in_text.size() >= 5 && 0 == strncasecmp(in_text.c_str(), "LOG_", 4))
            {
                rest = in_text.substr(4);
            }
            for (LevelName const& entry : LEVEL_NAMES)
            {
                if (EqualsIgnoringCase(rest, entry.name))
                {
                    out_level = entry.level;
                    return true;
                }
            }
            if (in_text.empty())
            {
                return true;
            }
            try
            {
                // Reached only by text the table does not hold. The whole text is converted, not
                // the part after the prefix.
                int const value = NumberConverter::ConvertStringToInt32(in_text, true);
                // Only 0 to 6 name levels: another number is as unknown as a mistyped word.
                if ((value > LOG_MAX) || (value < LOG_MIN))
                {
                    return false;
                }
                out_level = static_cast<LogLevel>(value);
                return true;
            }
            catch (...)
            {
                // Not a number: logging stays off.
                return false;
            }
        }

        // The result of ParseLogLevel can be dropped because a failure leaves LOG_OFF: "verbose"
        // and "Off" give the same level here. A caller that must tell them apart needs
        // ParseLogLevel.
        LogLevel DAZLogger::ConvertStringToLogLevel(std::string const& in_text)
        {
            LogLevel level = LOG_OFF;
            ParseLogLevel(in_text, level);
            return level;
        }

        LogLevel DAZLogger::ConvertStringToLogLevel(kadro_wstring const& in_text)
        {
            return ConvertStringToLogLevel(in_text.GetAsAnsiString(ENC_UTF_8));
        }
    }
}
