/*
 * Makes the helper objects for SQL and C data types, their metadata and their conversion. Each
 * create method allocates a new object on every call and returns it in an AutoPtr; nothing is
 * cached or shared between calls. The methods do not depend on one another and can be called in
 * any order. The constructor sets the connection pointer to null, and none of the create methods
 * reads it.
 */
#include "Support/UtilityFactory.h"

#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

namespace Kadro
{
    namespace Support
    {
        UtilityFactory::UtilityFactory() : m_connection(nullptr) {}

        UtilityFactory::~UtilityFactory() {}

        AutoPtr<SqlConverterFactory> UtilityFactory::CreateSqlConverterFactory()
        {
            return AutoPtr<SqlConverterFactory>(new SqlConverterFactory());
        }

        AutoPtr<SqlDataFactory> UtilityFactory::CreateSqlDataFactory()
        {
            return AutoPtr<SqlDataFactory>(new SqlDataFactory());
        }

        AutoPtr<SqlDataTypeUtilities> UtilityFactory::CreateSqlDataTypeUtilities()
        {
            return AutoPtr<SqlDataTypeUtilities>(new SqlDataTypeUtilities());
        }

        AutoPtr<SqlTypeMetadataFactory> UtilityFactory::CreateSqlTypeMetadataFactory()
        {
            return AutoPtr<SqlTypeMetadataFactory>(new SqlTypeMetadataFactory());
        }

        AutoPtr<SqlCDataTypeUtilities> UtilityFactory::CreateSqlCDataTypeUtilities()
        {
            return AutoPtr<SqlCDataTypeUtilities>(new SqlCDataTypeUtilities());
        }

        AutoPtr<SqlCTypeMetadataFactory> UtilityFactory::CreateSqlCTypeMetadataFactory()
        {
            return AutoPtr<SqlCTypeMetadataFactory>(new SqlCTypeMetadataFactory());
        }
    }
}
