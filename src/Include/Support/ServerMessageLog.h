#ifndef KADRO_SUPPORT_SERVERMESSAGELOG_H
#define KADRO_SUPPORT_SERVERMESSAGELOG_H

#include <string>

namespace Kadro
{
    namespace Support
    {
        /// A text that may hold the server's error or notice message (the protocol client's words:
        /// the primary text, then the lines labelled LINE, DETAIL, HINT, QUERY and CONTEXT) as a
        /// log or trace line may show it. The masking is by rule, never by the server's wording, so it
        /// holds in any language the server answers in: in the primary text every quoted span
        /// ("...", '...', and the quotes of other languages such as « » and „ “) is shown as ***, from
        /// its opening quote to the last quote that can close it (a value may hold quotes itself), an
        /// unclosed one to the end; so is a run of hex bytes (0x...) and, for a message the
        /// application raised itself ([SQLState P0...], a PL/pgSQL RAISE), all of its primary text
        /// after the severity. Whatever follows a labelled line's label is ***; the caret line under
        /// a LINE excerpt stays. An exception's description ({Message="..." ...}) has its message
        /// masked by the same rule. A value the server writes unquoted in its own words cannot be
        /// told from its wording and shows. The diagnostic the application reads keeps the whole
        /// message.
        namespace ServerMessageLog
        {
            std::string Masked(std::string const& in_text);
        }
    }
}

#endif
