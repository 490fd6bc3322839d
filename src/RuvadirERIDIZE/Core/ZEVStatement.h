#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVSTATEMENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVSTATEMENT_H

#include "DAZ/DAZStatement.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The driver's statement: the data store interface's statement and its cursor name.
        class ZEVStatement : public DAZ::DAZStatement
        {
        public:
            explicit ZEVStatement(DAZ::IConnection* in_connection);
            ~ZEVStatement() override;

            /// A new data engine, which claims the connection's session for this statement.
            Support::AutoPtr<DAZ::IDataEngine> CreateDataEngine() override;

            void NotifyCursorNameChange(Support::kadro_wstring const& in_cursorName) override;
            Support::kadro_wstring& GetCursorName() { return m_cursorName; }

        private:
            void LogEntrance(char const* in_function);

            Support::kadro_wstring m_cursorName;
        };
    }
}

#endif
