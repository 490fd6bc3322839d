/*
 * Checks the descriptions that the C type factory builds for ODBC C type codes: their sizes,
 * encodings, precisions and validity, and what a reset puts back. Each case makes its own factory
 * and asks it for descriptions by code; some then change a description and have the factory reset
 * it. Process-wide encodings and the factory's own character encoding both feed the result, so it
 * matters when each of them is read. Unknown codes are refused, while codes that a utilities
 * object accepts go to a hook that a driver factory overrides.
 */
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

#include "Support/SupportException.h"

#include "TDWTestHelpers.h"
#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

using namespace Kadro::Support;

namespace
{
    // The encodings are process-wide statics that one of the cases overwrites, hence the scoped
    // guard held around each test.
    class SqlCTypeMetadataTest : public ::testing::Test
    {
    protected:
        TdwTest::ScopedProcessEncodings m_encodings;
        TdwTest::ScopedTypeSingletons m_singletons;
    };

    // C type utilities that support one driver C type.
    class DriverCUtilities : public SqlCDataTypeUtilities
    {
    public:
        // Accepting a code only routes it to the custom creator; it does not say how the type is
        // described.
        bool IsSupportedCustomType(int16_t in_cType) const override { return 16400 == in_cType; }
    };
}

TEST_F(SqlCTypeMetadataTest, ShortAndSignedShortDifferOnlyInTheCode)
{
    SqlCTypeMetadataFactory factory;
    AutoPtr<SqlCTypeMetadata> shortType = factory.CreateNewSqlCTypeMetadata(SQL_C_SHORT);
    AutoPtr<SqlCTypeMetadata> signedShort = factory.CreateNewSqlCTypeMetadata(SQL_C_SSHORT);
    EXPECT_EQ(SQL_C_SHORT, shortType->GetCType());
    EXPECT_EQ(SQL_C_SSHORT, signedShort->GetCType());
    for (const SqlCTypeMetadata* md : {shortType.Get(), signedShort.Get()})
    {
        EXPECT_EQ(TDW_C_SSHORT, md->GetTDWType());
        EXPECT_TRUE(md->IsFixedLength());
        EXPECT_EQ(2u, md->GetFixedOctetLength());
        EXPECT_TRUE(md->IsIntegerType());
        EXPECT_FALSE(md->RequiresPrecision());
    }
    // SQL_C_TINYINT converts as a signed byte.
    EXPECT_EQ(TDW_C_STINYINT, factory.CreateNewSqlCTypeMetadata(SQL_C_TINYINT)->GetTDWType());
}

TEST_F(SqlCTypeMetadataTest, CharacterEncodingsOfTheFactoryAndTheDriverManager)
{
    kadro_wstring::s_appCharEncoding = ENC_UTF_16BE;
    kadro_wstring::s_driverManagerEncoding = ENC_UTF_16LE;
    SqlCTypeMetadataFactory factory;
    // The factory took the application encoding when it was constructed, so this later change does
    // not reach it and narrow still gets UTF-16BE.
    kadro_wstring::s_appCharEncoding = ENC_UTF_8;
    AutoPtr<SqlCTypeMetadata> narrow = factory.CreateNewSqlCTypeMetadata(SQL_C_CHAR);
    EXPECT_EQ(ENC_UTF_16BE, narrow->GetEncoding());
    EXPECT_EQ(ENC_UTF_16LE, factory.CreateNewSqlCTypeMetadata(SQL_C_WCHAR)->GetEncoding());
    // A type without characters carries the driver-manager encoding too.
    EXPECT_EQ(ENC_UTF_16LE, factory.CreateNewSqlCTypeMetadata(SQL_C_SLONG)->GetEncoding());

    factory.SetCCharEncoding(ENC_UTF_32LE);
    EXPECT_EQ(ENC_UTF_32LE, factory.CreateNewSqlCTypeMetadata(SQL_C_CHAR)->GetEncoding());
    // A reset applies the encoding the factory has now, so the older description moves from
    // UTF-16BE to UTF-32LE.
    factory.ResetTypeDefaults(narrow.Get());
    EXPECT_EQ(ENC_UTF_32LE, narrow->GetEncoding());
    // The driver-manager encoding is read when the metadata is set up.
    kadro_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
    EXPECT_EQ(ENC_UTF_32LE, factory.CreateNewSqlCTypeMetadata(SQL_C_WCHAR)->GetEncoding());
}

