/*
 * Answers what the catalog tasks ask about a statement by going to its connection, attributes,
 * data store statement and environment. Nothing is cached here, so an answer reflects the state at
 * the time of the call. A missing information value or attribute becomes a null string or 0, but a
 * missing environment throws.
 */
#include "Tasks/CatalogHandleAccess.h"

#include "Attributes/StatementAttributes.h"
#include "Connection/Connection.h"
#include "DAZ/DAZPropertyUtilities.h"
#include "DAZ/ODBCSemantics.h"
#include "Environment/Environment.h"
#include "Exceptions/ODBCInternalException.h"
#include "Statement/Statement.h"
#include "Support/AttributeData.h"

using namespace Kadro::Support;

namespace Kadro
{
    namespace ODBC
    {
        kadro_wstring StatementCatalogContext::GetInfoString(uint16_t in_infoType)
        {
            AttributeData const* value = m_statement.GetParentConnection()->GetInfo(in_infoType);
            // The type is tested before the string is fetched, and the string pointer before it is
            // dereferenced.
            if (!value || (ATTR_WSTRING != value->GetType()) || !value->GetWStringValue())
                return kadro_wstring();
            return *value->GetWStringValue();
        }

        uint32_t StatementCatalogContext::GetInfoInteger(uint16_t in_infoType)
        {
            AttributeData const* value = m_statement.GetParentConnection()->GetInfo(in_infoType);
            if (!value)
                return 0;
            switch (value->GetType())
            {
            // The getter is chosen by width alone: signed and unsigned values of one size share
            // the unsigned getter.
            case ATTR_INT16:
            case ATTR_UINT16:
                return value->GetUInt16Value();
            case ATTR_INT32:
            case ATTR_UINT32:
                return value->GetUInt32Value();
            case ATTR_INT_NATIVE:
            case ATTR_UINT_NATIVE:
                // Where the native integer has 64 bits, only the low 32 are kept.
                return static_cast<uint32_t>(value->GetUIntNativeValue());
            default:
                return 0;
            }
        }

        bool StatementCatalogContext::HasSchemaSupport()
        {
            return DAZ::DAZPropertyUtilities::HasSchemaSupport(m_statement.GetParentConnection()->GetDAZConnection());
        }

        uint64_t StatementCatalogContext::GetStatementAttribute(int32_t in_attribute)
        {
            StatementAttributes* attributes = m_statement.GetAttributes();
            // A result of 0 can mean no attributes, an absent attribute or a stored 0; the caller
            // cannot tell them apart.
            if (!attributes)
                return 0;
            AttributeData const* value = attributes->GetAttribute(in_attribute);
            return value ? value->GetUIntNativeValue() : 0;
        }

        kadro_wstring StatementCatalogContext::GetSemanticsFilterForNullCatalog(DAZ::DAZMetadataTableID in_table)
        {
            return m_statement.GetParentConnection()->GetSemantics().GetFilterForNullCatalog(
                in_table, m_statement.GetDAZStatement());
        }

        uint32_t CatalogHandleAccess<Statement>::ApplicationODBCVersion()
        {
            Environment* environment = m_statement.GetParentConnection()->GetParentEnvironment();
            // No version is assumed here, since the version decides how a NULL catalog is treated.
            if (!environment)
                throw ODBCInternalException("environment");
            return static_cast<uint32_t>(environment->GetODBCVersion());
        }
    }
}
