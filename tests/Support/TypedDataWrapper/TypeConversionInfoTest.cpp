/*
 * Checks how TypeConversionInfo turns ODBC type codes into TDWType numbers, which codes and pairs
 * it accepts, and how it names types. Some tests hand it stub utilities or a stub factory through
 * the constructor, so the result shows who answered: the utilities count their calls, and the
 * factory fills a few known table slots. The others use s_instance or a default-constructed
 * object, which work with the process-wide objects. Tests that depend on those declare
 * ScopedTypeSingletons first, so that it is destroyed after everything that uses it.
 */
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "TDWTestHelpers.h"
#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <memory>

using namespace Kadro::Support;
using TdwTest::Narrow;

namespace
{
    // Utilities that take one driver-defined code, counting how often they are asked.
    class CustomSqlUtilities : public SqlDataTypeUtilities
    {
    public:
        bool IsSupportedCustomType(int16_t in_sqlType) const override
        {
            ++m_asked;
            // Any other code is refused but still counted, so m_asked tells a refusal by the hook
            // from one made before the hook was reached.
            return 20000 == in_sqlType;
        }
        // Mutable because the overridden method is const and still has to count.
        mutable int m_asked = 0;
    };

    class CustomCUtilities : public SqlCDataTypeUtilities
    {
    public:
        bool IsSupportedCustomType(int16_t in_cType) const override
        {
            ++m_asked;
            // 16400 is the driver code the C side accepts; 16384 also reaches this hook and is
            // refused.
            return 16400 == in_cType;
        }
        mutable int m_asked = 0;
    };

    // A converter factory with some builders of its own and an answer for one driver C type.
    class TableFactory : public SqlConverterFactory
    {
    public:
        // Fills one slot in each of the three tables. The builders return empty pointers, yet the
        // pair checks expect true for these slots, so a filled slot alone counts as a possible
        // conversion.
        TableFactory()
        {
            m_sqlToCTable[TDW_SQL_SSMALLINT][TDW_C_INTERVAL_MINUTE_TO_SECOND] = &NoSqlToC;
            m_cToSqlTable[TDW_C_INTERVAL_HOUR][TDW_SQL_SINTEGER] = &NoCToSql;
            m_sqlToSqlTable[TDW_SQL_VARCHAR][TDW_SQL_SINTEGER] = &NoSqlToSql;
        }

        // The SQL side arrives as a TDWType and the C side as a raw ODBC code. VARCHAR is the one
        // accepted source, which lets the test expect a refusal for CHAR with the same C code.
        bool CanConvertSqlToCustomCType(TDWType in_sqlType, int16_t in_cType) const override
        {
            return (TDW_SQL_VARCHAR == in_sqlType) && (16400 == in_cType);
        }

        bool CanConvertCustomCTypeToSql(int16_t in_cType, TDWType in_sqlType) const override
        {
            return (16400 == in_cType) && (TDW_SQL_SINTEGER == in_sqlType);
        }

    private:
        // The three builders exist for their signatures, which have to match the tables' function
        // pointer types.
        static AutoPtr<ISqlToCConverter> NoSqlToC(const SqlTypeMetadata&, const SqlCTypeMetadata&)
        {
            return AutoPtr<ISqlToCConverter>();
        }
        static AutoPtr<ICToSqlConverter> NoCToSql(const SqlCTypeMetadata&, const SqlTypeMetadata&)
        {
            return AutoPtr<ICToSqlConverter>();
        }
        static AutoPtr<ISqlToSqlConverter> NoSqlToSql(const SqlTypeMetadata&, const SqlTypeMetadata&)
        {
            return AutoPtr<ISqlToSqlConverter>();
        }
    };
}

