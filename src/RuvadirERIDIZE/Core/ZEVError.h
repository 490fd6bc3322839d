#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVERROR_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVERROR_H

#include "ProtocolClient/PQClient.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// One error of the server or of the connection, and the SQLSTATE and text the driver's
        /// exceptions carry for it. A short-lived value; it keeps no reference to the connection.
        class ZEVError
        {
        public:
            /// The connection's last error text, SQLSTATE and status.
            ZEVError(pg_conn const* in_conn, bool in_keepState);
            ZEVError(Support::kadro_wstring const& in_message, std::string const& in_sqlState, ConnStatusType in_status,
                     std::string const& in_auxiliary, bool in_keepState);
            ~ZEVError();

            /// A five-character state, unless the connection is bad and the state is not kept
            /// ("08S01"); without a usable state "08S01" for a bad connection, else "HY000".
            std::string GetSqlState() const;

            /// "[SQLState <state>] <message>".
            Support::kadro_wstring GetDetailedErrorMessage() const;

            /// The message key to raise this error with: in_key for what the server or the
            /// connection reported, the time-out's own key when one of the driver's timers ended the
            /// wait (the server reported nothing then), "ZEVNotSent" when the protocol client refused
            /// a command too long for the server before sending it (54000).
            char const* MessageKey(char const* in_key) const;

            /// Raises the error as the driver's exception under in_key (or its timer's key), with its
            /// SQLSTATE and detailed text, then in_more as the message's further parameters. A
            /// refused sign-in (class 28) is 28000, as ODBC names it, when in_signIn; the server's
            /// own code stays in the text.
            [[noreturn]] void Raise(char const* in_key, bool in_signIn = false,
                                    std::vector<Support::kadro_wstring> const& in_more = {}) const;

            /// Whether the error text holds in_part (UTF-8).
            bool Says(char const* in_part) const;

        private:
            Support::kadro_wstring m_message;
            std::string m_sqlState;
            ConnStatusType m_status;
            std::string m_auxiliary;
            bool m_keepState;
            /// The driver's own limit behind the error, which names its message key: the message
            /// length is the server's limit, checked before sending.
            enum class OwnLimit
            {
                NONE,
                QUERY_TIMEOUT,
                CONNECTION_TIMEOUT,
                MESSAGE_LENGTH
            };
            OwnLimit m_ownLimit = OwnLimit::NONE;
        };
    }
}

#endif
