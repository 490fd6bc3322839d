/*
 * Turns the bytes of one form post into header and field maps, line by line, moving from request
 * line to headers to body to finished. Feed and Finish cut lines out of the pending bytes and give
 * them to Step, which runs ParsePostRequest for the current state and turns a LoopbackServerError
 * into a lasting rejection. Nothing resets the state, so each request needs its own parser. Fields
 * are stored as posted; FormDecode is a separate step for whoever takes a value out.
 */
#include "Http/Parser.h"

#include "Core/IAMText.h"
#include "Http/LoopbackServerError.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace
        {
            char const CLASS_NAME[] = "Parser";

            // Compares with fixed characters, so neither the locale nor a negative char value
            // affects the result.
            bool IsBlank(char in_c)
            {
                return (' ' == in_c) || ('\t' == in_c) || ('\r' == in_c) || ('\n' == in_c) || ('\v' == in_c) ||
                       ('\f' == in_c);
            }

            // Gives -1 for anything but a hexadecimal digit; FormDecode relies on that to tell an
            // escape from a plain "%".
            int HexValue(char in_c)
            {
                if ((in_c >= '0') && (in_c <= '9'))
                {
                    return in_c - '0';
                }
                if ((in_c >= 'a') && (in_c <= 'f'))
                {
                    return in_c - 'a' + 10;
                }
                if ((in_c >= 'A') && (in_c <= 'F'))
                {
                    return in_c - 'A' + 10;
                }
                return -1;
            }
        }

        // Decodes in a single pass, so decoded text is not decoded again: "%252B" gives "%2B". The
        // result is never longer than the input, which is why one reserve is enough.
        std::string FormDecode(std::string const& in_text)
        {
            std::string decoded;
            decoded.reserve(in_text.size());
            for (std::size_t i = 0; i < in_text.size(); ++i)
            {
                char const c = in_text[i];
                if ('+' == c)
                {
                    decoded += ' ';
                    continue;
                }
                if (('%' == c) && (i + 2 < in_text.size()) && (HexValue(in_text[i + 1]) >= 0) &&
                    (HexValue(in_text[i + 2]) >= 0))
                {
                    // For "%2B" this is 2 * 16 + 11 = 43, the character "+". The index then skips
                    // the two digits, and the loop steps past the last of them.
                    decoded += static_cast<char>(HexValue(in_text[i + 1]) * 16 + HexValue(in_text[i + 2]));
                    i += 2;
                    continue;
                }
                // A "%" without two hexadecimal digits stands for itself.
                decoded += c;
            }
            return decoded;
        }

        // A negative header limit becomes 0, which refuses every header line. Cast directly to the
        // unsigned type, -1 would become a huge number and lift the limit.
        Parser::Parser(std::string const& in_method, std::string const& in_path, std::string const& in_version,
                       int in_headerLimit, Support::ILogger* in_logger) :
            m_method(in_method),
            m_path(in_path), m_version(in_version),
            m_headerLimit(static_cast<std::uint64_t>(in_headerLimit < 0 ? 0 : in_headerLimit)), m_log(in_logger)
        {
        }

        int Parser::Parse(std::istream& in_stream)
        {
            KADRO_IAM_ENTRANCE(m_log, CLASS_NAME, "Parse");
            std::string text;
            char buffer[2048];
            // The last, short read sets the stream's fail state but still delivers bytes, so the
            // count is tested as well.
            while (in_stream.read(buffer, sizeof(buffer)) || (in_stream.gcount() > 0))
            {
                text.append(buffer, static_cast<std::size_t>(in_stream.gcount()));
            }
            Progress progress = Feed(text.data(), text.size());
            if (Progress::NeedMore == progress)
            {
                // The stream has ended, so a last line without a line break still has to be
                // parsed.
                progress = Finish();
            }
            if (Progress::Finished == progress)
            {
                return 0;
            }
            return m_readAnything ? 1 : 2;
        }

        // Rejection is tested first and its flag is never cleared, so further bytes cannot revive
        // a refused request.
        Parser::Progress Parser::Current() const
        {
            if (m_rejected)
            {
                return Progress::Rejected;
            }
            return IsFinished() ? Progress::Finished : Progress::NeedMore;
        }

        long long Parser::AnnouncedBodyLength() const
        {
            auto const found = m_headers.find("Content-Length");
            // Nine digits at most keep the sum below within range, 999999999 being the largest. A
            // missing, empty or longer value gives -1.
            if ((found == m_headers.end()) || found->second.empty() || (found->second.size() > 9))
            {
                return -1;
            }
            long long length = 0;
            for (char const c : found->second)
            {
                if ((c < '0') || (c > '9'))
                {
                    return -1;
                }
                // "42" is built as 0 * 10 + 4 = 4, then 4 * 10 + 2 = 42.
                length = length * 10 + (c - '0');
            }
            return length;
        }

        // One call may finish several lines or none. The loop ends when a line break or body bytes
        // are lacking, or when the request is finished or rejected; bytes left over then stay in
        // m_pending unparsed.
        Parser::Progress Parser::Feed(char const* in_data, std::size_t in_length)
        {
            if (0 != in_length)
            {
                m_readAnything = true;
            }
            m_pending.append(in_data, in_length);
            while (Progress::NeedMore == Current())
            {
                // Only the bytes not searched before are searched: a large body comes in many pieces.
                std::size_t const newline = m_pending.find('\n', m_scanned);
                // Without a line break everything pending has now been searched. With one, the
                // line is cut off below and the rest moves to the front, so the next search starts
                // at 0.
                m_scanned = (std::string::npos == newline) ? m_pending.size() : 0;
                if (State::Body == m_state)
                {
                    // The body is the rest of the line, as far as it has arrived: shorter than
                    // announced waits for more, a line of another length is refused.
                    long long const length = AnnouncedBodyLength();
                    if (length < 0)
                    {
                        // No body can match an unusable length. The empty line makes
                        // ParsePostRequest refuse the request now instead of waiting for more
                        // bytes: its size reads "0", and a value that gave -1 is never "0".
                        return Step(std::string());
                    }
                    if ((std::string::npos == newline) && (m_pending.size() < static_cast<std::size_t>(length)))
                    {
                        return Progress::NeedMore;
                    }
                    // Takes all that is pending, not just the announced count, so that surplus
                    // shows: 20 bytes where 18 were announced fail the length check in
                    // ParsePostRequest. A line break ends the body and is not counted.
                    std::size_t const end = (std::string::npos == newline) ? m_pending.size() : newline;
                    std::string const line = m_pending.substr(0, end);
                    m_pending.erase(0, (std::string::npos == newline) ? end : newline + 1);
                    m_scanned = 0;
                    return Step(line);
                }
                if (std::string::npos == newline)
                {
                    return Progress::NeedMore;
                }
                std::string const line = m_pending.substr(0, newline);
                m_pending.erase(0, newline + 1);
                Step(line);
            }
            return Current();
        }

        // A body cut short reaches the length check here and is refused. A last header line may be
        // accepted, but the result is still NeedMore, which Parse reports as 1.
        Parser::Progress Parser::Finish()
        {
            if ((Progress::NeedMore == Current()) && !m_pending.empty())
            {
                std::string const line = m_pending;
                m_pending.clear();
                m_scanned = 0;
                Step(line);
            }
            return Current();
        }

        // Keeps parse failures from reaching the caller of Feed or Finish. Only
        // LoopbackServerError is caught, so other exceptions, such as running out of memory, pass
        // through. m_state stays where the failure happened, which lets IsExpectedRequest still
        // answer for a post refused later on.
        Parser::Progress Parser::Step(std::string const& in_line)
        {
            try
            {
                ParsePostRequest(in_line);
            }
            catch (LoopbackServerError const& e)
            {
                KD_TRACE(3, "%s", e.what());
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "Parse", "%s", e.what());
                m_rejected = true;
                m_rejection = e.what();
            }
            return Current();
        }

        void Parser::ParsePostRequest(std::string const& in_line)
        {
            // Header values and the body carry cookies, codes and assertions: only the request
            // line is written out.
            if (State::RequestLine == m_state)
            {
                // A query string may carry a code (a provider that answers by redirect): the
                // method and path only.
                std::string::size_type const query = in_line.find('?');
                if (std::string::npos == query)
                {
                    KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "ParsePostRequest", "request line: %s", in_line.c_str());
                }
                else
                {
                    KADRO_IAM_LOG_DEBUG(
                        m_log, CLASS_NAME, "ParsePostRequest", "request line: %s (query of %u bytes not shown)",
                        in_line.substr(0, query).c_str(), static_cast<unsigned>(in_line.size() - query));
                }
            }
            else
            {
                KADRO_IAM_LOG_DEBUG(m_log, CLASS_NAME, "ParsePostRequest", "request line of %u bytes",
                                    static_cast<unsigned>(in_line.size()));
            }
            switch (m_state)
            {
            case State::RequestLine:
                ParseRequestLine(in_line);
                return;
            case State::Headers:
                ParseHeaderLine(in_line);
                return;
            case State::Body:
            {
                auto const type = m_headers.find("Content-Type");
                auto const length = m_headers.find("Content-Length");
                // The length is compared as text, so it must be written exactly as std::to_string
                // writes it: "007" is refused for a body of seven bytes. The type must match in
                // full, with no parameters after it.
                if ((type == m_headers.end()) || (length == m_headers.end()) ||
                    (type->second != "application/x-www-form-urlencoded") ||
                    (length->second != std::to_string(in_line.size())))
                {
                    throw LoopbackServerError("Can't start parsing body as header contains invalid information.");
                }
                ParseBodyLine(in_line);
                return;
            }
            case State::Finished:
                return;
            }
        }

        void Parser::ParseRequestLine(std::string const& in_line)
        {
            std::istringstream words(in_line);
            std::vector<std::string> parts;
            std::string word;
            // Extraction splits at white space, so the "\r" left at the line's end disappears:
            // "POST /x HTTP/1.1\r" gives three words.
            while (words >> word)
            {
                parts.push_back(word);
            }
            if ((3 != parts.size()) || (parts[0] != m_method) || (parts[1] != m_path) || (parts[2] != m_version))
            {
                throw LoopbackServerError("Request line contains wrong information.");
            }
            m_state = State::Headers;
        }

        void Parser::ParseHeaderLine(std::string const& in_line)
        {
            // Feed cuts at "\n" only, so the blank line that ends the headers arrives as a lone
            // "\r". A wholly empty line has no colon and is refused further down.
            if ("\r" == in_line)
            {
                // Checked before any of the body is awaited, so an oversized post is refused on
                // its announcement: 1048576 passes, 1048577 does not. An unusable length (-1)
                // passes here and is refused in the body state.
                if (AnnouncedBodyLength() > static_cast<long long>(PARSER_MAX_BODY_BYTES))
                {
                    throw LoopbackServerError("The post is larger than " + std::to_string(PARSER_MAX_BODY_BYTES) +
                                              " bytes.");
                }
                m_state = State::Body;
                return;
            }
            std::size_t const colon = in_line.find(':');
            // Adds up over all header lines, including names and the "\r" but not the "\n".
            // Reaching the limit exactly is still accepted.
            m_headerBytes += in_line.size();
            if ((std::string::npos == colon) || (m_headerBytes > m_headerLimit))
            {
                throw LoopbackServerError("Received invalid header line.");
            }
            std::string value;
            for (std::size_t i = colon + 1; i < in_line.size(); ++i)
            {
                // Blanks are dropped everywhere in the value, which also removes the "\r":
                // "Content-Length: 42\r" is stored as "42", ready for the digit check.
                if (!IsBlank(in_line[i]))
                {
                    value += in_line[i];
                }
            }
            // When a name is repeated the first value stays, because emplace does not overwrite.
            m_headers.emplace(in_line.substr(0, colon), value);
        }

        // Splits "code=abc&state=xyz" like this: "=" at 4 and "&" at 8 give "code" with 8 - 4 - 1
        // = 3 characters, then the search goes on at 9. Fields read before a failure stay in
        // m_form, so check the progress before using them.
        void Parser::ParseBodyLine(std::string const& in_line)
        {
            std::size_t position = 0;
            for (;;)
            {
                // Reached by an empty body and by one that ends in "&".
                if (position >= in_line.size())
                {
                    throw LoopbackServerError("Received invalid body line.");
                }
                std::size_t const equals = in_line.find('=', position);
                std::size_t const ampersand = in_line.find('&', position);
                // A missing "&" is npos, the largest value, so the last field passes. In "a&b=1"
                // the "=" at 3 lies beyond the "&" at 1, so "a" has no value and the body is
                // refused.
                if ((std::string::npos == equals) || (equals > ampersand))
                {
                    throw LoopbackServerError("Received invalid body line.");
                }
                std::string const name = in_line.substr(position, equals - position);
                std::size_t const end = (std::string::npos == ampersand) ? in_line.size() : ampersand;
                // Only the first "=" separates, so "a=b=c" stores "b=c". An empty value is
                // allowed, and a repeated name keeps its first value.
                m_form.emplace(name, in_line.substr(equals + 1, end - equals - 1));
                if (std::string::npos == ampersand)
                {
                    m_state = State::Finished;
                    return;
                }
                position = ampersand + 1;
            }
        }

        // Compares the state without decoding it. A missing code, a missing state and a wrong
        // state all give the same empty result.
        std::string Parser::RetrieveAuthCode(std::string const& in_expectedState) const
        {
            auto const code = m_form.find("code");
            auto const state = m_form.find("state");
            if ((code == m_form.end()) || (state == m_form.end()) || (state->second != in_expectedState))
            {
                return std::string();
            }
            return code->second;
        }

        std::string Parser::RetrieveSamlResponse() const
        {
            return Field("SAMLResponse");
        }

        // An absent field and one posted empty look the same here; HasField tells them apart.
        std::string Parser::Field(std::string const& in_name) const
        {
            auto const found = m_form.find(in_name);
            return (found == m_form.end()) ? std::string() : found->second;
        }
    }
}