TEST(TypeConversionInfo, CodeMapsKeepTheTinyintAndOdbc2Details)
{
    const TypeConversionInfo& info = TypeConversionInfo::s_instance;
    // The plain tinyint codes do not state a sign, and both maps resolve them to the unsigned
    // type.
    EXPECT_EQ(TDW_C_UTINYINT, info.GetTDWTypeForCType(SQL_C_TINYINT));
    EXPECT_EQ(TDW_SQL_UTINYINT, info.GetTDWTypeForSqlType(SQL_TINYINT));
    // The ODBC 2 date code 9 and the ODBC 3 code 91 land on the same type.
    EXPECT_EQ(TDW_C_TYPE_DATE, info.GetTDWTypeForCType(SQL_C_DATE));
    EXPECT_EQ(TDW_C_TYPE_DATE, info.GetTDWTypeForCType(SQL_C_TYPE_DATE));
    EXPECT_EQ(TDW_SQL_NOTYPE, info.GetTDWTypeForSqlType(SQL_UNKNOWN_TYPE));
    // -29 lies just below SQL_C_UTINYINT (-28), and 114 just above the last interval code (113).
    // Codes without a type give a value here, not an exception.
    EXPECT_EQ(TDW_SQL_NOTYPE, info.GetTDWTypeForSqlType(-29));
    // The C lookup also reports a missing type as TDW_SQL_NOTYPE, so callers must compare with
    // that and not with TDW_C_NOTYPE.
    EXPECT_EQ(TDW_SQL_NOTYPE, info.GetTDWTypeForCType(114));
}

// The order of the calls matters, because m_asked adds up over the whole test and each count
// covers all calls before it.
TEST(TypeConversionInfo, SupportedCodesAskTheCustomHookOnlyOutsideTheMaps)
{
    TdwTest::ScopedTypeSingletons singletons;
    CustomSqlUtilities sqlUtilities;
    CustomCUtilities cUtilities;
    TypeConversionInfo info(&cUtilities, &sqlUtilities, nullptr);

    // Neither -29 nor 200 is in the C map, yet both are refused without asking the hook.
    EXPECT_FALSE(info.IsSupportedCType(-29));
    EXPECT_FALSE(info.IsSupportedCType(200));
    EXPECT_EQ(0, cUtilities.m_asked);
    EXPECT_TRUE(info.IsSupportedCType(SQL_C_DEFAULT));
    EXPECT_TRUE(info.IsSupportedCType(SQL_C_TINYINT));
    EXPECT_FALSE(info.IsSupportedCType(3)); // inside the map, names no C type
    // 16384 and 16400 both reach the hook, which accepts the second, so the count below is 2.
    EXPECT_FALSE(info.IsSupportedCType(16384));
    EXPECT_TRUE(info.IsSupportedCType(16400));
    EXPECT_EQ(2, cUtilities.m_asked);

    EXPECT_FALSE(info.IsSupportedSQLType(SQL_UNKNOWN_TYPE));
    EXPECT_TRUE(info.IsSupportedSQLType(SQL_GUID));
    EXPECT_TRUE(info.IsSupportedSQLType(SQL_TIMESTAMP));
    EXPECT_EQ(0, sqlUtilities.m_asked);
    EXPECT_TRUE(info.IsSupportedSQLType(20000));
    // -12 lies just below SQL_GUID (-11) and does reach the hook. The SQL side differs here from
    // the C side, where -29 was refused without a call.
    EXPECT_FALSE(info.IsSupportedSQLType(-12));
    EXPECT_EQ(2, sqlUtilities.m_asked);
    // Codes from 114 up to the driver base go to the process utilities, not the instance's.
    EXPECT_FALSE(info.IsSupportedSQLType(500));
    // Still 2, which shows that the instance's own utilities were not asked about 500.
    EXPECT_EQ(2, sqlUtilities.m_asked);
}

