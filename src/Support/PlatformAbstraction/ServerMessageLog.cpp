#include "Support/ServerMessageLog.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace ServerMessageLog
        {
            namespace
            {
                /// A line whose label begins what the protocol client adds after the primary message
                /// (its own words, whatever the server's language); the rest of the text after it is
                /// shown as *** (LINE: its excerpt's line only).
                char const* const s_labels[] = {"LINE ", "DETAIL:", "HINT:", "QUERY:", "CONTEXT:"};

                /// The quotes a server's message may put around a value, in any of its languages: an
                /// opening one, and what closes it (UTF-8).
                struct QuotePair
                {
                    char const* m_open;
                    char const* m_close;
                    char const* m_otherClose;
                };

                QuotePair const s_quotes[] = {
                    {"\"", "\"", nullptr},
                    {"'", "'", nullptr},
                    {"\xC2\xAB", "\xC2\xBB", nullptr},                // « »
                    {"\xC2\xBB", "\xC2\xAB", nullptr},                // » «
                    {"\xE2\x80\x9E", "\xE2\x80\x9C", "\xE2\x80\x9D"}, // „ “ or „ ”
                    {"\xE2\x80\x9C", "\xE2\x80\x9D", nullptr},        // “ ”
                    {"\xE2\x80\x98", "\xE2\x80\x99", nullptr},        // ‘ ’
                    {"\xE3\x80\x8C", "\xE3\x80\x8D", nullptr},        // 「 」
                    {"\xE3\x80\x8E", "\xE3\x80\x8F", nullptr},        // 『 』
                };

                char const* const SQLSTATE_MARK = "[SQLState ";

                /// How an exception's description holds its message: quoted, with the message's quotes
                /// escaped (ErrorException::ToString).
                char const* const DESCRIPTION_START = "{Message=\"";
                char const* const DESCRIPTION_END = "\" ComponentID=";

                bool StartsWith(std::string const& in_text, std::size_t in_at, char const* in_prefix)
                {
                    return 0 == in_text.compare(in_at, std::strlen(in_prefix), in_prefix);
                }

                bool IsAlnum(char in_c)
                {
                    return ((in_c >= '0') && (in_c <= '9')) || ((in_c >= 'a') && (in_c <= 'z')) ||
                           ((in_c >= 'A') && (in_c <= 'Z')) || (0 != (static_cast<unsigned char>(in_c) & 0x80));
                }

                bool IsHex(char in_c)
                {
                    return ((in_c >= '0') && (in_c <= '9')) || ((in_c >= 'a') && (in_c <= 'f')) ||
                           ((in_c >= 'A') && (in_c <= 'F'));
                }

                /// The label of the line at in_at, or nullptr; for LINE only "LINE <digits>:".
                char const* LabelAt(std::string const& in_text, std::size_t in_at, std::size_t& out_after)
                {
                    for (char const* label : s_labels)
                    {
                        if (!StartsWith(in_text, in_at, label))
                        {
                            continue;
                        }
                        std::size_t after = in_at + std::strlen(label);
                        if (0 == std::strcmp(label, "LINE "))
                        {
                            std::size_t const digits = after;
                            while ((after < in_text.size()) && (in_text[after] >= '0') && (in_text[after] <= '9'))
                            {
                                ++after;
                            }
                            if ((after == digits) || (after >= in_text.size()) || (':' != in_text[after]))
                            {
                                continue;
                            }
                            ++after;
                        }
                        out_after = after;
                        return label;
                    }
                    return nullptr;
                }

                /// Only blanks and carets: the line that points into a LINE excerpt.
                bool IsCaretLine(std::string const& in_line)
                {
                    return (!in_line.empty()) && (std::string::npos == in_line.find_first_not_of(" \t^"));
                }

                using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

                std::size_t Count(std::string const& in_text, char const* in_part)
                {
                    std::size_t count = 0;
                    for (std::size_t at = in_text.find(in_part); std::string::npos != at;
                         at = in_text.find(in_part, at + std::strlen(in_part)))
                    {
                        ++count;
                    }
                    return count;
                }

                /// A value may hold any quote, so a quoted span runs from its opening quote to the last
                /// quote of the text that can close it, one never closed to the end; every quote that
                /// can open one does, inside another span or not (an apostrophe too: a value may be
                /// quoted with one), but the last of an even number of '"' or '\'' closes.
                void QuotedSpans(std::string const& in_text, Spans& io_spans)
                {
                    // Where each pair's last closing quote stands, found once.
                    std::size_t const count = sizeof(s_quotes) / sizeof(s_quotes[0]);
                    std::size_t lastClose[count];
                    for (std::size_t pair = 0; pair < count; ++pair)
                    {
                        lastClose[pair] = std::string::npos;
                        for (char const* closer : {s_quotes[pair].m_close, s_quotes[pair].m_otherClose})
                        {
                            std::size_t const last = (nullptr == closer) ? std::string::npos : in_text.rfind(closer);
                            if ((std::string::npos != last) &&
                                ((std::string::npos == lastClose[pair]) || (last > lastClose[pair])))
                            {
                                lastClose[pair] = last;
                            }
                        }
                    }
                    for (std::size_t at = 0; at < in_text.size(); ++at)
                    {
                        for (std::size_t pair = 0; pair < count; ++pair)
                        {
                            if (!StartsWith(in_text, at, s_quotes[pair].m_open))
                            {
                                continue;
                            }
                            // The last of an even number of quotes that close themselves closes.
                            if ((at == lastClose[pair]) &&
                                (0 == std::strcmp(s_quotes[pair].m_open, s_quotes[pair].m_close)) &&
                                (0 == Count(in_text, s_quotes[pair].m_open) % 2))
                            {
                                break;
                            }
                            std::size_t const start = at + std::strlen(s_quotes[pair].m_open);
                            bool const closed = (std::string::npos != lastClose[pair]) && (lastClose[pair] >= start);
                            io_spans.emplace_back(start, closed ? lastClose[pair] : in_text.size());
                            break;
                        }
                    }
                }

                /// Bytes the server shows in hex (0xff 0x53), in whatever words.
                void HexSpans(std::string const& in_text, Spans& io_spans)
                {
                    for (std::size_t at = in_text.find("0x"); std::string::npos != at; at = in_text.find("0x", at + 2))
                    {
                        if (((at > 0) && IsAlnum(in_text[at - 1])) || (at + 2 >= in_text.size()) ||
                            !IsHex(in_text[at + 2]))
                        {
                            continue;
                        }
                        std::size_t end = at + 2;
                        for (;;)
                        {
                            while ((end < in_text.size()) && IsHex(in_text[end]))
                            {
                                ++end;
                            }
                            if (!StartsWith(in_text, end, " 0x") || (end + 3 >= in_text.size()) ||
                                !IsHex(in_text[end + 3]))
                            {
                                break;
                            }
                            end += 3;
                        }
                        io_spans.emplace_back(at + 2, end);
                        at = end;
                    }
                }

                /// The primary text of a message the application raised itself (class P0, a PL/pgSQL
                /// RAISE) is its own words, which may hold anything: all of it after the severity.
                void RaisedSpans(std::string const& in_text, Spans& io_spans)
                {
                    for (std::size_t mark = in_text.find(SQLSTATE_MARK); std::string::npos != mark;
                         mark = in_text.find(SQLSTATE_MARK, mark + 1))
                    {
                        std::size_t const state = mark + std::strlen(SQLSTATE_MARK);
                        if (!StartsWith(in_text, state, "P0"))
                        {
                            continue;
                        }
                        // The first raised message is masked to the end: no other mark is read.
                        std::size_t const close = in_text.find(']', state);
                        if (std::string::npos == close)
                        {
                            return;
                        }
                        std::size_t start = close + 1;
                        // The severity, in the server's language: one word, a colon and two blanks.
                        std::size_t const word = in_text.find_first_not_of(' ', start);
                        std::size_t const colon = in_text.find(":  ", word);
                        if ((std::string::npos != word) && (std::string::npos != colon) &&
                            (in_text.find_first_of(" \n", word) == colon + 1))
                        {
                            start = colon + 3;
                        }
                        io_spans.emplace_back(start, in_text.size());
                        return;
                    }
                }

                std::string Shown(std::string const& in_text, Spans in_spans)
                {
                    std::sort(in_spans.begin(), in_spans.end());
                    std::string shown;
                    std::size_t done = 0;
                    for (std::pair<std::size_t, std::size_t> const& span : in_spans)
                    {
                        if (span.second <= done)
                        {
                            continue;
                        }
                        if (span.first >= done)
                        {
                            shown.append(in_text, done, span.first - done);
                            shown += "***";
                        }
                        done = span.second;
                    }
                    shown.append(in_text, done, std::string::npos);
                    return shown;
                }

                /// The primary text with what the rules mask shown as ***.
                std::string MaskPrimary(std::string const& in_primary)
                {
                    Spans spans;
                    QuotedSpans(in_primary, spans);
                    HexSpans(in_primary, spans);
                    RaisedSpans(in_primary, spans);
                    return Shown(in_primary, std::move(spans));
                }

                std::string MaskMessage(std::string const& in_text)
                {
                    // The primary text ends where the first labelled line begins: a value may hold line
                    // breaks of its own.
                    std::size_t firstEnd = in_text.size();
                    for (std::size_t at = in_text.find('\n'); std::string::npos != at; at = in_text.find('\n', at + 1))
                    {
                        std::size_t after = 0;
                        if (nullptr != LabelAt(in_text, at + 1, after))
                        {
                            firstEnd = at;
                            break;
                        }
                    }
                    std::string shown = MaskPrimary(in_text.substr(0, firstEnd));
                    // Every line after a label is the server's quotation, but for a caret line.
                    std::size_t position = firstEnd;
                    while (position < in_text.size())
                    {
                        // in_text[position] is the line break before a line.
                        std::size_t const lineStart = position + 1;
                        std::size_t lineEnd = in_text.find('\n', lineStart);
                        if (std::string::npos == lineEnd)
                        {
                            lineEnd = in_text.size();
                        }
                        std::string const line = in_text.substr(lineStart, lineEnd - lineStart);
                        shown += '\n';
                        std::size_t after = 0;
                        char const* const label = LabelAt(in_text, lineStart, after);
                        if (nullptr != label)
                        {
                            shown.append(in_text, lineStart, after - lineStart);
                            shown += (after < lineEnd) ? "  ***" : "";
                        }
                        else if (IsCaretLine(line))
                        {
                            shown += line;
                        }
                        else if (!line.empty())
                        {
                            shown += "***";
                        }
                        position = lineEnd;
                    }
                    return shown;
                }

                std::string Replaced(std::string const& in_text, char const* in_from, char const* in_to)
                {
                    std::size_t const fromLength = std::strlen(in_from);
                    std::string replaced;
                    std::size_t done = 0;
                    for (std::size_t at = in_text.find(in_from); std::string::npos != at;
                         at = in_text.find(in_from, done))
                    {
                        replaced.append(in_text, done, at - done);
                        replaced += in_to;
                        done = at + fromLength;
                    }
                    replaced.append(in_text, done, std::string::npos);
                    return replaced;
                }

                /// A description's message as a diagnostic shows it: LocalizableDiagnostic(MessageKey="<key>"
                /// ComponentID=<n>[ Params=[<parameters>]]). The key and the component are the driver's
                /// and stay; the parameters may hold the server's message and are masked as one.
                std::string MaskDiagnostic(std::string const& in_text)
                {
                    char const* const head = "LocalizableDiagnostic(MessageKey=\"";
                    char const* const component = "\" ComponentID=";
                    char const* const parameters = " Params=[";
                    if (!StartsWith(in_text, 0, head))
                    {
                        return MaskMessage(in_text);
                    }
                    std::size_t at = std::strlen(head);
                    while ((at < in_text.size()) &&
                           (('_' == in_text[at]) ||
                            (IsAlnum(in_text[at]) && (0 == (static_cast<unsigned char>(in_text[at]) & 0x80)))))
                    {
                        ++at;
                    }
                    if (!StartsWith(in_text, at, component))
                    {
                        return MaskMessage(in_text);
                    }
                    at += std::strlen(component);
                    while ((at < in_text.size()) && (in_text[at] >= '0') && (in_text[at] <= '9'))
                    {
                        ++at;
                    }
                    if (in_text.size() == at + 1)
                    {
                        return (')' == in_text[at]) ? in_text : MaskMessage(in_text);
                    }
                    std::size_t const start = at + std::strlen(parameters);
                    if (!StartsWith(in_text, at, parameters) || (in_text.size() < start + 2) ||
                        (0 != in_text.compare(in_text.size() - 2, 2, "])")))
                    {
                        return MaskMessage(in_text);
                    }
                    return in_text.substr(0, start) + MaskMessage(in_text.substr(start, in_text.size() - 2 - start)) +
                           "])";
                }

                /// Whether the text from in_at to its end is exactly the fields of a description after its
                /// message: " ComponentID=<n> RowNumber=<n> ColumnNumber=<n>[ CustomState="<state>"]
                /// DiagState=<n>}", with UNKNOWN for an unknown row or column. Nothing of the server's.
                bool AreDescriptionFields(std::string const& in_text, std::size_t in_at)
                {
                    std::size_t at = in_at;
                    auto const word = [&in_text, &at](char const* in_word)
                    {
                        if (!StartsWith(in_text, at, in_word))
                        {
                            return false;
                        }
                        at += std::strlen(in_word);
                        return true;
                    };
                    auto const number = [&in_text, &at, &word](bool in_unknown)
                    {
                        if (in_unknown && word("UNKNOWN"))
                        {
                            return true;
                        }
                        std::size_t const first = at;
                        at += ((at < in_text.size()) && ('-' == in_text[at])) ? 1 : 0;
                        while ((at < in_text.size()) && (in_text[at] >= '0') && (in_text[at] <= '9'))
                        {
                            ++at;
                        }
                        return at > first;
                    };
                    if (!(word(" ComponentID=") && number(false) && word(" RowNumber=") && number(true) &&
                          word(" ColumnNumber=") && number(true)))
                    {
                        return false;
                    }
                    if (word(" CustomState=\""))
                    {
                        std::size_t const state = at;
                        while ((at < in_text.size()) && (at < state + 5) && IsAlnum(in_text[at]) &&
                               (0 == (static_cast<unsigned char>(in_text[at]) & 0x80)))
                        {
                            ++at;
                        }
                        if ((at != state + 5) || !word("\""))
                        {
                            return false;
                        }
                    }
                    return word(" DiagState=") && number(false) && word("}") && (at == in_text.size());
                }

            }

            std::string Masked(std::string const& in_text)
            {
                // An exception's description quotes its message with the message's quotes escaped: the
                // message is masked as a message when the description's own fields end the text.
                std::size_t const start = in_text.find(DESCRIPTION_START);
                std::size_t const end = in_text.rfind(DESCRIPTION_END);
                if ((std::string::npos == start) || (std::string::npos == end) ||
                    (end < start + std::strlen(DESCRIPTION_START)) || !AreDescriptionFields(in_text, end + 1))
                {
                    return MaskMessage(in_text);
                }
                std::size_t const body = start + std::strlen(DESCRIPTION_START);
                std::string const message = Replaced(in_text.substr(body, end - body), "\\\"", "\"");
                return MaskMessage(in_text.substr(0, start)) + DESCRIPTION_START +
                       Replaced(MaskDiagnostic(message), "\"", "\\\"") + in_text.substr(end);
            }
        }
    }
}
