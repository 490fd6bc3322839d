#ifndef KADRO_ODBC_ATTRIBUTES_STATEMENTATTRIBUTESINFO_H
#define KADRO_ODBC_ATTRIBUTES_STATEMENTATTRIBUTESINFO_H

#include "Support/AttributeData.h"

#include <map>
#include <set>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        /// The 31 statement attributes the ODBC layer knows: each one's kind and class (kept by the
        /// layer, a data store statement property, a descriptor header field, a descriptor handle),
        /// whether it is read-only and whether the data store may substitute a similar value.
        /// One process-wide instance, filled when the library loads and only read afterwards.
        class StatementAttributesInfo
        {
        public:
            static StatementAttributesInfo const s_instance;

            bool IsStatementAttribute(int in_attribute) const;

            /// ODBCInternalException "UnknownAttribute" for an identifier outside the table.
            Support::AttributeType GetAttributeType(int in_attribute) const;

            /// Kept by the ODBC layer in the statement store.
            bool IsNonDAZAttribute(int in_attribute) const;
            /// A property of the data store statement.
            bool IsDAZOnlyAttribute(int in_attribute) const;
            bool IsReadOnlyAttribute(int in_attribute) const;
            bool IsDescHeaderAttribute(int in_attribute) const;
            bool IsDescHandleAttribute(int in_attribute) const;
            /// The data store may replace the application's value by a similar one.
            bool IsModifiableAttribute(int in_attribute) const;

            /// In the order new statements take their defaults.
            std::vector<int> const& GetODBCOnlyAttributes() const { return m_odbcOnlyAttributes; }
            std::vector<int> const& GetDAZOnlyAttributes() const { return m_dazOnlyAttributes; }

        private:
            StatementAttributesInfo();

            std::map<int, Support::AttributeType> m_attrTypes;
            std::vector<int> m_odbcOnlyAttributes;
            std::vector<int> m_dazOnlyAttributes;
            std::set<int> m_readOnlyAttributes;
            std::set<int> m_descHeaderAttributes;
            std::set<int> m_descHandleAttributes;
            std::set<int> m_modifiableAttributes;
        };
    }
}

#endif
