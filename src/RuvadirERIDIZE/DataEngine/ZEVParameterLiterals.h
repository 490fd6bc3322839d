#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERLITERALS_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVPARAMETERLITERALS_H

#include "DataEngine/ZEVParameterValue.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace RuvadirERIDIZE
    {
        /// Parameter values as SQL literals, for text that cannot carry bound values. Every quoted
        /// literal is an escape-string literal (E'...') with quotes and backslashes doubled, so it
        /// reads the same whatever the server's standard_conforming_strings.
        class ZEVConvertToLiteral
        {
        public:
            /// The literal of one value; in_position (from 1) names it in errors. A NUL byte in
            /// text raises 22021; a type with no literal form raises 07006; a literal longer than
            /// one message to the server may be raises 54000 ("ZEVParameterTooLong").
            std::string operator()(ZEVParameterValue const& in_value, uint16_t in_position) const;

            /// E'<text>' with quotes and backslashes doubled, then "::" and the type name if any.
            static std::string MakeStringLiteral(char const* in_text, std::size_t in_length, char const* in_typeName);

            /// '\x<hex>'::BYTEA: no byte of the value is ever inside an escape sequence.
            static std::string MakeByteaLiteral(char const* in_data, std::size_t in_length);

            /// The cast's type name of an ODBC SQL type, or null when it has none.
            static char const* TypeName(int16_t in_sqlType);
        };

        /// Where the parameter markers $n of the text are: outside quoted strings, quoted
        /// identifiers, comments and dollar-quoted bodies. With in_backslashEscapes (the server's
        /// standard_conforming_strings off) a backslash escapes the next character in '...' too.
        struct ZEVMarker
        {
            std::size_t m_position;
            std::size_t m_length;
            uint32_t m_number;
        };
        std::vector<ZEVMarker> ZEVFindParameterMarkers(std::string const& in_sql, bool in_backslashEscapes);

        /// Replaces each marker $k (1 <= k <= values) by the literal of value k; other markers
        /// stay. Nothing changes when a literal cannot be made. Values are never traced.
        void ZEVReplaceBindParameter(std::string& io_sql, ZEVParameterSet const& in_values, bool in_backslashEscapes,
                                     Support::ILogger* in_logger);
    }
}

#endif
