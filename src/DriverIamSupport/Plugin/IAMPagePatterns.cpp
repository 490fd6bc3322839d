/*
 * Pulls attribute values out of HTML text by plain forward scans. InputTags cuts a page into the
 * insides of its input tags, and ValueOfKey then reads one attribute from such a piece;
 * FindQuotedAfter does a whole lookup by itself, from a lead text to a quoted value further along
 * the same line. The functions share no state, and those with an output parameter leave it
 * untouched when they return false.
 */
#include "Plugin/IAMPagePatterns.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace PagePatterns
        {
            namespace
            {
                // What "." does not match in the library's ECMAScript grammar over bytes.
                bool IsLineBreak(char in_c)
                {
                    return ('\n' == in_c) || ('\r' == in_c);
                }

                // The six characters are listed by hand, so the answer depends neither on the
                // locale nor on the sign of char, as std::isspace would.
                bool IsSpace(char in_c)
                {
                    return (' ' == in_c) || ('\t' == in_c) || ('\n' == in_c) || ('\r' == in_c) || ('\f' == in_c) ||
                           ('\v' == in_c);
                }

                /// <key>"([^"]+)" at in_at; the value when it matches.
                bool QuotedAt(std::string const& in_text, std::size_t in_at, std::string const& in_key,
                              std::size_t in_lastQuote, std::string& out_value)
                {
                    // in_at must not lie beyond the end, or compare throws; the caller's loop
                    // keeps it below the size. A key running past the end simply compares unequal.
                    if (0 != in_text.compare(in_at, in_key.size(), in_key))
                    {
                        return false;
                    }
                    std::size_t const open = in_at + in_key.size();
                    // Without a quote after the opening one nothing can match: no scan to the end.
                    if ((open >= in_text.size()) || ('"' != in_text[open]) || (in_lastQuote <= open))
                    {
                        return false;
                    }
                    std::size_t const close = in_text.find('"', open + 1);
                    // The value needs at least one character, so action="" is no match and the
                    // caller searches on. Line breaks inside the quotes are accepted.
                    if ((std::string::npos == close) || (close == open + 1))
                    {
                        return false;
                    }
                    // For the key action= and the text action="/go", open is 7 and close is 11, so
                    // three characters from 8 are taken: /go.
                    out_value = in_text.substr(open + 1, close - open - 1);
                    return true;
                }
            }

            bool FindQuotedAfter(std::string const& in_text, std::string const& in_lead, std::string const& in_key,
                                 bool in_gapNeeded, std::string& out_value)
            {
                // An empty lead would be found at every position, so it is answered with no match.
                if (in_lead.empty())
                {
                    return false;
                }
                // A later lead on a line already searched finds nothing new, so each line is
                // scanned once from its first lead.
                std::size_t scannedTo = 0;
                // Found once here and passed down. With no quote in the text this is npos, and
                // QuotedAt then already fails on its test for the opening quote.
                std::size_t const lastQuote = in_text.rfind('"');
                for (std::size_t lead = in_text.find(in_lead); std::string::npos != lead;
                     lead = in_text.find(in_lead, lead + 1))
                {
                    std::size_t at = lead + in_lead.size();
                    // The gap is one character that is no line break. After the lead "<form", the
                    // text "<formaction=" can match only without the gap.
                    if (in_gapNeeded)
                    {
                        if ((at >= in_text.size()) || IsLineBreak(in_text[at]))
                        {
                            continue;
                        }
                        ++at;
                    }
                    // In "<form <form x" followed by a line break, the first scan runs from 5 to
                    // the break at 13. The second lead would start at 11, inside that stretch, and
                    // is skipped.
                    if (at < scannedTo)
                    {
                        continue;
                    }
                    for (; at < in_text.size(); ++at)
                    {
                        // Tried before the line-break test, so a key beginning exactly at this
                        // position still counts.
                        if (QuotedAt(in_text, at, in_key, lastQuote, out_value))
                        {
                            return true;
                        }
                        if (IsLineBreak(in_text[at]))
                        {
                            break;
                        }
                    }
                    scannedTo = at;
                }
                return false;
            }

            std::vector<std::string> InputTags(std::string const& in_page)
            {
                std::vector<std::string> tags;
                std::size_t at = 0;
                while (true)
                {
                    std::size_t const start = in_page.find("<input", at);
                    if (std::string::npos == start)
                    {
                        return tags;
                    }
                    std::size_t const end = in_page.find('>', start + 6);
                    if (std::string::npos == end)
                    {
                        // With no '>' left, no later tag can be closed either, so the search ends.
                        return tags;
                    }
                    // 6 is the length of "<input". A closing slash stays in the piece: "<input
                    // a/>" gives " a/".
                    tags.push_back(in_page.substr(start + 6, end - start - 6));
                    at = end + 1;
                }
            }

            bool ValueOfKey(std::string const& in_tag, std::string const& in_key, std::string& out_value)
            {
                if (in_key.empty())
                {
                    return false;
                }
                for (std::size_t found = in_tag.find(in_key); std::string::npos != found;
                     found = in_tag.find(in_key, found + 1))
                {
                    std::size_t at = found + in_key.size();
                    while ((at < in_tag.size()) && IsSpace(in_tag[at]))
                    {
                        ++at;
                    }
                    if ((at >= in_tag.size()) || ('=' != in_tag[at]))
                    {
                        // This occurrence is not followed by '=', so the next one is tried. For
                        // the key type in type id type="text", the first hit is passed over and
                        // the second gives text.
                        continue;
                    }
                    ++at;
                    while ((at < in_tag.size()) && IsSpace(in_tag[at]))
                    {
                        ++at;
                    }
                    if ((at >= in_tag.size()) || ('"' != in_tag[at]))
                    {
                        continue;
                    }
                    std::size_t const open = at;
                    for (++at; at < in_tag.size(); ++at)
                    {
                        if ('"' == in_tag[at])
                        {
                            // An empty value is a match here: value="" returns true with an empty
                            // string, unlike FindQuotedAfter.
                            out_value = in_tag.substr(open + 1, at - open - 1);
                            return true;
                        }
                        // A line break before the closing quote rules out this occurrence, not the
                        // ones after it.
                        if (IsLineBreak(in_tag[at]))
                        {
                            break;
                        }
                    }
                }
                return false;
            }
        }
    }
}
