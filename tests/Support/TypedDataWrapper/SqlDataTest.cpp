/*
 * Checks the SQL-side value objects: which class the factory chooses for a description, what a new
 * value holds, and how its buffer grows or is attached. Each case makes a description, has the
 * factory build a value from it, and then works on the value through the common SqlData interface.
 * Fixed-length values hold their own storage, owned variable-length values grow theirs on
 * SetLength, and attached ones point to memory of the caller. A value refers to its description by
 * pointer, so the description must live at least as long as the value.
 */
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"

#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include "TDWTestHelpers.h"
#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <memory>
#include <typeinfo>

using namespace Kadro::Support;
using TdwTest::DynamicType;
using TdwTest::Narrow;

namespace
{
    class SqlDataTest : public ::testing::Test
    {
    protected:
        // Keeps the description in m_metadata and hands out a plain pointer to it. When the vector
        // grows it moves the unique_ptrs and not the objects they point to, so pointers given out
        // earlier stay valid until the test ends.
        SqlTypeMetadata* Metadata(int16_t in_sqlType, bool in_isUnsigned = false,
                                  TDWBufferOwnership in_ownership = TDW_BUFFER_OWNED)
        {
            m_metadata.emplace_back(
                m_metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, in_isUnsigned, in_ownership));
            return m_metadata.back().get();
        }

        // The factory returns a plain pointer that the caller must delete, so it is wrapped at
        // once.
        std::unique_ptr<SqlData> Make(SqlTypeMetadata* in_metadata)
        {
            return std::unique_ptr<SqlData>(m_factory.CreateNewSqlData(in_metadata));
        }

        TdwTest::ScopedTypeSingletons m_singletons;
        SqlTypeMetadataFactory m_metadataFactory;
        SqlDataFactory m_factory;
        // Values made in a test body are locals and go before the fixture does, so the
        // descriptions kept here outlive them.
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
    };
}

