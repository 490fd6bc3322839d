#include "Statement/States/StatementTextLog.h"

#include "Support/ILogger.h"
#include "Tools/KadroTrace.h"

#include <cctype>

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            char const* const s_secretWords[] = {"PASSWORD", "CREDENTIALS", "ACCESS_KEY", "SECRET", "TOKEN"};

            bool IsWordChar(char in_c)
            {
                unsigned char c = static_cast<unsigned char>(in_c);
                return std::isalnum(c) || '_' == in_c || c >= 0x80;
            }

            std::string Upper(std::string const& in_text)
            {
                std::string result(in_text);
                for (char& c : result)
                {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                return result;
            }

            // The keyword appears bounded by the word's ends or underscores.
            bool IsSecretWord(std::string const& in_word)
            {
                std::string word = Upper(in_word);
                for (char const* secret : s_secretWords)
                {
                    std::string key(secret);
                    for (size_t at = word.find(key); std::string::npos != at; at = word.find(key, at + 1))
                    {
                        size_t end = at + key.size();
                        bool startOk = 0 == at || '_' == word[at - 1];
                        bool endOk = end == word.size() || '_' == word[end];
                        if (startOk && endOk)
                        {
                            return true;
                        }
                    }
                }
                return false;
            }

            // The end of a single-quoted literal starting at in_start (the quote); the text's end when open.
            size_t EndOfQuoted(std::string const& in_text, size_t in_start, bool in_backslashEscapes)
            {
                size_t i = in_start + 1;
                while (i < in_text.size())
                {
                    if (in_backslashEscapes && '\\' == in_text[i])
                    {
                        i += 2;
                        continue;
                    }
                    if ('\'' == in_text[i])
                    {
                        if (i + 1 < in_text.size() && '\'' == in_text[i + 1])
                        {
                            i += 2;
                            continue;
                        }
                        return i + 1;
                    }
                    ++i;
                }
                return in_text.size();
            }

            // A dollar tag ($$ or $name$) at in_start, or an empty string.
            std::string DollarTag(std::string const& in_text, size_t in_start)
            {
                if ('$' != in_text[in_start])
                {
                    return std::string();
                }
                size_t i = in_start + 1;
                while (i < in_text.size() &&
                       (std::isalnum(static_cast<unsigned char>(in_text[i])) || '_' == in_text[i]))
                {
                    ++i;
                }
                if (i < in_text.size() && '$' == in_text[i])
                {
                    return in_text.substr(in_start, i - in_start + 1);
                }
                return std::string();
            }

            // The end of the literal at in_start, or in_start when none starts there.
            size_t EndOfLiteral(std::string const& in_text, size_t in_start)
            {
                if (in_start >= in_text.size())
                {
                    return in_start;
                }
                char c = in_text[in_start];
                if ('\'' == c)
                {
                    return EndOfQuoted(in_text, in_start, false);
                }
                if (('E' == c || 'e' == c) && in_start + 1 < in_text.size() && '\'' == in_text[in_start + 1])
                {
                    return EndOfQuoted(in_text, in_start + 1, true);
                }
                std::string tag = DollarTag(in_text, in_start);
                if (!tag.empty())
                {
                    size_t close = in_text.find(tag, in_start + tag.size());
                    return std::string::npos == close ? in_text.size() : close + tag.size();
                }
                return in_start;
            }
        }

        std::string StatementTextLog::MaskSecrets(std::string const& in_text)
        {
            std::string out;
            out.reserve(in_text.size());
            size_t i = 0;
            bool maskNext = false;
            while (i < in_text.size())
            {
                char c = in_text[i];
                size_t literalEnd = EndOfLiteral(in_text, i);
                if (literalEnd > i && !(IsWordChar(c) && i > 0 && IsWordChar(in_text[i - 1])))
                {
                    if (maskNext)
                    {
                        out += "'***'";
                    }
                    else
                    {
                        out.append(in_text, i, literalEnd - i);
                    }
                    maskNext = false;
                    i = literalEnd;
                    continue;
                }
                if (IsWordChar(c))
                {
                    size_t start = i;
                    while (i < in_text.size() && IsWordChar(in_text[i]))
                    {
                        ++i;
                    }
                    std::string word = in_text.substr(start, i - start);
                    out += word;
                    maskNext = IsSecretWord(word);
                    continue;
                }
                if ('"' == c)
                {
                    // A quoted identifier is neither a keyword nor a literal.
                    size_t close = in_text.find('"', i + 1);
                    size_t end = std::string::npos == close ? in_text.size() : close + 1;
                    out.append(in_text, i, end - i);
                    maskNext = false;
                    i = end;
                    continue;
                }
                // Blanks and one '=' keep a keyword waiting for its literal.
                if (!(std::isspace(static_cast<unsigned char>(c)) || '=' == c))
                {
                    maskNext = false;
                }
                out += c;
                ++i;
            }
            return out;
        }

        bool StatementTextLog::IsShown(Support::ILogger* in_log)
        {
            return (0 != kadro_trace_mode) || ((nullptr != in_log) && (in_log->GetLogLevel() >= Support::LOG_DEBUG));
        }

        void StatementTextLog::LogPreparedText(Support::ILogger* in_log, std::string const& in_text,
                                               char const* in_className, char const* in_functionName)
        {
            bool const toLog = nullptr != in_log && in_log->GetLogLevel() >= Support::LOG_DEBUG;
            bool const toTrace = 0 != kadro_trace_mode;
            if (!toLog && !toTrace)
            {
                return;
            }
            std::string masked = MaskSecrets(in_text);
            KD_TRACE(5, "Preparing query: %s", masked.c_str());
            if (toLog)
            {
                in_log->LogDebug("Kadro::ODBC", in_className, in_functionName, "Preparing query: %s", masked.c_str());
            }
        }
    }
}
