#include "Support/ServerMessageLog.h"

#include <cstring>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace ServerMessageLog
        {
            namespace
            {
                /// A part of the first line that quotes the statement or a value: from the end of
                /// m_lead to the start of the last m_until of the line (the value may hold the words
                /// that end it), or to the end of the line without m_until.
                struct QuotedForm
                {
                    char const* m_lead;
                    char const* m_until;
                };

                // The forms, each naming its quoted part by the words around it.
                QuotedForm const s_quotedForms[] = {
                    // syntax error at or near "...", unterminated quoted string at or near "'...".
                    {"at or near \"", "\""},
                    // invalid input syntax for type integer: "...", invalid input value for enum e:
                    // "...", malformed array literal: "...", date/time field value out of range: "...".
                    {": \"", "\""},
                    // value "..." is out of range for type integer.
                    {"value \"", "\" is out of range"},
                    // invalid value "..." for "YYYY".
                    {"invalid value \"", "\" for \""},
                    // time zone "..." not recognized.
                    {"time zone \"", "\" not recognized"},
                    // invalid byte sequence for encoding "UTF8": 0x...
                    {"\": 0x", nullptr},
                };

                /// A line whose label begins what the server adds after its primary message; the
                /// rest of the text after it is shown as *** (LINE: its excerpt's line only).
                char const* const s_labels[] = {"LINE ", "DETAIL:", "HINT:", "QUERY:", "CONTEXT:"};

                bool StartsWith(std::string const& in_text, std::size_t in_at, char const* in_prefix)
                {
                    return 0 == in_text.compare(in_at, std::strlen(in_prefix), in_prefix);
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

                /// A form's lead-in and closing text as a message shows them: as the server wrote them,
                /// and with each quote escaped (\"), as an exception's description quotes its text.
                struct Spelling
                {
                    std::string m_lead;
                    std::string m_until;
                    bool m_toEnd;
                };

                std::string EscapedQuotes(char const* in_text)
                {
                    std::string escaped;
                    for (char const* c = in_text; 0 != *c; ++c)
                    {
                        escaped += ('"' == *c) ? std::string("\\\"") : std::string(1, *c);
                    }
                    return escaped;
                }

                std::vector<Spelling> const& Spellings()
                {
                    static std::vector<Spelling> const spellings = []
                    {
                        std::vector<Spelling> all;
                        for (QuotedForm const& form : s_quotedForms)
                        {
                            char const* const until = (nullptr == form.m_until) ? "" : form.m_until;
                            all.push_back(Spelling{form.m_lead, until, nullptr == form.m_until});
                            all.push_back(
                                Spelling{EscapedQuotes(form.m_lead), EscapedQuotes(until), nullptr == form.m_until});
                        }
                        return all;
                    }();
                    return spellings;
                }

                /// The first line with every quoted form masked.
                std::string MaskFirst(std::string const& in_first)
                {
                    std::string shown;
                    std::size_t done = 0;
                    while (done < in_first.size())
                    {
                        // The spelling whose lead-in comes first (the longer of two at one place).
                        std::size_t bestLead = std::string::npos;
                        Spelling const* best = nullptr;
                        for (Spelling const& spelling : Spellings())
                        {
                            std::size_t const lead = in_first.find(spelling.m_lead, done);
                            if ((lead < bestLead) || ((lead == bestLead) && (nullptr != best) &&
                                                      (spelling.m_lead.size() > best->m_lead.size())))
                            {
                                bestLead = lead;
                                best = &spelling;
                            }
                        }
                        if ((nullptr == best) || (std::string::npos == bestLead))
                        {
                            break;
                        }
                        std::size_t const start = bestLead + best->m_lead.size();
                        std::size_t end = in_first.size();
                        if (!best->m_toEnd)
                        {
                            std::size_t const until = in_first.rfind(best->m_until);
                            end = ((std::string::npos == until) || (until < start)) ? in_first.size() : until;
                        }
                        shown.append(in_first, done, start - done);
                        shown += "***";
                        done = end;
                    }
                    shown.append(in_first, done, std::string::npos);
                    return shown;
                }
            }

            std::string Masked(std::string const& in_text)
            {
                // The first line ends where the first labelled line begins: a value may hold line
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
                std::string shown = MaskFirst(in_text.substr(0, firstEnd));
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
        }
    }
}
