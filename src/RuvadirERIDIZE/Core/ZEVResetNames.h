#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVRESETNAMES_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVRESETNAMES_H

#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The names the RESET statements a text runs give, as the server reads them: read with the
        /// statement lexer, so a RESET inside a string, a comment, a quoted name or a dollar-quoted
        /// body is none, nor a "reset" that starts no statement (a name), except in a DO block's body
        /// (a dollar quote, a '' or an E'' string with its escapes), whose text runs and is read the
        /// same way. A
        /// bare name is lower-cased, a quoted one has its doubled quotes (and a U& name its escapes,
        /// UESCAPE too) read and is lower-cased as the server compares setting names; RESET ALL
        /// gives "all". With in_backslashEscapes (standard_conforming_strings off) a backslash
        /// escapes in every '' string.
        std::vector<std::string> ZEVResetNames(std::string const& in_text, bool in_backslashEscapes);

        /// One statement of a text that resets or sets the session's parameters, read as
        /// ZEVResetNames reads a RESET.
        struct ZEVSettingStep
        {
            enum Kind
            {
                RESET,
                /// DISCARD ALL (its name "all").
                DISCARD_ALL,
                /// A SET for the session (not SET LOCAL); SET SESSION CHARACTERISTICS gives the
                /// parameters its modes set (default_transaction_isolation, _read_only).
                SET
            };
            Kind m_kind;
            /// The parameter, lower-cased ("all" for RESET ALL and DISCARD ALL).
            std::string m_name;

            bool operator==(ZEVSettingStep const& in_other) const
            {
                return (m_kind == in_other.m_kind) && (m_name == in_other.m_name);
            }
        };

        /// The RESET, DISCARD ALL and SET statements a text runs, in their order.
        std::vector<ZEVSettingStep> ZEVSettingSteps(std::string const& in_text, bool in_backslashEscapes);
    }
}

#endif
