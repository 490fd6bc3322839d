#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVREPLACER_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVREPLACER_H

#include "Support/ODBCEscaper.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The warehouse's SQL for each ODBC escape clause: scalar functions, date and interval
        /// literals, conversions, outer joins and procedure calls. Numbers the parameter markers
        /// "($1)", "($2)" ... for the server and remembers whether the last call escape had the
        /// return-value form. Reset (or use a new one) before each rewriting pass; one thread at a
        /// time.
        class ZEVReplacer : public Support::ODBCEscaper::IReplacer
        {
        public:
            ZEVReplacer();
            ~ZEVReplacer() override;

            Support::kadro_wstring operator()(Support::ODBCEscaper::ESC_TYPE in_type,
                                              std::vector<Support::kadro_wstring>& io_args) override;

            bool AppendMarker(std::string& io_text) override;

            /// The markers numbered in this pass.
            uint16_t GetNumParams() const { return m_numParams; }

            /// True when the last call escape was "{? = call ...}".
            bool GetOneOutputParamOnly() const { return m_oneOutputParamOnly; }

            /// Off: markers stay "?" and are not counted.
            void SetParameterReplacer(bool in_numberMarkers) { m_numberMarkers = in_numberMarkers; }

            void Reset();

            /// "CAST(EXTRACT(<field> FROM <expr>) AS INTEGER)".
            static Support::kadro_wstring CastPart(Support::kadro_wstring const& in_expr, char const* in_field);

        private:
            /// The next marker's text, as the markers are numbered: its length.
            template <typename Unit>
            int32_t NextMarker(Unit (&out_units)[16]);

            Support::kadro_wstring ReplaceFunction(std::vector<Support::kadro_wstring>& io_args);
            static Support::kadro_wstring ReplaceInterval(Support::kadro_wstring const& in_literal);

            uint16_t m_numParams;
            bool m_oneOutputParamOnly;
            bool m_numberMarkers;
        };
    }
}

#endif