TEST_F(SqlCTypeMetadataTest, ResetKeepsTheDefaultFlagsButNotTheValues)
{
    SqlCTypeMetadataFactory factory;
    AutoPtr<SqlCTypeMetadata> md = factory.CreateNewSqlCTypeMetadata(SQL_C_INTERVAL_MINUTE_TO_SECOND);
    // The ODBC interval structure holds a 4-byte type, a 2-byte sign with 2 bytes of padding, and
    // room for five 4-byte fields: 4 + 4 + 20 = 28.
    EXPECT_EQ(28u, md->GetFixedOctetLength());
    EXPECT_EQ(2u, md->GetLengthOrIntervalPrecision());
    EXPECT_EQ(6, md->GetPrecision());
    EXPECT_EQ(6, md->GetScale());
    md->SetPrecision(3);
    md->SetPrecisionOverridden();
    md->SetLengthOrIntervalPrecision(9);
    md->SetOctetLength(64);
    // Both numbers return to the type's values, 3 to 6 and 9 to 2, but the overridden mark on the
    // precision stays. IsPrecisionDefault is therefore false although the precision is 6 again:
    // the flag tells that it was overridden, not that it differs.
    factory.ResetTypeDefaults(md.Get());
    EXPECT_EQ(6, md->GetPrecision());
    EXPECT_EQ(2u, md->GetLengthOrIntervalPrecision());
    EXPECT_FALSE(md->IsPrecisionDefault());
    EXPECT_TRUE(md->IsLengthOrIntervalPrecisionDefault());
    EXPECT_TRUE(md->IsIntervalType());
    EXPECT_TRUE(md->RequiresPrecision());
}

TEST_F(SqlCTypeMetadataTest, UnknownCodesAndDriverCodes)
{
    SqlCTypeMetadataFactory factory;
    // 3 is the SQL type code SQL_DECIMAL, but no C type has that number, so it is refused like the
    // others.
    for (int16_t code : {int16_t(200), int16_t(20000), int16_t(3)})
    {
        SCOPED_TRACE(code);
        try
        {
            factory.CreateNewSqlCTypeMetadata(code);
            ADD_FAILURE() << "no exception";
        }
        catch (const InvalidArgumentException& e)
        {
            EXPECT_EQ("InvalidArgumentParam", TdwTest::KeyOf(e));
            // The error names the description parameter, not the code that the caller passed.
            EXPECT_EQ("io_typeMetadata", TdwTest::Param(e, 0));
        }
    }

    // A supported driver code goes to the custom creator, which the base cannot serve.
    DriverCUtilities utilities;
    factory.SetSqlCDataTypeUtilities(&utilities);
    EXPECT_EQ(&utilities, factory.GetSqlCDataTypeUtilities());
    // An accepted code with no creator behind it is reported as an invalid operation, where an
    // unknown code is an invalid argument.
    try
    {
        factory.CreateNewSqlCTypeMetadata(16400);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidOperationException& e)
    {
        EXPECT_EQ("InvalidOperation", TdwTest::KeyOf(e));
        EXPECT_EQ("SqlCTypeMetadataFactory::CreateNewCustomSqlCTypeMetadata", TdwTest::Param(e, 0));
    }

    class DriverFactory : public SqlCTypeMetadataFactory
    {
    protected:
        AutoPtr<SqlCTypeMetadata> CreateNewCustomSqlCTypeMetadata(int16_t in_cType) override
        {
            AutoPtr<SqlCTypeMetadata> md(new SqlCTypeMetadata(in_cType, false));
            md->SetTDWType(TDW_C_CUSTOM);
            return md;
        }
    } driverFactory;
    // The same code and the same utilities now give a description, because the hook is overridden.
    driverFactory.SetSqlCDataTypeUtilities(&utilities);
    EXPECT_EQ(TDW_C_CUSTOM, driverFactory.CreateNewSqlCTypeMetadata(16400)->GetTDWType());
}

TEST_F(SqlCTypeMetadataTest, NumericValidity)
{
    SqlCTypeMetadataFactory factory;
    AutoPtr<SqlCTypeMetadata> numeric = factory.CreateNewSqlCTypeMetadata(SQL_C_NUMERIC);
    // Passes by not throwing; the last call of this test works the same way.
    numeric->CheckValidity();
    numeric->SetPrecision(-1);
    EXPECT_TDW_ERROR(numeric->CheckValidity(), KD_ERR_PREC_LESS_THAN_ZERO);
    // A negative precision is refused for a numeric but accepted for a timestamp.
    AutoPtr<SqlCTypeMetadata> timestamp = factory.CreateNewSqlCTypeMetadata(SQL_C_TYPE_TIMESTAMP);
    timestamp->SetPrecision(-1);
    timestamp->CheckValidity();
}