TEST(TypeConversionInfo, DefaultCTypeAndOdbcCodeOut)
{
    EXPECT_EQ(TDW_C_CHAR, TypeConversionInfo::GetCDefaultType(TDW_SQL_DECIMAL));
    // A custom SQL type has a default too: it is handed over as binary and not refused.
    EXPECT_EQ(TDW_C_BINARY, TypeConversionInfo::GetCDefaultType(TDW_SQL_CUSTOM));
    EXPECT_EQ(TDW_C_UTINYINT, TypeConversionInfo::GetCDefaultType(TDW_SQL_UTINYINT));
    // A source that is no SQL type is an error: no type at all, the two C-side values and a bare
    // number.
    for (TDWType type : {TDW_SQL_NOTYPE, TDW_C_CHAR, TDW_C_NOTYPE, static_cast<TDWType>(81)})
    {
        SCOPED_TRACE(type);
        try
        {
            TypeConversionInfo::GetCDefaultType(type);
            // Reached when the call above returns normally. Without it, a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << "no exception";
        }
        catch (const InvalidArgumentException& e)
        {
            EXPECT_EQ("InvalidArgumentParam", TdwTest::KeyOf(e));
            EXPECT_EQ("in_srcTDWType", TdwTest::Param(e, 0));
        }
    }
    // Going back to ODBC loses the sign: the unsigned integer gives 4, the code of SQL_INTEGER. A
    // custom type has no code of its own and gives 0.
    EXPECT_EQ(4, TypeConversionInfo::GetSqlTypeForTDWType(TDW_SQL_UINTEGER));
    EXPECT_EQ(103, TypeConversionInfo::GetSqlTypeForTDWType(TDW_SQL_INTERVAL_DAY));
    EXPECT_EQ(0, TypeConversionInfo::GetSqlTypeForTDWType(TDW_SQL_CUSTOM));
    EXPECT_TRUE(TypeConversionInfo::IsSqlType(TDW_SQL_CHAR));
    EXPECT_FALSE(TypeConversionInfo::IsSqlType(TDW_C_NOTYPE));
}

TEST(TypeConversionInfo, NamesOfNoTypeAndCustomTypes)
{
    TdwTest::ScopedTypeSingletons singletons;
    SqlTypeMetadataFactory factory;
    std::unique_ptr<SqlTypeMetadata> noType(
        factory.CreateNewSqlTypeMetadata(SQL_UNKNOWN_TYPE, false, TDW_BUFFER_OWNED));
    const TypeConversionInfo& info = TypeConversionInfo::s_instance;
    EXPECT_EQ("SQL_NOTYPE", Narrow(info.GetNameStringForTypeMetadata(noType.get())));
    // Once the row has a user data type and a type name, its own name replaces "SQL_NOTYPE".
    noType->SetUserDataType(7);
    noType->SetTypeName(kadro_wstring("geometry"));
    EXPECT_EQ("geometry", Narrow(info.GetNameStringForTypeMetadata(noType.get())));

    std::unique_ptr<SqlTypeMetadata> custom(factory.CreateNewSqlTypeMetadata(SQL_GUID, false, TDW_BUFFER_OWNED));
    // For a custom type the name comes from the SQL code, so the row created as GUID is called
    // SQL_WVARCHAR after the next line.
    custom->SetTDWType(TDW_SQL_CUSTOM);
    custom->SetSqlType(SQL_WVARCHAR);
    EXPECT_EQ("SQL_WVARCHAR", Narrow(info.GetNameStringForTypeMetadata(custom.get())));

    SqlCTypeMetadata cCustom(SQL_C_GUID, true);
    cCustom.SetTDWType(TDW_C_CUSTOM);
    // A custom C type is printed as its code in decimal, and SQL_C_GUID is -11.
    EXPECT_EQ("-11", Narrow(info.GetNameStringForTypeMetadata(&cCustom)));
    // -1 is no TDWType, and naming it must give a text and not throw.
    cCustom.SetTDWType(static_cast<TDWType>(-1));
    EXPECT_EQ("UNKNOWN", Narrow(info.GetNameStringForTypeMetadata(&cCustom)));
}