// Each SQL type gets the value class of its table row, with the size of its value.
TEST_F(SqlDataTest, FactoryChoosesTheValueClassByType)
{
    struct Row
    {
        int16_t sqlType;
        bool isUnsigned;
        // A type_info cannot be copied, so the row holds a reference. The object that typeid
        // refers to lives until the program ends.
        const std::type_info& type;
        // The length that a new value reports: the size of the value class's content for fixed
        // types, and 0 for the variable-length ones, which have no data yet.
        uint32_t length;
    } rows[] = {
        {SQL_BIT, false, typeid(SqlFixedLengthType<unsigned char>), 1},
        {SQL_TINYINT, true, typeid(SqlFixedLengthType<unsigned char>), 1},
        {SQL_TINYINT, false, typeid(SqlFixedLengthType<signed char>), 1},
        {SQL_SMALLINT, false, typeid(SqlFixedLengthType<short>), 2},
        {SQL_SMALLINT, true, typeid(SqlFixedLengthType<unsigned short>), 2},
        {SQL_INTEGER, false, typeid(SqlFixedLengthType<int>), 4},
        {SQL_INTEGER, true, typeid(SqlFixedLengthType<unsigned int>), 4},
        {SQL_BIGINT, false, typeid(SqlFixedLengthType<long long>), 8},
        {SQL_BIGINT, true, typeid(SqlFixedLengthType<unsigned long long>), 8},
        {SQL_REAL, false, typeid(SqlFixedLengthType<float>), 4},
        {SQL_FLOAT, false, typeid(SqlFixedLengthType<double>), 8},
        {SQL_DOUBLE, false, typeid(SqlFixedLengthType<double>), 8},
        {SQL_NUMERIC, false, typeid(SqlFixedLengthType<TDWExactNumericType>), sizeof(TDWExactNumericType)},
        {SQL_DECIMAL, false, typeid(SqlFixedLengthType<TDWExactNumericType>), sizeof(TDWExactNumericType)},
        {SQL_TYPE_DATE, false, typeid(SqlFixedLengthType<TDWDate>), sizeof(TDWDate)},
        {SQL_TYPE_TIME, false, typeid(SqlFixedLengthType<TDWTime>), sizeof(TDWTime)},
        {SQL_TYPE_TIMESTAMP, false, typeid(SqlFixedLengthType<TDWTimestamp>), sizeof(TDWTimestamp)},
        {SQL_INTERVAL_YEAR, false, typeid(SqlFixedLengthType<TDWSingleFieldInterval>), sizeof(TDWSingleFieldInterval)},
        {SQL_INTERVAL_MONTH, false, typeid(SqlFixedLengthType<TDWSingleFieldInterval>), sizeof(TDWSingleFieldInterval)},
        {SQL_INTERVAL_DAY, false, typeid(SqlFixedLengthType<TDWSingleFieldInterval>), sizeof(TDWSingleFieldInterval)},
        {SQL_INTERVAL_HOUR, false, typeid(SqlFixedLengthType<TDWSingleFieldInterval>), sizeof(TDWSingleFieldInterval)},
        {SQL_INTERVAL_MINUTE, false, typeid(SqlFixedLengthType<TDWSingleFieldInterval>),
         sizeof(TDWSingleFieldInterval)},
        {SQL_INTERVAL_SECOND, false, typeid(SqlFixedLengthType<TDWSecondInterval>), sizeof(TDWSecondInterval)},
        {SQL_INTERVAL_YEAR_TO_MONTH, false, typeid(SqlFixedLengthType<TDWYearMonthInterval>),
         sizeof(TDWYearMonthInterval)},
        {SQL_INTERVAL_DAY_TO_HOUR, false, typeid(SqlFixedLengthType<TDWDayHourInterval>), sizeof(TDWDayHourInterval)},
        {SQL_INTERVAL_DAY_TO_MINUTE, false, typeid(SqlFixedLengthType<TDWDayMinuteInterval>),
         sizeof(TDWDayMinuteInterval)},
        {SQL_INTERVAL_DAY_TO_SECOND, false, typeid(SqlFixedLengthType<TDWDaySecondInterval>),
         sizeof(TDWDaySecondInterval)},
        {SQL_INTERVAL_HOUR_TO_MINUTE, false, typeid(SqlFixedLengthType<TDWHourMinuteInterval>),
         sizeof(TDWHourMinuteInterval)},
        {SQL_INTERVAL_HOUR_TO_SECOND, false, typeid(SqlFixedLengthType<TDWHourSecondInterval>),
         sizeof(TDWHourSecondInterval)},
        {SQL_INTERVAL_MINUTE_TO_SECOND, false, typeid(SqlFixedLengthType<TDWMinuteSecondInterval>),
         sizeof(TDWMinuteSecondInterval)},
        {SQL_GUID, false, typeid(SqlFixedLengthType<TDWGuid>), sizeof(TDWGuid)},
        {SQL_CHAR, false, typeid(SqlVarLengthOwnedType), 0},
        {SQL_WLONGVARCHAR, false, typeid(SqlVarLengthOwnedType), 0},
        {SQL_VARBINARY, false, typeid(SqlVarLengthOwnedType), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.sqlType) + (row.isUnsigned ? " unsigned" : ""));
        SqlTypeMetadata* md = Metadata(row.sqlType, row.isUnsigned);
        std::unique_ptr<SqlData> value = Make(md);
        EXPECT_EQ(row.type, DynamicType(value));
        EXPECT_EQ(row.length, value->GetLength());
        // The same address, so the value uses the caller's description and not a copy of it.
        EXPECT_EQ(md, value->GetMetadata());
        EXPECT_FALSE(value->IsNull());
        EXPECT_EQ(0, value->GetConvertedLength());
        // This holds for the owned variable-length rows as well, although their length is still 0.
        EXPECT_NE(nullptr, value->GetBuffer());
    }
    // For character and binary types the ownership in the description decides between the owned
    // and the attached class.
    for (int16_t sqlType : {SQL_VARCHAR, SQL_WCHAR, SQL_LONGVARBINARY})
    {
        EXPECT_EQ(typeid(SqlVarLengthAttachedType), DynamicType(Make(Metadata(sqlType, false, TDW_BUFFER_ATTACHED))));
    }
}

