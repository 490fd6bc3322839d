// The platform, with a 2-byte wide encoding, and the process type singletons that metadata and
// converters fall back on, for every test of this program.

#include "OdbcTestSupport.h"

#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/UtilityFactory.h"

namespace
{
    class TypeSingletonsEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            using namespace Kadro::Support;
            UtilityFactory factory;
            SingletonWrapperT<SqlConverterFactory>::SetInstance(factory.CreateSqlConverterFactory());
            SingletonWrapperT<SqlDataFactory>::SetInstance(factory.CreateSqlDataFactory());
            SingletonWrapperT<SqlDataTypeUtilities>::SetInstance(factory.CreateSqlDataTypeUtilities());
            SingletonWrapperT<SqlTypeMetadataFactory>::SetInstance(factory.CreateSqlTypeMetadataFactory());
            SingletonWrapperT<SqlCDataTypeUtilities>::SetInstance(factory.CreateSqlCDataTypeUtilities());
            SingletonWrapperT<SqlCTypeMetadataFactory>::SetInstance(factory.CreateSqlCTypeMetadataFactory());
        }

        void TearDown() override
        {
            using namespace Kadro::Support;
            SingletonWrapperT<SqlCDataTypeUtilities>::DeleteInstance();
            SingletonWrapperT<SqlCTypeMetadataFactory>::DeleteInstance();
            SingletonWrapperT<SqlConverterFactory>::DeleteInstance();
            SingletonWrapperT<SqlDataFactory>::DeleteInstance();
            SingletonWrapperT<SqlDataTypeUtilities>::DeleteInstance();
            SingletonWrapperT<SqlTypeMetadataFactory>::DeleteInstance();
        }
    };

    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new OdbcTest::PlatformEnvironment);
    ::testing::Environment* const s_types = ::testing::AddGlobalTestEnvironment(new TypeSingletonsEnvironment);
}
