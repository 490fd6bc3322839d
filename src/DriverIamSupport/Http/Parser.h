#ifndef KADRO_DRIVERIAMSUPPORT_HTTP_PARSER_H
#define KADRO_DRIVERIAMSUPPORT_HTTP_PARSER_H

// Reads the one request the loopback sign-in server accepts: a form post to a
// fixed path. Bytes arrive in pieces (Feed) from a connection that stays open
// after the post, so the body is taken by its Content-Length, never by
// waiting for the peer to close.

#include "Support/ILogger.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// The largest body a post may announce: identity providers post SAML responses of some
        /// tens of kilobytes (one attribute per group).
        constexpr std::size_t PARSER_MAX_BODY_BYTES = 1048576;

        class Parser
        {
        public:
            enum class State
            {
                RequestLine = 0,
                Headers = 1,
                Body = 2,
                Finished = 3
            };

            enum class Progress
            {
                NeedMore,
                Finished,
                Rejected
            };

            Parser(std::string const& in_method, std::string const& in_path, std::string const& in_version,
                   int in_headerLimit, Support::ILogger* in_logger);

            /// Reads the stream to its end or to the end of the request: 0 complete and valid,
            /// 1 some bytes read but rejected or cut short, 2 nothing read.
            int Parse(std::istream& in_stream);

            /// Takes the next bytes of the connection; every complete line is parsed.
            Progress Feed(char const* in_data, std::size_t in_length);
            /// The peer closed: what is pending is the last line.
            Progress Finish();

            /// Each parses one line; a line that does not fit fails with LoopbackServerError,
            /// which Feed and Finish keep as the rejection.
            void ParsePostRequest(std::string const& in_line);
            void ParseRequestLine(std::string const& in_line);
            void ParseHeaderLine(std::string const& in_line);
            void ParseBodyLine(std::string const& in_line);

            /// The posted "code" when the posted "state" is the expected one, as posted; else empty.
            std::string RetrieveAuthCode(std::string const& in_expectedState) const;
            /// The posted "SAMLResponse" as posted (still percent-encoded); else empty.
            std::string RetrieveSamlResponse() const;
            bool IsFinished() const { return State::Finished == m_state; }
            bool IsRejected() const { return m_rejected; }
            /// Why the request was rejected (a fixed text), or empty.
            std::string const& GetRejection() const { return m_rejection; }
            /// True once the request line named the method, path and version expected: the
            /// request is the post this parser waits for, whatever follows.
            bool IsExpectedRequest() const { return State::RequestLine != m_state; }
            bool ReadAnything() const { return m_readAnything; }
            State GetState() const { return m_state; }
            /// The form field as posted, or empty.
            std::string Field(std::string const& in_name) const;
            bool HasField(std::string const& in_name) const { return m_form.count(in_name) != 0; }

        private:
            Progress Step(std::string const& in_line);
            Progress Current() const;
            /// The announced body length, or -1 when it is not plain decimal digits.
            long long AnnouncedBodyLength() const;

            std::string const m_method;
            std::string const m_path;
            std::string const m_version;
            std::uint64_t const m_headerLimit;
            Support::ILogger* m_log;
            State m_state = State::RequestLine;
            std::uint64_t m_headerBytes = 0;
            std::unordered_map<std::string, std::string> m_headers;
            std::unordered_map<std::string, std::string> m_form;
            std::string m_pending;
            /// Bytes at the start of m_pending known to hold no line break.
            std::size_t m_scanned = 0;
            std::string m_rejection;
            bool m_rejected = false;
            bool m_readAnything = false;
        };

        /// application/x-www-form-urlencoded decoding of one value: "+" is a blank, "%XY" a byte.
        std::string FormDecode(std::string const& in_text);
    }
}

#endif
