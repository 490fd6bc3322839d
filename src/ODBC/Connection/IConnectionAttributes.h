#ifndef KADRO_ODBC_CONNECTION_ICONNECTIONATTRIBUTES_H
#define KADRO_ODBC_CONNECTION_ICONNECTIONATTRIBUTES_H

#include "Attributes/Attributes.h"

namespace Kadro
{
    namespace ODBC
    {
        class Connection;
        class EnvironmentAttributes;

        /// What a connection needs of its attribute store besides the application's Get and Set:
        /// the stored value of an attribute.
        class IConnectionAttributes : public Attributes
        {
        public:
            using Attributes::Attributes;
            using Attributes::GetAttribute;

            /// The value of the attribute, not copied; null when it has none.
            virtual Support::AttributeData const* GetAttribute(int in_attribute) = 0;
        };

        /// Builds the attribute store of a new connection, chained to its environment's store.
        typedef IConnectionAttributes* (*ConnectionAttributesFactory)(Connection& in_connection,
                                                                      EnvironmentAttributes& in_environmentAttributes);
    }
}

#endif
