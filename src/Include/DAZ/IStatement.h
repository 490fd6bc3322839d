#ifndef KADRO_DAZ_ISTATEMENT_H
#define KADRO_DAZ_ISTATEMENT_H

#include "DAZ/DAZStmtPropertyKey.h"
#include "DAZ/IWarningSource.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
    }

    namespace DAZ
    {
        class IBatchResult;
        class IConnection;
        class IDataEngine;
        class InterceptingWarningListener;

        /// The data store interface's view of one statement. The ODBC statement handle serialises
        /// the calls, except OnCancel, which may come from another thread.
        class IStatement : public IWarningSource
        {
        public:
            IStatement();
            ~IStatement() override;

            /// Empties out_properties (deleting its values) and fills it with copies of every
            /// property; the caller owns the copies.
            virtual void ClonePropertyMap(std::map<DAZStmtPropertyKey, Support::AttributeData*>& out_properties) = 0;

            /// Owned by the caller.
            virtual Support::AutoPtr<IDataEngine> CreateDataEngine() = 0;

            /// Runs the texts in order, each as a direct execution without parameters, and answers a
            /// row count or the posted errors of each; errors posted meanwhile are collected, not
            /// passed to the statement's listener. Owned by the caller.
            virtual Support::AutoPtr<IBatchResult>
            ExecuteBatch(std::vector<Support::kadro_wstring> const& in_statements);

            /// Driver-specific attributes, by ODBC attribute number.
            virtual Support::AttributeData* GetCustomProperty(int32_t in_key) = 0;
            virtual Support::AttributeType GetCustomPropertyType(int32_t in_key) = 0;

            virtual Support::ILogger* GetLog() = 0;

            /// A substitute for an unsupported value, owned by the caller, or null.
            virtual Support::AttributeData* GetNewSimilarValue(DAZStmtPropertyKey in_key,
                                                               Support::AttributeData* in_value) = 0;

            /// Not owned.
            virtual IConnection* GetParentConnection() = 0;

            /// Owned by the statement.
            virtual Support::AttributeData* GetProperty(DAZStmtPropertyKey in_key) = 0;

            virtual bool IsCustomProperty(int32_t in_key) = 0;
            virtual bool IsValueSupported(DAZStmtPropertyKey in_key, Support::AttributeData* in_value) = 0;
            virtual void NotifyCursorNameChange(Support::kadro_wstring const& in_cursorName) = 0;

            /// Takes ownership of the value, also when it throws.
            virtual void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
            virtual void SetProperty(DAZStmtPropertyKey in_key, Support::AttributeData* in_value) = 0;

            virtual void OnCancel() = 0;
            virtual void ClearCancel() = 0;

        private:
            IStatement(IStatement const&) = delete;
            IStatement& operator=(IStatement const&) = delete;

            /// Put in front of the statement's listener while a batch runs; made by the first batch.
            InterceptingWarningListener* m_interceptingListener;
        };
    }
}

#endif
