#ifndef KADRO_SUPPORT_SERVERMESSAGELOG_H
#define KADRO_SUPPORT_SERVERMESSAGELOG_H

#include <string>

namespace Kadro
{
    namespace Support
    {
        /// A text that may hold the server's error or notice message (the protocol client's words:
        /// the primary line, then the lines labelled LINE, DETAIL, HINT, QUERY and CONTEXT) as a
        /// log or trace line may show it. What the server quotes back of the statement or of a
        /// value never shows: in the first line the quoted part of each form of the table in
        /// ServerMessageLog.cpp (after "at or near", an input syntax error's value ...), and
        /// whatever follows a labelled line's label (a LINE excerpt, a key's value in DETAIL, a
        /// function's statement in CONTEXT), each shown as ***. The caret line under a LINE
        /// excerpt stays. The diagnostic the application reads keeps the server's whole message.
        namespace ServerMessageLog
        {
            std::string Masked(std::string const& in_text);
        }
    }
}

#endif