TEST_F(SqlDataTest, FixedValuesStartAtTheirInitialValues)
{
    std::unique_ptr<SqlData> bit = Make(Metadata(SQL_BIT));
    EXPECT_EQ(0, *static_cast<unsigned char*>(bit->GetBuffer()));
    std::unique_ptr<SqlData> date = Make(Metadata(SQL_TYPE_DATE));
    // A date starts at 1 January 1900 and not at zeros, so it is a real calendar date before
    // anything is written to it.
    const TDWDate* day = static_cast<TDWDate*>(date->GetBuffer());
    EXPECT_EQ(1900, day->m_year);
    EXPECT_EQ(1, day->m_month);
    EXPECT_EQ(1, day->m_day);
    std::unique_ptr<SqlData> timestamp = Make(Metadata(SQL_TYPE_TIMESTAMP));
    EXPECT_EQ(1900, static_cast<TDWTimestamp*>(timestamp->GetBuffer())->m_year);
    std::unique_ptr<SqlData> real = Make(Metadata(SQL_REAL));
    EXPECT_EQ(0.0f, *static_cast<float*>(real->GetBuffer()));

    // Fixed values ignore a new length and refuse a buffer.
    std::unique_ptr<SqlData> integer = Make(Metadata(SQL_INTEGER));
    // SetLength gives no sign that it had no effect, whereas AttachBuffer below throws.
    integer->SetLength(100);
    EXPECT_EQ(sizeof(int), integer->GetLength());
    unsigned char bytes[4] = {};
    try
    {
        integer->AttachBuffer(bytes, 4);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidOperationException& e)
    {
        EXPECT_EQ("AttachBuffer", TdwTest::Param(e, 0));
    }
}

TEST_F(SqlDataTest, OwnedBuffersDoubleUpTo65535AndNeverShrink)
{
    SqlTypeMetadata* md = Metadata(SQL_VARCHAR);
    std::unique_ptr<SqlData> value = Make(md);
    SqlVarLengthOwnedType& owned = static_cast<SqlVarLengthOwnedType&>(*value);
    // The value starts with room for one octet. SetLength(10) then doubles the capacity until it
    // is enough: 1, 2, 4, 8, 16.
    EXPECT_EQ(1u, owned.GetCapacity());
    value->SetLength(10);
    EXPECT_EQ(16u, owned.GetCapacity());
    EXPECT_EQ(10u, value->GetLength());
    std::memset(value->GetBuffer(), 'x', 10); // the whole length is writable
    // 70000 is above the limit for doubling, so the capacity becomes exactly the length asked for
    // and not the next power of two, 131072.
    value->SetLength(70000);
    EXPECT_EQ(70000u, owned.GetCapacity());
    std::memset(value->GetBuffer(), 'y', 70000);
    // A shorter length changes only what GetLength reports; the large buffer stays.
    value->SetLength(12);
    EXPECT_EQ(70000u, owned.GetCapacity());
    EXPECT_EQ(12u, value->GetLength());

    // The starting capacity depends on the length in the description, but 1000 gives only 256 to
    // begin with. SetLength(300) then doubles that once, to 512.
    md->SetLengthOrIntervalPrecision(1000);
    std::unique_ptr<SqlData> large = Make(md);
    EXPECT_EQ(256u, static_cast<SqlVarLengthOwnedType&>(*large).GetCapacity());
    large->SetLength(300);
    EXPECT_EQ(512u, static_cast<SqlVarLengthOwnedType&>(*large).GetCapacity());

    // A capacity of 0 cannot grow by doubling alone, so this case checks that growth gets started:
    // a length of 3 gives a capacity of 4.
    md->SetLengthOrIntervalPrecision(0);
    std::unique_ptr<SqlData> empty = Make(md);
    EXPECT_EQ(0u, static_cast<SqlVarLengthOwnedType&>(*empty).GetCapacity());
    empty->SetLength(3);
    EXPECT_EQ(4u, static_cast<SqlVarLengthOwnedType&>(*empty).GetCapacity());
    // An owned value refuses to attach a buffer even when given a null pointer and length 0.
    EXPECT_TDW_ERROR(empty->AttachBuffer(nullptr, 0), KD_ERR_INVALID_OPR);
}

