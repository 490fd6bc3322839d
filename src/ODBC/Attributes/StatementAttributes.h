#ifndef KADRO_ODBC_ATTRIBUTES_STATEMENTATTRIBUTES_H
#define KADRO_ODBC_ATTRIBUTES_STATEMENTATTRIBUTES_H

#include "Attributes/Attributes.h"
#include "Attributes/IStatementContext.h"

#include <atomic>

namespace Kadro
{
    namespace ODBC
    {
        class ConnectionAttributes;

        /// The attributes of a statement handle (SQLSetStmtAttr, SQLGetStmtAttr). Each attribute
        /// lives in one place: this store, the data store statement, a header field of a current
        /// descriptor, or the current descriptor itself. A new statement takes its defaults from
        /// the connection's store and follows later SQLSetConnectAttr calls there as a listener.
        ///
        /// When the data store substitutes a similar value (01S02), the substituted value stays in
        /// force until the application sets the attribute again; closing a cursor does not bring
        /// the earlier value back.
        class StatementAttributes : public Attributes
        {
        public:
            explicit StatementAttributes(IStatementContext& in_statement);
            ~StatementAttributes() override;

            /// Leaves the connection store's listeners, waiting for a walk under way; done first
            /// as the statement is freed, before anything a set would reach is torn down.
            void LeaveConnection();

            void GetAttribute(int in_attribute, void* out_value, int in_bufferLength, int* out_stringLength) override;

            /// The current value, not copied.
            Support::AttributeData const* GetAttribute(int in_attribute);

            /// SQL_ATTR_CURSOR_TYPE as stored, read without the store's lock or a lookup: every
            /// cursor asks for it. The copy is written with the stored value.
            uint64_t GetCursorType() const noexcept { return m_cursorType.load(std::memory_order_relaxed); }

            void SetAttribute(int in_attribute, void* in_value, int in_length) override;

            /// A connection-level change of a statement attribute.
            void AttributeChanged(int in_attribute, void* in_value, int in_length) override;

            /// Called when the statement's cursor closes. Substituted values stay in force (see the
            /// class comment), so nothing changes.
            void RevertToSavedSettings() {}

            bool IsCustomAttribute(int in_attribute);
            Support::AttributeType GetCustomAttributeType(int in_attribute);

            /// Whether the ODBC layer accepts the value (read as an unsigned native number).
            static bool IsValueSupported(int in_attribute, Support::AttributeData const* in_value);

            /// What setting a value of an attribute the ODBC layer keeps does, as ODBC says: an
            /// accepted value is stored; another cursor type or concurrency that ODBC defines is
            /// replaced by the supported one (the stored value stays, 01S02); a value ODBC defines
            /// for an optional feature the driver lacks is HYC00; anything else is HY024.
            enum class ValueOutcome
            {
                STORE,
                SUBSTITUTE,
                NOT_IMPLEMENTED,
                INVALID
            };
            static ValueOutcome JudgeValue(int in_attribute, Support::AttributeData const* in_value);

            /// Throws or posts what JudgeValue says; true when the value is to be stored.
            static bool ApplyJudgement(int in_attribute, Support::AttributeData const* in_value,
                                       Support::IWarningListener* in_warningListener);

            /// A new unsigned native value with the ODBC default; ODBCInternalException
            /// "ObtainDefaultStmtAttrValueFailed" for an attribute without one.
            static Support::AttributeData* GetNewODBCSpecDefaultValue(int in_attribute);

        private:
            void SetODBCAttrDefaults();
            void SetDAZStmtPropDefaults();

            Support::AttributeData const* GetAttributeData(int in_attribute);
            /// Keeps a value of the ODBC layer's own (the cursor type's copy with it).
            void Store(int in_attribute, Support::AttributeData* in_value);
            void SetDescHeaderAttr(int in_attribute, void* in_value);
            void GetDescHeaderAttr(int in_attribute, void* out_value, int* out_stringLength);
            void SetDescHandleAttr(int in_attribute, void* in_handle);
            void GetDescHandleAttr(int in_attribute, void* out_value);

            IStatementContext& m_statement;
            ConnectionAttributes& m_connAttributes;
            /// Written under the store's lock; another thread's connection-level change may write it
            /// while the statement's own thread reads.
            std::atomic<uint64_t> m_cursorType{0};
        };
    }
}

#endif
