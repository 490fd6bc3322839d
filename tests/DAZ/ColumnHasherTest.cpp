/*
 * Checks which hasher a column hands out for its SQL type and what goes into the hash. The fixture
 * builds a column, CreateHasher picks the hasher by type and gives it a seed, and Seed can replace
 * that seed later. Text is hashed without its trailing blanks, binary and floating-point data byte
 * for byte, and decimals by their numeric value. A null pointer stands for NULL and hashes to the
 * current seed. Columns of a user data type get no hasher, and a wrong length for a fixed-size
 * value stops the process.
 */
#include "DAZ/DAZHasherFactory.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DataSideTestSupport.h"
#include "Support/TypedDataWrapper/MurmurHashUtility.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace
{
    // Keeps the columns it makes until the test ends, so a test can use a column without deleting
    // it.
    class ColumnHasherTest : public ::testing::Test
    {
    protected:
        /// A column of the SQL type, owned by the fixture.
        IColumn& Column(int16_t in_sqlType, bool in_isUnsigned = false, EncodingType in_encoding = ENC_UTF_8)
        {
            SqlTypeMetadata* metadata = m_maker.NewMetadata(in_sqlType, in_isUnsigned);
            // Set before the hasher is made, because trimming text depends on the width of a blank
            // in this encoding.
            metadata->SetEncoding(in_encoding);
            // The vector holds pointers to heap objects, so references returned earlier stay valid
            // when it grows.
            m_columns.emplace_back(new DAZResultSetColumn(metadata, new DAZColumnMetadata()));
            return *m_columns.back();
        }

        // Takes the length from the string, so embedded zero bytes are hashed too, as the UTF-16
        // and BINARY cases need.
        uint32_t HashText(IHasher& in_hasher, std::string const& in_bytes)
        {
            return in_hasher.Hash(reinterpret_cast<unsigned char const*>(in_bytes.data()),
                                  static_cast<uint32_t>(in_bytes.size()));
        }

        template <class T>
        uint32_t HashValue(IHasher& in_hasher, T const& in_value)
        {
            // Hashes the object's own bytes and passes sizeof(T) as the length. T must therefore
            // match the column's layout: int32_t for SQL_INTEGER, since an 8-byte type would stop
            // the process.
            return in_hasher.Hash(reinterpret_cast<unsigned char const*>(&in_value), sizeof(T));
        }

        // Declared before m_columns and so destroyed after them.
        DataSideTest::TypeMaker m_maker;
        std::vector<std::unique_ptr<IColumn>> m_columns;
    };

    // The reference value, computed without any hasher, for checking that a hasher adds nothing of
    // its own.
    uint32_t Murmur(void const* in_data, uint32_t in_length, uint32_t in_seed)
    {
        return MurmurHashUtility::Hash(static_cast<unsigned char const*>(in_data), in_length, in_seed);
    }
}