TEST_F(SqlDataTest, AttachedBuffersStayTheCallers)
{
    std::unique_ptr<SqlData> value = Make(Metadata(SQL_VARCHAR, false, TDW_BUFFER_ATTACHED));
    // An attached value has no storage of its own, so there is no buffer until the caller supplies
    // one.
    EXPECT_EQ(nullptr, value->GetBuffer());
    unsigned char text[] = "hello";
    value->AttachBuffer(text, 5);
    EXPECT_EQ(text, value->GetBuffer());
    EXPECT_EQ(5u, value->GetLength());
    try
    {
        // The length came with the attached buffer. SetLength throws, and the length is still 5
        // afterwards.
        value->SetLength(3);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidOperationException& e)
    {
        EXPECT_EQ("SetLength", TdwTest::Param(e, 0));
    }
    EXPECT_EQ(5u, value->GetLength());
    // Destroying the value must neither free nor change the text, which is a local array of this
    // test.
    value.reset();
    EXPECT_STREQ("hello", reinterpret_cast<char*>(text));
}

TEST_F(SqlDataTest, TypesOutsideTheRealSqlTypesNeedTheHook)
{
    // One description is used throughout and only its TDW type changes. Its SQL type stays
    // SQL_GUID, so the failures show that the factory goes by the TDW type.
    SqlTypeMetadata* md = Metadata(SQL_GUID);
    for (TDWType type : {TDW_SQL_CUSTOM, TDW_SQL_NOTYPE, TDW_C_CHAR})
    {
        md->SetTDWType(type);
        try
        {
            Make(md);
            ADD_FAILURE() << "no exception for " << type;
        }
        catch (const SupportException& e)
        {
            EXPECT_EQ("SQLTDWTypeNotSupported", TdwTest::KeyOf(e));
            EXPECT_EQ(std::to_string(type), TdwTest::Param(e, 0));
        }
    }

    class DriverDataFactory : public SqlDataFactory
    {
    protected:
        // Returns null for a type that it does not serve. TDW_SQL_GUID still gets its standard
        // class from this factory, as the end of the test shows.
        SqlData* CreateNewCustomSqlData(SqlTypeMetadata* in_metadata) override
        {
            return (TDW_SQL_CUSTOM == in_metadata->GetTDWType()) ? new SqlFixedLengthType<int>(in_metadata) : nullptr;
        }
    } driverFactory;
    md->SetTDWType(TDW_SQL_CUSTOM);
    std::unique_ptr<SqlData> custom(driverFactory.CreateNewSqlData(md));
    EXPECT_EQ(typeid(SqlFixedLengthType<int>), DynamicType(custom));
    md->SetTDWType(TDW_SQL_GUID);
    std::unique_ptr<SqlData> standard(driverFactory.CreateNewSqlData(md));
    EXPECT_EQ(typeid(SqlFixedLengthType<TDWGuid>), DynamicType(standard));
}

TEST_F(SqlDataTest, WideStringFromACharacterValue)
{
    TdwTest::ScopedProcessEncodings encodings;
    // Set before the local factory is built. The fixture's metadata factory exists already at this
    // point, so it is not used for the wide value.
    kadro_wstring::s_databaseWCharEncoding = ENC_UTF_16LE;
    SqlTypeMetadataFactory factory;
    // Declared before the value that points to it, so the value is destroyed first.
    std::unique_ptr<SqlTypeMetadata> wideMeta(
        factory.CreateNewSqlTypeMetadata(SQL_WVARCHAR, false, TDW_BUFFER_ATTACHED));
    std::unique_ptr<SqlData> wide(m_factory.CreateNewSqlData(wideMeta.get()));
    // Three UTF-16LE code units, low octet first: 'o', 'k' and U+00E9. The length passed on is 6
    // octets, not 3 characters, and U+00E9 comes out as the two UTF-8 octets C3 A9.
    unsigned char utf16[] = {'o', 0, 'k', 0, 0xE9, 0};
    wide->AttachBuffer(utf16, sizeof(utf16));
    EXPECT_EQ("ok\xC3\xA9", Narrow(kadro_wstring(*wide)));

    std::unique_ptr<SqlData> narrow = Make(Metadata(SQL_VARCHAR));
    // Empty and null are kept apart: length 0 gives a string of length 0 that is not null, and
    // setting the null flag then makes the result null.
    narrow->SetLength(0);
    EXPECT_FALSE(kadro_wstring(*narrow).IsNull());
    EXPECT_EQ(0, kadro_wstring(*narrow).GetLength());
    narrow->SetNull(true);
    EXPECT_TRUE(kadro_wstring(*narrow).IsNull());
}
