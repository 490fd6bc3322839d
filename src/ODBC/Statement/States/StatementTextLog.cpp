#include "Statement/States/StatementTextLog.h"

#include "Support/ILogger.h"
#include "Support/StatementLexer.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <cctype>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            char const* const s_secretWords[] = {"PASSWORD", "CREDENTIALS", "ACCESS_KEY", "SECRET", "TOKEN"};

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

            bool IsBlank(char16_t in_unit)
            {
                return (u' ' == in_unit) || ((in_unit >= u'\t') && (in_unit <= u'\r'));
            }

            // A word's ASCII letters upper-cased; any other character stays a non-underscore.
            std::string AsciiWord(char16_t const* in_text, int in_start, int in_end)
            {
                std::string word;
                for (int i = in_start; i < in_end; ++i)
                {
                    char16_t const unit = in_text[i];
                    word += (unit < 0x80) ? static_cast<char>(std::toupper(static_cast<int>(unit))) : '\x80';
                }
                return word;
            }

            using Span = std::pair<int, int>;

            // The string constants after the secret words, read with or without backslash escapes
            // in plain strings. Comments and blanks (and one '=') between the word and its constant
            // keep the word waiting; constants the server joins into one (blanks holding a line
            // break between them) are masked together.
            void SecretSpans(char16_t const* in_text, int in_length, bool in_backslashEscapes,
                             std::vector<Span>& io_spans)
            {
                using Support::StatementLexer::Kind;
                bool waiting = false;
                bool joining = false;
                int position = 0;
                while (position < in_length)
                {
                    Support::StatementLexer::Token const token =
                        Support::StatementLexer::Next(in_text, in_length, position, in_backslashEscapes);
                    position = token.m_end;
                    switch (token.m_kind)
                    {
                    case Kind::STRING:
                    case Kind::DOLLAR_QUOTED:
                        if (joining && (Kind::STRING == token.m_kind))
                        {
                            io_spans.back().second = token.m_end;
                        }
                        else if (waiting)
                        {
                            io_spans.emplace_back(token.m_start, token.m_end);
                            joining = Kind::STRING == token.m_kind;
                        }
                        else
                        {
                            joining = false;
                        }
                        waiting = false;
                        break;
                    case Kind::WORD:
                        waiting = IsSecretWord(AsciiWord(in_text, token.m_start, token.m_end));
                        joining = false;
                        break;
                    case Kind::COMMENT:
                        joining = false;
                        break;
                    case Kind::OTHER:
                    {
                        bool lineBreak = false;
                        bool blank = true;
                        for (int i = token.m_start; i < token.m_end; ++i)
                        {
                            lineBreak = lineBreak || (u'\n' == in_text[i]) || (u'\r' == in_text[i]);
                            blank = blank && (IsBlank(in_text[i]) || (waiting && (u'=' == in_text[i])));
                        }
                        waiting = waiting && blank;
                        joining = joining && blank && lineBreak;
                        break;
                    }
                    default:
                        waiting = false;
                        joining = false;
                        break;
                    }
                }
            }
        }

        std::string StatementTextLog::MaskSecrets(std::string const& in_text)
        {
            Support::kadro_wstring const text(reinterpret_cast<unsigned char const*>(in_text.data()),
                                              static_cast<int>(in_text.size()), Support::ENC_UTF_8);
            char16_t const* const buffer = text.GetConstBuffer();
            int const length = text.GetLength();
            // The server reads plain strings with backslash escapes when standard_conforming_strings
            // is off: what either reading takes for a secret constant is masked.
            std::vector<Span> spans;
            SecretSpans(buffer, length, false, spans);
            SecretSpans(buffer, length, true, spans);
            if (spans.empty())
            {
                return in_text;
            }
            return Support::StatementLexer::Hide(text, spans).GetAsAnsiString(Support::ENC_UTF_8);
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