TEST(TypeConversionInfo, PairChecksReadTheFactoryTables)
{
    TdwTest::ScopedTypeSingletons singletons;
    TableFactory factory;
    TypeConversionInfo info(nullptr, nullptr, &factory);

    // The order of the arguments is source, then target. CanConvert finds the right table from the
    // two types, so the swapped pair on the next line looks in a slot that was not filled.
    EXPECT_TRUE(info.CanConvert(TDW_SQL_SSMALLINT, TDW_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_FALSE(info.CanConvert(TDW_C_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_SSMALLINT));
    EXPECT_TRUE(info.CanConvert(TDW_C_INTERVAL_HOUR, TDW_SQL_SINTEGER));
    EXPECT_TRUE(info.CanConvert(TDW_SQL_VARCHAR, TDW_SQL_SINTEGER));

    // The same slot as above, now reached through ODBC codes: SQL_SMALLINT resolves to
    // TDW_SQL_SSMALLINT before the table is read.
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_SMALLINT, SQL_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_FALSE(info.CanConvertSqlToC(SQL_INTEGER, SQL_C_INTERVAL_MINUTE_TO_SECOND));
    // SQL_C_DEFAULT passes although the factory's constructor fills no slot for GUID.
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_GUID, SQL_C_DEFAULT));
    EXPECT_TRUE(info.CanConvertSqlToC(500, SQL_C_CHAR)); // outside the map: not checked
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_VARCHAR, 16400));
    EXPECT_FALSE(info.CanConvertSqlToC(SQL_CHAR, 16400));

    EXPECT_TRUE(info.CanConvertCToSql(SQL_C_INTERVAL_HOUR, SQL_INTEGER));
    EXPECT_FALSE(info.CanConvertCToSql(SQL_C_INTERVAL_HOUR_TO_MINUTE, SQL_INTEGER));
    // With SQL_C_DEFAULT as source even the SQL code 99 is accepted; with SQL_C_SLONG the same
    // code throws, as the last check of the next test shows.
    EXPECT_TRUE(info.CanConvertCToSql(SQL_C_DEFAULT, 99));
    EXPECT_TRUE(info.CanConvertCToSql(SQL_C_SLONG, 500));
    // A driver-defined C code bypasses the tables and goes to the factory's custom hook, which
    // accepts SINTEGER but not BIGINT.
    EXPECT_TRUE(info.CanConvertCToSql(16400, SQL_INTEGER));
    EXPECT_FALSE(info.CanConvertCToSql(16400, SQL_BIGINT));

    // Without an associated factory the process factory answers from its own tables.
    TypeConversionInfo processInfo;
    EXPECT_TRUE(processInfo.CanConvertSqlToC(SQL_SMALLINT, SQL_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_FALSE(processInfo.CanConvertSqlToC(SQL_INTEGER, SQL_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_FALSE(processInfo.CanConvertSqlToC(SQL_GUID, SQL_C_BIT));
}

// Codes within the range of the maps that name no type must throw. Compare 500 in the test above,
// which lies outside and passes unchecked.
TEST(TypeConversionInfo, PairChecksRefuseCodesThatNameNoType)
{
    TdwTest::ScopedTypeSingletons singletons;
    const TypeConversionInfo& info = TypeConversionInfo::s_instance;
    struct Row
    {
        bool sqlToC;
        int16_t first;
        int16_t second;
        SupportErrorType error;
        // The expected message parameters: first the name, then the number. An unknown SQL code is
        // named "UNKNOWN", while an unknown C code is named by its own digits, so 3 gives "3"
        // twice.
        const char* name;
        const char* number;
    } rows[] = {
        {true, SQL_UNKNOWN_TYPE, SQL_C_CHAR, KD_ERR_TDW_SQL_TYPE_NOT_FOUND, "UNKNOWN", "0"},
        {true, SQL_CHAR, 3, KD_ERR_TDW_C_TYPE_NOT_FOUND, "3", "3"},
        {false, SQL_C_CHAR, 13, KD_ERR_TDW_SQL_TYPE_NOT_FOUND, "UNKNOWN", "13"},
        {false, 6, SQL_CHAR, KD_ERR_TDW_C_TYPE_NOT_FOUND, "6", "6"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.first) + " " + std::to_string(row.second));
        try
        {
            // The result is dropped on purpose, because the row expects an exception from
            // whichever direction it selects.
            row.sqlToC ? info.CanConvertSqlToC(row.first, row.second) : info.CanConvertCToSql(row.first, row.second);
            ADD_FAILURE() << "no exception";
        }
        catch (const SupportException& e)
        {
            EXPECT_EQ(TdwTest::KeyOf(row.error), TdwTest::KeyOf(e));
            EXPECT_EQ(row.name, TdwTest::Param(e, 0));
            EXPECT_EQ(row.number, TdwTest::Param(e, 1));
        }
    }
    EXPECT_TDW_ERROR(info.CanConvertCToSql(SQL_C_SLONG, 99), KD_ERR_INVALID_PARAM_SQL_TYPE);
}
