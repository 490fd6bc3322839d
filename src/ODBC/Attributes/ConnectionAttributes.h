#ifndef KADRO_ODBC_ATTRIBUTES_CONNECTIONATTRIBUTES_H
#define KADRO_ODBC_ATTRIBUTES_CONNECTIONATTRIBUTES_H

#include "Connection/IConnectionAttributes.h"

#include <map>
#include <set>

namespace Kadro
{
    namespace ODBC
    {
        class Connection;
        class EnvironmentAttributes;
        class IConnectionContext;

        /// The known connection attributes: their kinds, which ones the ODBC layer keeps itself and
        /// which cannot be set. One process-wide instance, filled when the library loads.
        class ConnectionAttributesInfo
        {
        public:
            static ConnectionAttributesInfo const s_instance;

            bool IsConnectionAttribute(int in_attribute) const;
            bool IsNonDAZAttribute(int in_attribute) const;
            bool IsReadOnlyAttribute(int in_attribute) const;

            /// ODBCInternalException "UnknownAttribute" for an identifier that is not a connection
            /// attribute.
            Support::AttributeType GetAttributeType(int in_attribute) const;

        private:
            ConnectionAttributesInfo();

            std::map<int, Support::AttributeType> m_attrTypes;
            std::set<int> m_nonDAZAttributes;
            std::set<int> m_readOnlyAttributes;
        };

        /// The attributes of a connection handle (SQLSetConnectAttr, SQLGetConnectAttr). The
        /// layer keeps SQL_ATTR_ASYNC_ENABLE (8 bytes), SQL_ATTR_METADATA_ID (4 bytes) and
        /// SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE itself; the other connection attributes are
        /// properties of the data store connection, which may refuse a value or substitute a
        /// similar one (01S02). A statement attribute set here is validated against what the
        /// layer supports, kept, handed to the connection's statements (the registered
        /// listeners) and serves as the default of new statements.
        class ConnectionAttributes : public IConnectionAttributes
        {
        public:
            ConnectionAttributes(IConnectionContext& in_connection, EnvironmentAttributes* in_envAttributes);

            /// The store of a new connection handle (Connection::s_attributesFactory).
            static IConnectionAttributes* Create(Connection& in_connection, EnvironmentAttributes& in_envAttributes);

            /// SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_METADATA_ID and SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE
            /// back to 0; nothing else changes.
            void SetDefaults();

            void GetAttribute(int in_attribute, void* out_value, int in_bufferLength, int* out_stringLength) override;

            /// The current value, not copied: kept by this store or by the data store connection.
            Support::AttributeData const* GetAttribute(int in_attribute) override;

            /// The value the layer keeps for the attribute, or null; never asks the data store.
            Support::AttributeData const* GetODBCAttribute(int in_attribute);

            void SetAttribute(int in_attribute, void* in_value, int in_length) override;

            void AttributeChanged(int in_attribute, void* in_value, int in_length) override;

            bool IsConnectionAttributeSet(int in_attribute);
            bool IsCustomAttribute(int in_attribute);
            Support::AttributeType GetCustomAttributeType(int in_attribute);

            /// The statement attribute's value set at the connection level, or null.
            Support::AttributeData const* GetConnectionLevelStatementAttribute(int in_attribute);

            EnvironmentAttributes* GetEnvironmentAttributes() const { return m_envAttributes; }

        private:
            Support::AttributeData const* GetAttributeData(int in_attribute);

            void SetDataStoreAttribute(int in_attribute, Support::AttributeData* in_value);
            void SetLayerAttribute(int in_attribute, Support::AttributeData* in_value);

            IConnectionContext& m_connection;
            EnvironmentAttributes* m_envAttributes;
        };
    }
}

#endif
