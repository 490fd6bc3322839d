/*
 * Checks that a factory of conversion objects builds the right types, that a derived factory can
 * substitute its own, and that process-wide singletons built from a factory reach the code using
 * them. Process encodings are set before the base factory's creators run, and the metadata
 * factories they return must report those encodings. A derived factory is then checked twice:
 * called directly, with a connection associated, and as the source of the singletons. The
 * singleton test follows the installed objects through a data pool and a metadata factory, so it
 * depends on the scoped singletons living for the whole test.
 */
#include "Support/UtilityFactory.h"

#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataPool.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <memory>
#include <typeinfo>

using namespace Kadro::Support;
using TdwTest::DynamicType;

namespace
{
    // Adds no behaviour: its distinct type is what the typeid checks look for to prove that the
    // override ran.
    class DriverConverterFactory : public SqlConverterFactory
    {
    };

    // A driver's factory replaces two creators and reads the connection it serves.
    class DriverUtilityFactory : public UtilityFactory
    {
    public:
        AutoPtr<SqlConverterFactory> CreateSqlConverterFactory() override
        {
            return AutoPtr<SqlConverterFactory>(new DriverConverterFactory());
        }
        Kadro::DAZ::IConnection* Served() const { return GetAssociatedConnection(); }
    };
}

TEST(UtilityFactory, CreatesTheSixConversionObjects)
{
    TdwTest::ScopedProcessEncodings encodings;
    // Three different encodings, so a factory that mixed up the char, wide char and application
    // settings would fail the getter checks below.
    kadro_wstring::s_databaseCharEncoding = ENC_UTF_16BE;
    kadro_wstring::s_databaseWCharEncoding = ENC_UTF_32LE;
    kadro_wstring::s_appCharEncoding = ENC_UTF_16LE;
    UtilityFactory factory;

    AutoPtr<SqlConverterFactory> converters = factory.CreateSqlConverterFactory();
    AutoPtr<SqlDataFactory> data = factory.CreateSqlDataFactory();
    AutoPtr<SqlDataTypeUtilities> sqlUtilities = factory.CreateSqlDataTypeUtilities();
    AutoPtr<SqlTypeMetadataFactory> sqlMetadata = factory.CreateSqlTypeMetadataFactory();
    AutoPtr<SqlCDataTypeUtilities> cUtilities = factory.CreateSqlCDataTypeUtilities();
    AutoPtr<SqlCTypeMetadataFactory> cMetadata = factory.CreateSqlCTypeMetadataFactory();

    // typeid compares the exact dynamic type, so an object of a derived class would fail here as
    // well.
    EXPECT_EQ(typeid(SqlConverterFactory), DynamicType(converters));
    EXPECT_EQ(typeid(SqlDataFactory), DynamicType(data));
    EXPECT_EQ(39u, sqlUtilities->GetSqlTypeMap().size());
    EXPECT_EQ(ENC_UTF_16BE, sqlMetadata->GetDatabaseCharEncoding());
    EXPECT_EQ(ENC_UTF_32LE, sqlMetadata->GetDatabaseWCharEncoding());
    // The metadata factories arrive with no utilities object attached, so a caller of this getter
    // has to expect null.
    EXPECT_EQ(nullptr, sqlMetadata->GetSqlDataTypeUtilities());
    EXPECT_EQ(typeid(SqlCDataTypeUtilities), DynamicType(cUtilities));
    EXPECT_EQ(ENC_UTF_16LE, cMetadata->GetCCharEncoding());
    EXPECT_EQ(nullptr, cMetadata->GetSqlCDataTypeUtilities());

    // Each call makes a new object.
    AutoPtr<SqlDataFactory> another = factory.CreateSqlDataFactory();
    // Both objects are still alive here, so different addresses prove two separate objects.
    EXPECT_NE(data.Get(), another.Get());
}

TEST(UtilityFactory, DriverFactoryReplacesCreatorsAndKnowsItsConnection)
{
    DriverUtilityFactory factory;
    // Before a connection is associated, the factory reports null.
    EXPECT_EQ(nullptr, factory.Served());
    // The connection type belongs to the data store interface: the factory only keeps its address.
    alignas(16) unsigned char storage[16];
    Kadro::DAZ::IConnection* connection = reinterpret_cast<Kadro::DAZ::IConnection*>(storage);
    factory.AssociateConnection(*connection);
    EXPECT_EQ(connection, factory.Served());
    EXPECT_EQ(typeid(DriverConverterFactory), DynamicType(factory.CreateSqlConverterFactory()));
    // A creator that is not overridden still yields the base type.
    EXPECT_EQ(typeid(SqlDataFactory), DynamicType(factory.CreateSqlDataFactory()));
}

// Start-up installs what the factory makes; the process objects then serve every default path.
TEST(UtilityFactory, InstalledObjectsServeTheProcessPaths)
{
    DriverUtilityFactory factory;
    // Declared after the factory and so destroyed before it: the factory outlives the singletons
    // built from it.
    TdwTest::ScopedTypeSingletons singletons(factory);
    EXPECT_EQ(typeid(DriverConverterFactory), DynamicType(SingletonWrapperT<SqlConverterFactory>::GetInstance()));
    SqlCDataPool pool;
    AutoPtr<SqlCData> data = pool.Get(SQL_C_NUMERIC);
    // 19 is the size of the ODBC numeric structure: one byte each for precision, scale and sign,
    // then 16 bytes of value.
    EXPECT_EQ(19u, data->GetMetadata()->GetFixedOctetLength());
    pool.Release(data);
    // The factory hands back a raw pointer that this test owns; it is freed before the singletons
    // go, since locals are destroyed in reverse order.
    std::unique_ptr<SqlTypeMetadata> md(
        SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(SQL_GUID, false,
                                                                                           TDW_BUFFER_OWNED));
    EXPECT_EQ(TDW_SQL_GUID, md->GetTDWType());
}
