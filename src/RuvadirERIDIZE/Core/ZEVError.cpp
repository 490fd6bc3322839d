/*
 * Turns a failure of the protocol client into an ODBC exception. One constructor copies message,
 * state and status out of the connection and overrides the state where a limit of the driver's own
 * was hit; the other takes ready-made values. GetSqlState then settles the state to report,
 * MessageKey the message to use, and Raise joins both into the exception it throws. The connection
 * is not read again after construction, so later changes to it do not alter the error.
 */
#include "Core/ZEVError.h"

#include "Product/ZEVProductUtils.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/SQLState.h"

#include <cstring>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            kadro_wstring FromUtf8(char const* in_text)
            {
                if (nullptr == in_text)
                {
                    return kadro_wstring("");
                }
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text),
                                     static_cast<int>(std::strlen(in_text)), ENC_UTF_8);
            }

            // The protocol client ends its messages with a line break; a diagnostic does not.
            kadro_wstring MessageFromUtf8(char const* in_text)
            {
                // Only trailing breaks go, so a message of several lines keeps its inner ones. For
                // example "no route\r\n" has length 10 and is cut to 8.
                size_t length = (nullptr == in_text) ? 0 : std::strlen(in_text);
                while ((length > 0) && (('\n' == in_text[length - 1]) || ('\r' == in_text[length - 1])))
                {
                    --length;
                }
                // Length 0 covers both a null pointer and a text made only of line breaks, so a
                // null pointer never reaches the string's constructor.
                return kadro_wstring(reinterpret_cast<unsigned char const*>(0 == length ? "" : in_text),
                                     static_cast<int>(length), ENC_UTF_8);
            }

            // Building a std::string from a null pointer is undefined, so a missing state becomes
            // an empty string, which GetSqlState later replaces by its fallback.
            std::string Text(char const* in_text)
            {
                return (nullptr == in_text) ? std::string() : std::string(in_text);
            }
        }

        ZEVError::ZEVError(pg_conn const* in_conn, bool in_keepState) :
            m_message(MessageFromUtf8(PQerrorMessage(in_conn))), m_sqlState(Text(PQsqlState(in_conn))),
            m_status(PQstatus(in_conn)), m_keepState(in_keepState)
        {
            // The driver's own limits: a wait for the server that ran out ended the connection
            // (HYT01), and a statement cancelled because its query time-out passed (HYT00).
            if (0 != PQwaitTimedOut(in_conn))
            {
                // The state must be marked as kept: the connection is bad by now, and GetSqlState
                // would otherwise report 08S01 instead of HYT01.
                m_sqlState = "HYT01";
                m_keepState = true;
                m_ownLimit = OwnLimit::CONNECTION_TIMEOUT;
            }
            else if ((0 != PQcommandDeadlinePassed(in_conn)) && ("57014" == m_sqlState))
            {
                // Both conditions are needed: an error with another state that arrives after the
                // deadline keeps that state. The keep flag is left as the caller gave it, so if
                // the connection is bad as well, 08S01 may be reported, though still with the
                // time-out message.
                m_sqlState = "HYT00";
                m_ownLimit = OwnLimit::QUERY_TIMEOUT;
            }
            else if (0 != PQmessageTooLong(in_conn))
            {
                // Nothing was sent: the limit is the server's, but the refusal the driver's own.
                m_sqlState = "54000";
                m_keepState = true;
                m_ownLimit = OwnLimit::MESSAGE_LENGTH;
            }
        }

        // Takes the values as they are, without trimming the message or replacing the state; the
        // rules of GetSqlState still apply when the state is read.
        ZEVError::ZEVError(kadro_wstring const& in_message, std::string const& in_sqlState, ConnStatusType in_status,
                           std::string const& in_auxiliary, bool in_keepState) :
            m_message(in_message),
            m_sqlState(in_sqlState), m_status(in_status), m_auxiliary(in_auxiliary), m_keepState(in_keepState)
        {
        }

        ZEVError::~ZEVError() {}

        std::string ZEVError::GetSqlState() const
        {
            bool const bad = (CONNECTION_BAD == m_status);
            // A five-character state such as 42P01 is reported as it stands on a working
            // connection, but becomes 08S01 on a bad one unless it is marked as kept. A state of
            // any other length gives 08S01 or HY000, and the keep flag does not matter then.
            if (5 == m_sqlState.size())
            {
                return (m_keepState || !bad) ? m_sqlState : std::string("08S01");
            }
            return bad ? std::string("08S01") : std::string("HY000");
        }

        char const* ZEVError::MessageKey(char const* in_key) const
        {
            // A limit of the driver's own takes precedence over the key the caller asked for.
            switch (m_ownLimit)
            {
            case OwnLimit::QUERY_TIMEOUT:
                return "ZEVQueryTimeout";
            case OwnLimit::CONNECTION_TIMEOUT:
                return "ZEVConnectionTimeout";
            case OwnLimit::MESSAGE_LENGTH:
                return "ZEVNotSent";
            case OwnLimit::NONE:
                break;
            }
            return in_key;
        }

        void ZEVError::Raise(char const* in_key, bool in_signIn, std::vector<kadro_wstring> const& in_more) const
        {
            std::string state = GetSqlState();
            // During sign-in all states of class 28 are folded into one, so 28P01 is thrown as
            // 28000. The message text calls GetSqlState afresh and therefore still shows 28P01.
            if (in_signIn && (0 == state.compare(0, 2, "28")))
            {
                state = "28000";
            }
            // The detailed message is always the first parameter and the caller's extras follow
            // it, so message texts must number their placeholders in that order.
            std::vector<kadro_wstring> parameters{GetDetailedErrorMessage()};
            parameters.insert(parameters.end(), in_more.begin(), in_more.end());
            KDTHROW(ErrorException(SQLState(state.c_str()), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring(MessageKey(in_key)), parameters));
        }

        // A case-sensitive search of the message alone, without the state prefix that
        // GetDetailedErrorMessage adds. The argument must not be null.
        bool ZEVError::Says(char const* in_part) const
        {
            return std::string::npos != m_message.GetAsAnsiString(ENC_UTF_8).find(in_part);
        }

        kadro_wstring ZEVError::GetDetailedErrorMessage() const
        {
            // Shows the state after the rules of GetSqlState, not the raw one: a lost connection
            // whose state was 57P01 and not kept reads "[SQLState 08S01] " followed by the
            // message.
            return kadro_wstring("[SQLState ") + FromUtf8(GetSqlState().c_str()) + kadro_wstring("] ") + m_message;
        }
    }
}
