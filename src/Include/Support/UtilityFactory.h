#ifndef KADRO_SUPPORT_UTILITYFACTORY_H
#define KADRO_SUPPORT_UTILITYFACTORY_H

// Creates the six conversion and type objects of the support library: once at start-up for the
// process singletons, and once more for every data store connection. A driver derives it to
// supply its own converter factory and data factory.

#include "Support/AutoPtr.h"

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
    }

    namespace Support
    {
        class SqlCDataTypeUtilities;
        class SqlConverterFactory;
        class SqlCTypeMetadataFactory;
        class SqlDataFactory;
        class SqlDataTypeUtilities;
        class SqlTypeMetadataFactory;

        class UtilityFactory
        {
        public:
            UtilityFactory();
            virtual ~UtilityFactory();

            // Each returns a new object owned by the caller.
            virtual AutoPtr<SqlConverterFactory> CreateSqlConverterFactory();
            virtual AutoPtr<SqlDataFactory> CreateSqlDataFactory();
            virtual AutoPtr<SqlDataTypeUtilities> CreateSqlDataTypeUtilities();
            virtual AutoPtr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory();
            virtual AutoPtr<SqlCDataTypeUtilities> CreateSqlCDataTypeUtilities();
            virtual AutoPtr<SqlCTypeMetadataFactory> CreateSqlCTypeMetadataFactory();

            /// The connection the factory serves, for derived factories; not owned.
            void AssociateConnection(DAZ::IConnection& in_connection) { m_connection = &in_connection; }

        protected:
            /// Null until a connection is associated.
            DAZ::IConnection* GetAssociatedConnection() const { return m_connection; }

        private:
            UtilityFactory(const UtilityFactory&) = delete;
            UtilityFactory& operator=(const UtilityFactory&) = delete;

            DAZ::IConnection* m_connection;
        };
    }
}

#endif
