#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVSTATEMENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVSTATEMENT_H

#include "DAZ/DAZStatement.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The driver's statement: the data store interface's statement and its cursor name.
        /// The escape rewrite of the last text a statement prepared: it depends on the text alone,
        /// so a statement that runs the same text again (a loop of SQLExecDirect) reuses it.
        struct ZEVTextRewrite
        {
            bool m_valid = false;
            Support::kadro_wstring m_text;
            std::string m_serverText;
            uint16_t m_numParams = 0;
            bool m_returnValueForm = false;
        };

        class ZEVStatement : public DAZ::DAZStatement
        {
        public:
            explicit ZEVStatement(DAZ::IConnection* in_connection);
            ~ZEVStatement() override;

            /// A new data engine, which claims the connection's session for this statement.
            Support::AutoPtr<DAZ::IDataEngine> CreateDataEngine() override;

            void NotifyCursorNameChange(Support::kadro_wstring const& in_cursorName) override;
            Support::kadro_wstring& GetCursorName() { return m_cursorName; }

            /// Kept across the statement's data engines, which live for one execution each.
            ZEVTextRewrite& GetLastRewrite() { return m_lastRewrite; }

        private:
            void LogEntrance(char const* in_function);

            Support::kadro_wstring m_cursorName;
            ZEVTextRewrite m_lastRewrite;
        };
    }
}

#endif