// Each SQL type gets its family; every family takes exactly its layout's size and hashes a NULL
// value (a null pointer) to the seed.
TEST_F(ColumnHasherTest, EachTypeGetsTheHasherOfItsLayout)
{
    // Signed and unsigned integers of one width share a hasher. The floating-point types go to the
    // plain binary hasher, which takes any length, so a wrong size is not caught for them.
    struct Case
    {
        int16_t sqlType;
        bool isUnsigned;
        // A reference, because std::type_info cannot be copied; the objects that typeid yields
        // live until the program ends.
        std::type_info const& hasher;
        uint32_t length; ///< 0: any length
    } const cases[] = {
        {SQL_BIT, false, typeid(IntegerTypeHasher<1>), 1},
        {SQL_TINYINT, false, typeid(IntegerTypeHasher<1>), 1},
        {SQL_TINYINT, true, typeid(IntegerTypeHasher<1>), 1},
        {SQL_SMALLINT, false, typeid(IntegerTypeHasher<2>), 2},
        {SQL_SMALLINT, true, typeid(IntegerTypeHasher<2>), 2},
        {SQL_INTEGER, false, typeid(IntegerTypeHasher<4>), 4},
        {SQL_INTEGER, true, typeid(IntegerTypeHasher<4>), 4},
        {SQL_BIGINT, false, typeid(IntegerTypeHasher<8>), 8},
        {SQL_BIGINT, true, typeid(IntegerTypeHasher<8>), 8},
        {SQL_NUMERIC, false, typeid(ExactNumericHasher), 68},
        {SQL_DECIMAL, false, typeid(ExactNumericHasher), 68},
        {SQL_TYPE_DATE, false, typeid(FixedLenTypeHasher<TDWDate>), 6},
        {SQL_TYPE_TIME, false, typeid(FixedLenTypeHasher<TDWTime>), 12},
        {SQL_TYPE_TIMESTAMP, false, typeid(FixedLenTypeHasher<TDWTimestamp>), 16},
        {SQL_INTERVAL_DAY, false, typeid(FixedLenTypeHasher<TDWSingleFieldInterval>), 8},
        {SQL_INTERVAL_HOUR, false, typeid(FixedLenTypeHasher<TDWSingleFieldInterval>), 8},
        {SQL_INTERVAL_MINUTE, false, typeid(FixedLenTypeHasher<TDWSingleFieldInterval>), 8},
        {SQL_INTERVAL_MONTH, false, typeid(FixedLenTypeHasher<TDWSingleFieldInterval>), 8},
        {SQL_INTERVAL_YEAR, false, typeid(FixedLenTypeHasher<TDWSingleFieldInterval>), 8},
        {SQL_INTERVAL_DAY_TO_HOUR, false, typeid(FixedLenTypeHasher<TDWDayHourInterval>), 12},
        {SQL_INTERVAL_DAY_TO_MINUTE, false, typeid(FixedLenTypeHasher<TDWDayMinuteInterval>), 16},
        {SQL_INTERVAL_DAY_TO_SECOND, false, typeid(FixedLenTypeHasher<TDWDaySecondInterval>), 24},
        {SQL_INTERVAL_HOUR_TO_MINUTE, false, typeid(FixedLenTypeHasher<TDWHourMinuteInterval>), 12},
        {SQL_INTERVAL_HOUR_TO_SECOND, false, typeid(FixedLenTypeHasher<TDWHourSecondInterval>), 20},
        {SQL_INTERVAL_MINUTE_TO_SECOND, false, typeid(FixedLenTypeHasher<TDWMinuteSecondInterval>), 16},
        {SQL_INTERVAL_SECOND, false, typeid(FixedLenTypeHasher<TDWSecondInterval>), 12},
        {SQL_INTERVAL_YEAR_TO_MONTH, false, typeid(FixedLenTypeHasher<TDWYearMonthInterval>), 12},
        {SQL_GUID, false, typeid(FixedLenTypeHasher<TDWGuid>), 20},
        {SQL_CHAR, false, typeid(DAZBinaryHasherWithRightTrimmer), 0},
        {SQL_VARCHAR, false, typeid(DAZBinaryHasherWithRightTrimmer), 0},
        {SQL_LONGVARCHAR, false, typeid(DAZBinaryHasherWithRightTrimmer), 0},
        {SQL_WCHAR, false, typeid(DAZBinaryHasherWithRightTrimmer), 0},
        {SQL_WVARCHAR, false, typeid(DAZBinaryHasherWithRightTrimmer), 0},
        {SQL_WLONGVARCHAR, false, typeid(DAZBinaryHasherWithRightTrimmer), 0},
        {SQL_BINARY, false, typeid(DAZBinaryHasher), 0},
        {SQL_VARBINARY, false, typeid(DAZBinaryHasher), 0},
        {SQL_LONGVARBINARY, false, typeid(DAZBinaryHasher), 0},
        {SQL_REAL, false, typeid(DAZBinaryHasher), 0},
        {SQL_FLOAT, false, typeid(DAZBinaryHasher), 0},
        {SQL_DOUBLE, false, typeid(DAZBinaryHasher), 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("SQL type " + std::to_string(c.sqlType) + (c.isUnsigned ? " unsigned" : ""));
        AutoPtr<IHasher> hasher = Column(c.sqlType, c.isUnsigned).CreateHasher(41);
        ASSERT_FALSE(hasher.IsNull());
        // typeid needs the IHasher object itself to find its dynamic type; applied to the AutoPtr
        // it would name the pointer class.
        IHasher& h = *hasher;
        EXPECT_EQ(c.hasher, typeid(h));
        // The seed comes back unchanged for a null pointer. The length is still the right one for
        // the type, as fixed-size hashers check it for NULL too.
        EXPECT_EQ(41u, hasher->Hash(nullptr, c.length));
        unsigned char const bytes[68] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // Hashers that take any length get the twelve bytes filled in above; the rest of the array
        // is zero.
        uint32_t const length = (0 == c.length) ? 12 : c.length;
        std::vector<unsigned char> value(bytes, bytes + length);
        // A decimal is hashed by value, so its 68 bytes must be the image of a real number and not
        // the arbitrary pattern used for the other types.
        if (68 == c.length)
        {
            std::vector<unsigned char> numeric(68);
            // The second argument is the length of the text: 4 for "12.5".
            TDWExactNumericType const number("12.5", 4, true);
            std::memcpy(numeric.data(), &number, 68);
            value = numeric;
        }
        // Hashing the same bytes twice must agree, so a call may not carry anything over into the
        // next.
        EXPECT_EQ(hasher->Hash(value.data(), length), hasher->Hash(value.data(), length));
        // Replaces the seed 41 given at creation, so NULL now hashes to 42.
        hasher->Seed(42);
        EXPECT_EQ(42u, hasher->Hash(nullptr, c.length));
    }
}

TEST_F(ColumnHasherTest, IntegersHashTheirBytesWithTheSeed)
{
    AutoPtr<IHasher> hasher = Column(SQL_INTEGER).CreateHasher(7);
    int32_t const value = -123456;
    EXPECT_EQ(Murmur(&value, 4, 7), HashValue(*hasher, value));
    hasher->Seed(8);
    EXPECT_EQ(Murmur(&value, 4, 8), HashValue(*hasher, value));
    // The new hasher still has seed 7 while the other was moved to 8, so the same value must come
    // out differently.
    EXPECT_NE(HashValue(*Column(SQL_INTEGER).CreateHasher(7), value), HashValue(*hasher, value));
}

TEST_F(ColumnHasherTest, EqualValuesHashEqualAndOthersApart)
{
    // With VARCHAR both "ab" and "ab   " are hashed as two bytes; with VARBINARY "ab " keeps its
    // third byte and differs. The UTF-16 case must drop a whole two-byte blank, leaving the two
    // bytes of "a".
    struct Case
    {
        char const* name;
        int16_t sqlType;
        EncodingType encoding;
        std::string left;
        std::string right;
        bool equal;
    } const cases[] = {
        {"trailing spaces in VARCHAR", SQL_VARCHAR, ENC_UTF_8, "ab", "ab   ", true},
        {"trailing tab in CHAR", SQL_CHAR, ENC_UTF_8, "ab", "ab\t", true},
        {"leading space in VARCHAR", SQL_VARCHAR, ENC_UTF_8, "ab", " ab", false},
        {"case in VARCHAR", SQL_VARCHAR, ENC_UTF_8, "ab", "AB", false},
        {"trailing UTF-16 space", SQL_WVARCHAR, ENC_UTF_16LE, std::string("a\0", 2), std::string("a\0 \0", 4), true},
        {"trailing space in VARBINARY", SQL_VARBINARY, ENC_UTF_8, "ab", "ab ", false},
        {"trailing zero in BINARY", SQL_BINARY, ENC_UTF_8, "ab", std::string("ab\0", 3), false},
        {"same VARBINARY", SQL_VARBINARY, ENC_UTF_8, "ab", "ab", true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        AutoPtr<IHasher> hasher = Column(c.sqlType, false, c.encoding).CreateHasher(99);
        // One comparison serves both kinds of case: the hashes must match exactly when equal is
        // set.
        EXPECT_EQ(c.equal, HashText(*hasher, c.left) == HashText(*hasher, c.right));
    }

    AutoPtr<IHasher> doubles = Column(SQL_DOUBLE).CreateHasher(0);
    // 0.0 and -0.0 are equal in C++ but differ in the sign bit. The hasher sees bytes, so they
    // hash apart.
    EXPECT_NE(HashValue(*doubles, 0.0), HashValue(*doubles, -0.0));

    AutoPtr<IHasher> decimals = Column(SQL_DECIMAL).CreateHasher(5);
    // 1.50 and 1.5 are the same number written with different scales, and must hash alike. Hashing
    // the raw bytes would not promise that.
    TDWExactNumericType const oneFifty("1.50", 4, true);
    TDWExactNumericType const onePointFive("1.5", 3, true);
    TDWExactNumericType const other("1.51", 4, true);
    // Ties the hasher to the number's own Hash with the same seed, so code using either gets the
    // same result.
    EXPECT_EQ(oneFifty.Hash(5), HashValue(*decimals, oneFifty));
    EXPECT_EQ(HashValue(*decimals, oneFifty), HashValue(*decimals, onePointFive));
    EXPECT_NE(HashValue(*decimals, oneFifty), HashValue(*decimals, other));
    // A decimal's NULL is the seed whatever length comes with it.
    EXPECT_EQ(5u, decimals->Hash(nullptr, 0));
    // Unlike the interval hasher in the last test, the decimal hasher looks for the null pointer
    // before it checks the length.
    EXPECT_EQ(5u, decimals->Hash(nullptr, 3));

    AutoPtr<IHasher> dates = Column(SQL_TYPE_DATE).CreateHasher(3);
    TDWDate const date{2024, 2, 29};
    // The column's hasher must agree with TDWDate::Hash for the same bytes and seed.
    EXPECT_EQ(TDWDate::Hash(reinterpret_cast<unsigned char const*>(&date), 3), HashValue(*dates, date));
}

TEST_F(ColumnHasherTest, DecimalsNeedNotBeAligned)
{
    AutoPtr<IHasher> hasher = Column(SQL_NUMERIC).CreateHasher(11);
    TDWExactNumericType const number("-98765.4321", 11, true);
    // One byte more than a decimal needs. Starting at offset 1 puts the number on an odd address,
    // as can happen when values are packed in a row buffer.
    std::vector<unsigned char> buffer(69);
    std::memcpy(buffer.data() + 1, &number, 68);
    // The expected hash comes from the aligned original, so reading from the odd address must not
    // change the result.
    EXPECT_EQ(number.Hash(11), hasher->Hash(buffer.data() + 1, 68));
}

TEST_F(ColumnHasherTest, UserTypesGetNoHasher)
{
    SqlTypeMetadata* metadata = m_maker.NewMetadata(SQL_INTEGER);
    // A plain SQL_INTEGER column gets IntegerTypeHasher<4>; the user data type takes precedence
    // over the SQL type.
    metadata->SetUserDataType(2);
    DAZResultSetColumn column(metadata, new DAZColumnMetadata());
    // Column and factory both answer with a null AutoPtr and no exception, so a caller has to test
    // it before hashing.
    EXPECT_TRUE(column.CreateHasher(1).IsNull());
    EXPECT_TRUE(DAZHasherFactory::CreateHasher(column, 1).IsNull());
}

TEST_F(ColumnHasherTest, WrongLengthsStopTheProcess)
{
    AutoPtr<IHasher> months = Column(SQL_INTERVAL_MONTH).CreateHasher(0);
    // 68 bytes cover every length tried below, so the check on the length is what ends the
    // process, not a read past the array.
    unsigned char const bytes[68] = {};
    EXPECT_DEATH(months->Hash(bytes, 5), "Invalid length for FixedLenTypeHasher");
    // NULL does not excuse a wrong length here: a month interval takes 8 bytes, and 5 is refused
    // even though there is nothing to read.
    EXPECT_DEATH(months->Hash(nullptr, 5), "Invalid length for FixedLenTypeHasher");
    AutoPtr<IHasher> integers = Column(SQL_INTEGER).CreateHasher(0);
    // Eight bytes would suit SQL_BIGINT, but the hasher of an SQL_INTEGER column takes exactly
    // four.
    EXPECT_DEATH(integers->Hash(bytes, 8), "Invalid length for IntegerTypeHasher");
    AutoPtr<IHasher> decimals = Column(SQL_DECIMAL).CreateHasher(0);
    // With a non-null pointer the decimal hasher does insist on its 68 bytes.
    EXPECT_DEATH(decimals->Hash(bytes, 16), "Invalid length for ExactNumericHasher");
}
