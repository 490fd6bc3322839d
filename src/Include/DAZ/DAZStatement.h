#ifndef KADRO_DAZ_DAZSTATEMENT_H
#define KADRO_DAZ_DAZSTATEMENT_H

#include "DAZ/IStatement.h"
#include "Support/AutoValueMap.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The base of a driver's statement: the statement properties with their defaults and
        /// limits. Takes no lock of its own.
        class DAZStatement : public IStatement
        {
        public:
            /// The connection is not owned. With in_setDefaults every property gets its default.
            DAZStatement(IConnection* in_parentConnection, bool in_setDefaults);
            ~DAZStatement() override;

            /// The connection's.
            Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
            Support::IWarningListener* GetWarningListener() override;
            void RegisterWarningListener(Support::IWarningListener* in_listener) override;

            void ClonePropertyMap(std::map<DAZStmtPropertyKey, Support::AttributeData*>& out_properties) override;

            /// No custom properties: HY092 "CustomPropNotFound" with the key.
            Support::AttributeData* GetCustomProperty(int32_t in_key) override;
            Support::AttributeType GetCustomPropertyType(int32_t in_key) override;

            /// The connection's log.
            Support::ILogger* GetLog() override;

            /// For a value outside the key's limits: a copy of the limit it crosses; null when the
            /// key has no limits, when only one value is allowed, or when the value is inside.
            Support::AttributeData* GetNewSimilarValue(DAZStmtPropertyKey in_key,
                                                       Support::AttributeData* in_value) override;

            IConnection* GetParentConnection() override;

            /// Throws "DAZStmtPropNotFound" with the key's number for a key not stored.
            Support::AttributeData* GetProperty(DAZStmtPropertyKey in_key) override;

            bool IsCustomProperty(int32_t in_key) override;

            /// Booleans accept 0 and 1; the other keys accept values inside their stored limits (a
            /// maximum of 0 is none; a maximum equal to the minimum allows that one value). A key
            /// without limits throws "DAZStmtPropLimitNotFound".
            bool IsValueSupported(DAZStmtPropertyKey in_key, Support::AttributeData* in_value) override;

            void NotifyCursorNameChange(Support::kadro_wstring const& in_cursorName) override;

            /// Deletes the value and throws "CustomPropNotFound" with the key.
            void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) override;

            /// Takes ownership; a value stored under the key before is deleted.
            void SetProperty(DAZStmtPropertyKey in_key, Support::AttributeData* in_value) override;

            void OnCancel() override;
            void ClearCancel() override;

            /// A copy of every default, replacing what is stored; a failed copy leaves no property.
            void SetDefaultPropertyValuesAndLimitations();

            void ClearPropertyValues();

        private:
            /// The stored limit as an unsigned number; false when none is stored.
            bool ReadLimit(DAZStmtPropertyKey in_key, uint64_t& out_value);
            /// Takes ownership of the value for the key, as SetProperty.
            void Store(DAZStmtPropertyKey in_key, Support::AttributeData* in_value);

            /// The keys every statement reads, several times a call, that have a slot of their own.
            static constexpr int FREQUENT_KEYS = DAZ_STMT_ROWSET_SIZE + 1;
            static bool IsFrequentKey(DAZStmtPropertyKey in_key) { return (in_key >= 0) && (in_key < FREQUENT_KEYS); }

            Support::AutoValueMap<DAZStmtPropertyKey, Support::AttributeData> m_properties;
            /// The values of m_properties under the frequent keys (null: none stored); a map lookup
            /// costs more than the rest of several calls that read them.
            Support::AttributeData* m_frequent[FREQUENT_KEYS] = {};
            Support::IWarningListener* m_warningListener;
            IConnection* m_parentConnection;
        };
    }
}

#endif
