/*
 * Checks how descriptors of a value's field layout are built, copied and looked up for SQL types.
 * Hand-made field lists go to the constructors first and the exact error texts are compared; then
 * layouts chosen from type metadata are compared with the static descriptors. Another test copies
 * filled value objects to raw bytes and reads them back through those descriptors, which ties the
 * offsets to the classes' real memory layout. Field lists are compared as text through Describe,
 * and constructor or lookup errors through RuntimeError, where an empty string stands for success.
 */
#include "DAZ/TypeDescriptor.h"

#include "DAZ/ServerSemantics.h"
#include "DataSideTestSupport.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DataSideTest::TypeMaker;

namespace
{
    // Turns a field list into text such as "(1,0,1)(2,2,2)", kind then offset then size, so that a
    // failed comparison prints both lists readably. The order of the list is part of the text, so
    // two lists with the same fields in another order compare unequal.
    std::string Describe(std::vector<Field> const& in_fields)
    {
        std::string text;
        for (Field const& field : in_fields)
        {
            text += "(" + std::to_string(field.m_kind) + "," + std::to_string(field.m_offset) + "," +
                    std::to_string(field.m_size) + ")";
        }
        return text;
    }

    /// The message of the runtime error the call throws; empty when it throws nothing.
    std::string RuntimeError(std::function<void()> const& in_call)
    {
        // Only std::runtime_error and what derives from it is turned into text. Any other
        // exception leaves this function and fails the calling test.
        try
        {
            in_call();
        }
        catch (std::runtime_error const& error)
        {
            return error.what();
        }
        return "";
    }

    /// A field of a value read as its kind says, as decimal text (fixed bytes as hex).
    std::string ReadField(unsigned char const* in_value, Field const& in_field)
    {
        unsigned char const* at = in_value + in_field.m_offset;
        // The argument serves only to name the type to read; its value is not used. memcpy lets
        // the field sit at any offset in the byte vector without an alignment requirement, and
        // std::to_string promotes the 8-bit types to int, so they print as numbers and not as
        // characters.
        auto read = [at](auto in_sample)
        {
            decltype(in_sample) value;
            std::memcpy(&value, at, sizeof(value));
            return std::to_string(value);
        };
        switch (in_field.m_kind)
        {
        case FIELD_INT8:
            return read(int8_t());
        case FIELD_UINT8:
            return read(uint8_t());
        case FIELD_INT16:
            return read(int16_t());
        case FIELD_UINT16:
            return read(uint16_t());
        case FIELD_INT32:
            return read(int32_t());
        case FIELD_UINT32:
            return read(uint32_t());
        case FIELD_INT64:
            return read(int64_t());
        case FIELD_UINT64:
            return read(uint64_t());
        // Kinds without a case here, fixed bytes among them, fall through to the hex form, which
        // relies on m_size instead of a C++ type.
        default:
            break;
        }
        std::string hex;
        // Two hex digits and the terminating null that snprintf writes.
        char digits[3];
        for (uint32_t i = 0; i < in_field.m_size; ++i)
        {
            snprintf(digits, sizeof(digits), "%02X", at[i]);
            hex += digits;
        }
        return hex;
    }

    // Copies the object as it lies in memory, padding included. Padding may hold anything, so
    // these bytes are only meant to be read at the offsets a descriptor names, not compared as a
    // whole.
    template <class T>
    std::vector<unsigned char> BytesOf(T const& in_value)
    {
        std::vector<unsigned char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &in_value, sizeof(T));
        return bytes;
    }

    // Compares two descriptors part by part. The validation function and the context are compared
    // as pointers, so two functions that behave alike still count as different.
    void ExpectSame(TypeDescriptor const& in_actual, TypeDescriptor const& in_expected)
    {
        EXPECT_EQ(Describe(in_expected.GetFields()), Describe(in_actual.GetFields()));
        EXPECT_EQ(in_expected.GetTypeSize(), in_actual.GetTypeSize());
        EXPECT_EQ(in_expected.GetValidationFunction(), in_actual.GetValidationFunction());
        EXPECT_EQ(in_expected.GetContext(), in_actual.GetContext());
    }

    // The constructor's messages are compared word for word, so a change of wording there has to
    // be made here too.
    char const* const OVERLAP = "Kadro::TypeDescriptor::TypeDescriptor(): Fields overlap.";
    char const* const VAR_NOT_LAST =
        "Kadro::TypeDescriptor::TypeDescriptor(): Only highest-offset field may be of type FIELD_VAR_BYTES.";
    char const* const MANY_TOO_SMALL = "Kadro::TypeDescriptor::TypeDescriptor(const std::vector<Field>&, size_t): "
                                       "in_typeSize non-zero and too small for given field(s).";
}

// Runs the constructor that takes a list. The cases fix three rules and their precedence: fields
// may not overlap, variable bytes must have the highest offset, and a non-zero type size must
// reach the end of the furthest field.
TEST(TypeDescriptor, SeveralFieldsAreCheckedAndKeptInTheGivenOrder)
{
    struct Case
    {
        char const* name;
        // The order given here must come back from GetFields(), even where offsets descend. The
        // variable-bytes rule goes by offset and not by position: variable bytes at 0 listed after
        // a byte at 20 are refused. With a byte at 5 inside variable bytes 0 to 9 both rules are
        // broken, and the overlap is the one reported.
        std::vector<Field> fields;
        // Zero means that no size is stated and turns the size test off, so a field at offset 100
        // passes. Otherwise the furthest end counts: a 4-byte field at 4 ends at 8, so 8 is
        // accepted and 7 is refused.
        size_t typeSize;
        char const* error; ///< empty: accepted
    } const cases[] = {
        {"adjacent", {{FIELD_UINT16, 0, 2}, {FIELD_UINT16, 2, 2}}, 4, ""},
        {"overlapping", {{FIELD_UINT16, 0, 2}, {FIELD_UINT8, 1, 1}}, 0, OVERLAP},
        {"out of offset order", {{FIELD_UINT8, 4, 1}, {FIELD_INT32, 0, 4}}, 8, ""},
        {"same offset", {{FIELD_UINT8, 3, 1}, {FIELD_UINT8, 3, 1}}, 0, OVERLAP},
        {"variable bytes last", {{FIELD_UINT32, 0, 4}, {FIELD_VAR_BYTES, 4, 10}}, 0, ""},
        {"variable bytes only", {{FIELD_VAR_BYTES, 0, 10}}, 0, ""},
        {"variable bytes before another", {{FIELD_VAR_BYTES, 0, 10}, {FIELD_UINT8, 20, 1}}, 0, VAR_NOT_LAST},
        {"variable bytes listed last but lower", {{FIELD_UINT8, 20, 1}, {FIELD_VAR_BYTES, 0, 10}}, 0, VAR_NOT_LAST},
        {"overlap is found before variable bytes", {{FIELD_VAR_BYTES, 0, 10}, {FIELD_UINT8, 5, 1}}, 0, OVERLAP},
        {"type size 0 skips the size test", {{FIELD_UINT32, 100, 4}}, 0, ""},
        {"type size exactly the end", {{FIELD_UINT8, 0, 1}, {FIELD_UINT32, 4, 4}}, 8, ""},
        {"type size below the end", {{FIELD_UINT8, 0, 1}, {FIELD_UINT32, 4, 4}}, 7, MANY_TOO_SMALL},
        {"one field too big", {{FIELD_UINT32, 2, 4}}, 4, MANY_TOO_SMALL},
        // A 32-bit sum would wrap to 0x10 and pass both tests.
        {"end beyond 4 GiB overlaps",
         {{FIELD_FIXED_BYTES, 0xFFFFFFF0u, 0x20}, {FIELD_UINT8, 0xFFFFFFFFu, 1}},
         0,
         OVERLAP},
        {"end beyond 4 GiB exceeds the size", {{FIELD_FIXED_BYTES, 0xFFFFFFF0u, 0x20}}, 0x100, MANY_TOO_SMALL},
        {"empty", {}, 0, "Kadro::TypeDescriptor::TypeDescriptor(): in_fields is empty."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared outside the lambda so that the descriptor outlives the call; it stays null when
        // the constructor throws.
        std::unique_ptr<TypeDescriptor> made;
        EXPECT_EQ(c.error, RuntimeError([&] { made.reset(new TypeDescriptor(c.fields, c.typeSize)); }));
        if (std::string(c.error).empty())
        {
            // Stops the test before the null pointer would be dereferenced below, should the
            // constructor have thrown something the line above has already reported.
            ASSERT_TRUE(made);
            EXPECT_EQ(Describe(c.fields), Describe(made->GetFields()));
            EXPECT_EQ(c.typeSize, made->GetTypeSize());
            // The two-argument form sets no validation function, so none may appear.
            EXPECT_EQ(nullptr, made->GetValidationFunction());
        }
    }
}

// Runs the constructor that takes a single field. It has nothing to overlap with, which leaves the
// type size as the only thing that can refuse it.
TEST(TypeDescriptor, OneFieldIsCheckedOnlyAgainstTheTypeSize)
{
    // Differs from MANY_TOO_SMALL in the signature and in "field", which shows that this
    // constructor reports under its own name.
    char const* const tooSmall = "Kadro::TypeDescriptor::TypeDescriptor(const Field&, size_t): in_typeSize non-zero "
                                 "and too small for given field.";
    struct Case
    {
        Field field;
        // A 4-byte field at offset 2 ends at 6, so size 4 is refused while size 0 skips the test.
        // In the last case the end is 0x100000010; a 32-bit sum would wrap to 0x10, equal the type
        // size exactly and be accepted.
        size_t typeSize;
        char const* error;
    } const cases[] = {
        {{FIELD_UINT32, 0, 4}, 4, ""},
        {{FIELD_UINT32, 2, 4}, 4, tooSmall},
        {{FIELD_UINT32, 2, 4}, 0, ""},
        {{FIELD_VAR_BYTES, 0, 10}, 0, ""},
        {{static_cast<FieldKind>(99), 0, 1}, 1, ""}, // the kind is not examined
        {{FIELD_FIXED_BYTES, 0xFFFFFFF0u, 0x20}, 0x10, tooSmall},
    };
    for (Case const& c : cases)
    {
        // These cases have no name, so the field itself and the type size identify them in a
        // failure.
        SCOPED_TRACE(Describe({c.field}) + " in " + std::to_string(c.typeSize));
        EXPECT_EQ(c.error, RuntimeError([&] { TypeDescriptor(c.field, c.typeSize); }));
    }
}

// Copying must duplicate the field list and carry the context pointer along, and assigning to the
// copy later must not reach back into the source.
TEST(TypeDescriptor, CopiesAreIndependentValues)
{
    // Only the address of this variable matters. It is compared as a pointer and nothing in this
    // test calls the validation function with it.
    int context = 0;
    TypeDescriptor original({{FIELD_UINT8, 0, 1}, {FIELD_INT16, 2, 2}}, 4, &TDWExactNumericType::Validate, &context);
    TypeDescriptor copy(original);
    EXPECT_EQ(Describe(original.GetFields()), Describe(copy.GetFields()));
    EXPECT_EQ(&context, copy.GetContext());
    // Replaces two fields by one. If the copy shared its list with the original, the next check
    // would find the original changed.
    copy = TypeDescriptor(Field{FIELD_INT8, 0, 1}, 1);
    EXPECT_EQ("(1,0,1)(2,2,2)", Describe(original.GetFields()));
}

// Each standard type maps to its layout; the layouts describe the value classes byte for byte.
TEST(TypeDescriptor, StandardTypesGetTheirLayouts)
{
    TypeMaker maker;
    struct Case
    {
        int16_t sqlType;
        // Chooses between the signed and unsigned layout of the integer types: SQL_TINYINT gives
        // s_u8TypeDesc when true and s_i8TypeDesc when false.
        bool isUnsigned;
        TDWType tdwType;
        // Several SQL types share a descriptor, for example SQL_FLOAT with SQL_DOUBLE, SQL_NUMERIC
        // with SQL_DECIMAL, and the five intervals of one field other than seconds.
        // SQL_INTERVAL_SECOND has its own, as its value also holds a fraction.
        TypeDescriptor const& expected;
    } const cases[] = {
        {SQL_BIT, false, TDW_SQL_BIT, TypeDescriptor::s_u8TypeDesc},
        {SQL_TINYINT, true, TDW_SQL_UTINYINT, TypeDescriptor::s_u8TypeDesc},
        {SQL_TINYINT, false, TDW_SQL_STINYINT, TypeDescriptor::s_i8TypeDesc},
        {SQL_SMALLINT, false, TDW_SQL_SSMALLINT, TypeDescriptor::s_i16TypeDesc},
        {SQL_SMALLINT, true, TDW_SQL_USMALLINT, TypeDescriptor::s_u16TypeDesc},
        {SQL_INTEGER, false, TDW_SQL_SINTEGER, TypeDescriptor::s_i32TypeDesc},
        {SQL_INTEGER, true, TDW_SQL_UINTEGER, TypeDescriptor::s_u32TypeDesc},
        {SQL_BIGINT, false, TDW_SQL_SBIGINT, TypeDescriptor::s_i64TypeDesc},
        {SQL_BIGINT, true, TDW_SQL_UBIGINT, TypeDescriptor::s_u64TypeDesc},
        {SQL_NUMERIC, false, TDW_SQL_NUMERIC, TypeDescriptor::s_exactNumericTypeDesc},
        {SQL_DECIMAL, false, TDW_SQL_DECIMAL, TypeDescriptor::s_exactNumericTypeDesc},
        {SQL_REAL, false, TDW_SQL_REAL, TypeDescriptor::s_floatTypeDesc},
        {SQL_FLOAT, false, TDW_SQL_FLOAT, TypeDescriptor::s_doubleTypeDesc},
        {SQL_DOUBLE, false, TDW_SQL_DOUBLE, TypeDescriptor::s_doubleTypeDesc},
        {SQL_TYPE_DATE, false, TDW_SQL_TYPE_DATE, TypeDescriptor::s_dateTypeDesc},
        {SQL_TYPE_TIME, false, TDW_SQL_TYPE_TIME, TypeDescriptor::s_timeTypeDesc},
        {SQL_TYPE_TIMESTAMP, false, TDW_SQL_TYPE_TIMESTAMP, TypeDescriptor::s_timestampTypeDesc},
        {SQL_INTERVAL_DAY, false, TDW_SQL_INTERVAL_DAY, TypeDescriptor::s_singleFieldIntervalTypeDesc},
        {SQL_INTERVAL_HOUR, false, TDW_SQL_INTERVAL_HOUR, TypeDescriptor::s_singleFieldIntervalTypeDesc},
        {SQL_INTERVAL_MINUTE, false, TDW_SQL_INTERVAL_MINUTE, TypeDescriptor::s_singleFieldIntervalTypeDesc},
        {SQL_INTERVAL_MONTH, false, TDW_SQL_INTERVAL_MONTH, TypeDescriptor::s_singleFieldIntervalTypeDesc},
        {SQL_INTERVAL_YEAR, false, TDW_SQL_INTERVAL_YEAR, TypeDescriptor::s_singleFieldIntervalTypeDesc},
        {SQL_INTERVAL_DAY_TO_HOUR, false, TDW_SQL_INTERVAL_DAY_TO_HOUR, TypeDescriptor::s_dayHourIntervalTypeDesc},
        {SQL_INTERVAL_DAY_TO_MINUTE, false, TDW_SQL_INTERVAL_DAY_TO_MINUTE,
         TypeDescriptor::s_dayMinuteIntervalTypeDesc},
        {SQL_INTERVAL_DAY_TO_SECOND, false, TDW_SQL_INTERVAL_DAY_TO_SECOND,
         TypeDescriptor::s_daySecondIntervalTypeDesc},
        {SQL_INTERVAL_HOUR_TO_MINUTE, false, TDW_SQL_INTERVAL_HOUR_TO_MINUTE,
         TypeDescriptor::s_hourMinuteIntervalTypeDesc},
        {SQL_INTERVAL_HOUR_TO_SECOND, false, TDW_SQL_INTERVAL_HOUR_TO_SECOND,
         TypeDescriptor::s_hourSecondIntervalTypeDesc},
        {SQL_INTERVAL_MINUTE_TO_SECOND, false, TDW_SQL_INTERVAL_MINUTE_TO_SECOND,
         TypeDescriptor::s_minuteSecondIntervalTypeDesc},
        {SQL_INTERVAL_SECOND, false, TDW_SQL_INTERVAL_SECOND, TypeDescriptor::s_secondIntervalTypeDesc},
        {SQL_INTERVAL_YEAR_TO_MONTH, false, TDW_SQL_INTERVAL_YEAR_TO_MONTH,
         TypeDescriptor::s_yearMonthIntervalTypeDesc},
        {SQL_GUID, false, TDW_SQL_GUID, TypeDescriptor::s_guidTypeDesc},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("SQL type " + std::to_string(c.sqlType) + (c.isUnsigned ? " unsigned" : ""));
        SqlTypeMetadata* metadata = maker.Metadata(c.sqlType, c.isUnsigned);
        // Settles first that the metadata carries the expected TDW type. Without this, a wrong
        // type from the maker would show up as a wrong layout in the next line.
        ASSERT_EQ(c.tdwType, metadata->GetTDWType());
        ExpectSame(TypeDescriptor::GetDescriptorForStandardType(*metadata), c.expected);
    }
}

// Fills one object of each value class, takes its raw bytes and reads them through the matching
// descriptor. Values differ between neighbouring fields wherever possible, so that swapped or
// shifted offsets give a wrong text.
TEST(TypeDescriptor, LayoutsReadTheFieldsOfTheValueClasses)
{
    // The integer part alone is larger than 64 bits can hold, so the coefficient cannot fit in its
    // lowest words only, and the negative sign differs from the usual one.
    TDWExactNumericType numeric("-1234567890123456789012.5", 25, true);
    std::vector<std::string> numericFields;
    // Fields 0 to 13 of the layout are the coefficient words, unused ones included. The word count
    // follows as field 14 and the sign as field 15, which are the indexes the validation test
    // uses.
    for (int i = 0; i < 14; ++i)
    {
        numericFields.push_back(std::to_string(numeric.GetCoefficient().GetWords()[i]));
    }
    numericFields.push_back(std::to_string(numeric.GetCoefficient().GetWordCount()));
    numericFields.push_back(std::to_string(numeric.GetSign()));
    numericFields.push_back("0"); // not invalid
    numericFields.push_back(std::to_string(numeric.GetExponent()));

    // The negative year shows that the year field is read as signed; an unsigned kind would print
    // a large positive number.
    TDWDate const date{-44, 3, 15};
    TDWTime time;
    time.m_hour = 13;
    time.m_minute = 45;
    time.m_second = 59;
    time.m_fraction = 123456789;
    TDWTimestamp timestamp;
    timestamp.m_year = 2024;
    timestamp.m_month = 2;
    timestamp.m_day = 29;
    timestamp.m_hour = 23;
    timestamp.m_minute = 59;
    timestamp.m_second = 58;
    timestamp.m_fraction = 999;
    // The first three groups are read as integers: 0x01234567 is 19088743, 0x89AB is 35243 and
    // 0xCDEF is 52719. The remaining eight bytes are fixed bytes and come back as hex in the order
    // they are written.
    TDWGuid const guid("01234567-89AB-CDEF-0123-456789ABCDEF", true);

    TDWSingleFieldInterval single;
    single.m_value = 7;
    single.m_isNegative = true;
    // The sign is left unset here and in some intervals below, while the table expects "0" for it.
    // Those cases therefore also depend on a new interval starting out as not negative.
    TDWYearMonthInterval yearMonth;
    yearMonth.m_year = 5;
    yearMonth.m_month = 11;
    TDWDayHourInterval dayHour;
    dayHour.m_day = 9;
    dayHour.m_hour = 23;
    dayHour.m_isNegative = true;
    TDWDayMinuteInterval dayMinute;
    dayMinute.m_day = 1;
    dayMinute.m_hour = 2;
    dayMinute.m_minute = 3;
    TDWDaySecondInterval daySecond;
    daySecond.m_day = 1;
    daySecond.m_hour = 2;
    daySecond.m_minute = 3;
    daySecond.m_second = 4;
    daySecond.m_fraction = 5;
    daySecond.m_isNegative = true;
    TDWHourMinuteInterval hourMinute;
    hourMinute.m_hour = 8;
    hourMinute.m_minute = 9;
    TDWHourSecondInterval hourSecond;
    hourSecond.m_hour = 6;
    hourSecond.m_minute = 7;
    hourSecond.m_second = 8;
    hourSecond.m_fraction = 9;
    TDWMinuteSecondInterval minuteSecond;
    minuteSecond.m_minute = 59;
    minuteSecond.m_second = 58;
    minuteSecond.m_fraction = 57;
    minuteSecond.m_isNegative = true;
    TDWSecondInterval second;
    // A value above 59 is fine for this test, as the bytes are only copied and read back.
    second.m_second = 61;
    second.m_fraction = 62;

    struct Case
    {
        char const* name;
        TypeDescriptor const& descriptor;
        std::vector<unsigned char> bytes;
        // Expected texts in the order of the descriptor's field list, with the sign of an interval
        // last.
        std::vector<std::string> fields;
    } const cases[] = {
        {"exact numeric", TypeDescriptor::s_exactNumericTypeDesc, BytesOf(numeric), numericFields},
        {"date", TypeDescriptor::s_dateTypeDesc, BytesOf(date), {"-44", "3", "15"}},
        {"time", TypeDescriptor::s_timeTypeDesc, BytesOf(time), {"13", "45", "59", "123456789"}},
        {"timestamp",
         TypeDescriptor::s_timestampTypeDesc,
         BytesOf(timestamp),
         {"2024", "2", "29", "23", "59", "58", "999"}},
        {"GUID",
         TypeDescriptor::s_guidTypeDesc,
         BytesOf(guid),
         {"19088743", "35243", "52719", "0123456789ABCDEF", "1"}},
        {"single field", TypeDescriptor::s_singleFieldIntervalTypeDesc, BytesOf(single), {"7", "1"}},
        {"year to month", TypeDescriptor::s_yearMonthIntervalTypeDesc, BytesOf(yearMonth), {"5", "11", "0"}},
        {"day to hour", TypeDescriptor::s_dayHourIntervalTypeDesc, BytesOf(dayHour), {"9", "23", "1"}},
        {"day to minute", TypeDescriptor::s_dayMinuteIntervalTypeDesc, BytesOf(dayMinute), {"1", "2", "3", "0"}},
        {"day to second",
         TypeDescriptor::s_daySecondIntervalTypeDesc,
         BytesOf(daySecond),
         {"1", "2", "3", "4", "5", "1"}},
        {"hour to minute", TypeDescriptor::s_hourMinuteIntervalTypeDesc, BytesOf(hourMinute), {"8", "9", "0"}},
        {"hour to second",
         TypeDescriptor::s_hourSecondIntervalTypeDesc,
         BytesOf(hourSecond),
         {"6", "7", "8", "9", "0"}},
        {"minute to second",
         TypeDescriptor::s_minuteSecondIntervalTypeDesc,
         BytesOf(minuteSecond),
         {"59", "58", "57", "1"}},
        {"second", TypeDescriptor::s_secondIntervalTypeDesc, BytesOf(second), {"61", "62", "0"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The type size must equal sizeof the class, trailing padding included, and not merely the
        // end of the last field.
        EXPECT_EQ(c.bytes.size(), c.descriptor.GetTypeSize());
        std::vector<std::string> read;
        for (Field const& field : c.descriptor.GetFields())
        {
            read.push_back(ReadField(c.bytes.data(), field));
        }
        // Comparing whole vectors also catches a descriptor with a field too many or too few.
        EXPECT_EQ(c.fields, read);
    }
}

// Calls the validation function the way a user of the descriptor would, first on a good value and
// then on two damaged copies of it.
TEST(TypeDescriptor, ExactNumericsAreValidatedThroughTheirLayout)
{
    TypeDescriptor const descriptor = TypeDescriptor::s_exactNumericTypeDesc;
    // The pointer is called below, so a null one has to end the test here.
    ASSERT_NE(nullptr, descriptor.GetValidationFunction());
    EXPECT_EQ(nullptr, descriptor.GetContext());
    std::vector<unsigned char> bytes = BytesOf(TDWExactNumericType("12.5", 4, true));
    // The undamaged bytes must pass first. Only then do the later throws show that the changed
    // byte is the cause.
    EXPECT_NO_THROW(descriptor.GetValidationFunction()(descriptor.GetContext(), bytes.data(), 68));

    // Corrupted through the fields the layout names: the word count and the sign.
    Field const& wordCount = descriptor.GetFields()[14];
    Field const& sign = descriptor.GetFields()[15];
    // Each kind of damage gets its own copy, so the bad word count cannot hide whether the bad
    // sign is noticed.
    std::vector<unsigned char> badCount(bytes);
    // One more than the fourteen coefficient words the layout holds.
    badCount[wordCount.m_offset] = 15;
    EXPECT_THROW(descriptor.GetValidationFunction()(nullptr, badCount.data(), 68), SupportException);
    std::vector<unsigned char> badSign(bytes);
    // Zero is not an accepted sign, so a value whose sign byte was merely cleared is refused.
    badSign[sign.m_offset] = 0;
    EXPECT_THROW(descriptor.GetValidationFunction()(nullptr, badSign.data(), 68), SupportException);
}

// Character and binary types have no fixed layout. They get a single variable-bytes field at
// offset 0 whose size is the largest byte count the column can have.
TEST(TypeDescriptor, CharacterAndBinaryTypesGetOneVariableField)
{
    TypeMaker maker;
    struct Case
    {
        int16_t sqlType;
        EncodingType encoding;
        // Counted in characters for the character types. The byte size is this times the width of
        // a code unit: 10 gives 20 in UTF-16, 40 in UTF-32 and 10 in UTF-8.
        uint64_t length;
        // A field size has 32 bits, so larger products are capped and not wrapped. 2147483648
        // UTF-16 units need 4294967296 bytes, one more than fits, and give 4294967295; a wrapped
        // product would have been 0.
        uint32_t size;
    } const cases[] = {
        {SQL_WVARCHAR, ENC_UTF_16LE, 10, 20},
        {SQL_WVARCHAR, ENC_UTF_8, 10, 10},
        {SQL_WCHAR, ENC_UTF_32LE, 10, 40},
        {SQL_WLONGVARCHAR, ENC_UTF_16LE, 0, 0},
        {SQL_CHAR, ENC_UTF_8, 255, 255},
        {SQL_VARCHAR, ENC_LATIN1, 7, 7},
        {SQL_LONGVARCHAR, ENC_UTF_8, 1, 1},
        {SQL_BINARY, ENC_UTF_8, 16, 16},
        {SQL_VARBINARY, ENC_UTF_8, 8000, 8000},
        {SQL_LONGVARBINARY, ENC_UTF_8, 4294967295u, 4294967295u},
        // Lengths whose byte size passes 32 bits say the most a field size can.
        {SQL_WLONGVARCHAR, ENC_UTF_16LE, 2147483648u, 4294967295u},
        {SQL_WLONGVARCHAR, ENC_UTF_32LE, 1ULL << 40, 4294967295u},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("SQL type " + std::to_string(c.sqlType) + " length " + std::to_string(c.length));
        SqlTypeMetadata* metadata = maker.Metadata(c.sqlType);
        metadata->SetEncoding(c.encoding);
        metadata->SetLengthOrIntervalPrecision(c.length);
        TypeDescriptor const descriptor = TypeDescriptor::GetDescriptorForStandardType(*metadata);
        // Ends the test before the element access below if the list is empty.
        ASSERT_EQ(1u, descriptor.GetFields().size());
        // The extra parentheses keep the preprocessor from splitting the braced field at its
        // commas into further macro arguments.
        EXPECT_EQ((Field{FIELD_VAR_BYTES, 0, c.size}), descriptor.GetFields()[0]);
        // Zero because the length varies; it is the value that turns off the constructor's size
        // test.
        EXPECT_EQ(0u, descriptor.GetTypeSize());
        EXPECT_EQ(nullptr, descriptor.GetValidationFunction());
    }
}

// Two different refusals: one for metadata that carries a user data type, and one for a TDW type
// that has no layout.
TEST(TypeDescriptor, NonStandardAndUnlaidTypesAreRefused)
{
    TypeMaker maker;
    char const* const nonStandard = "Kadro::TypeDescriptor::GetDescriptorForStandardType(): Non-standard type given.";
    char const* const invalid = "Kadro::TypeDescriptor::GetDescriptorForStandardType(): Invalid TDWType.";

    // SQL_INTEGER has a layout by itself, so the user data type set next is the only ground for
    // refusing it.
    SqlTypeMetadata* userType = maker.Metadata(SQL_INTEGER);
    userType->SetUserDataType(3);
    EXPECT_EQ(nonStandard, RuntimeError([&] { TypeDescriptor::GetDescriptorForStandardType(*userType); }));

    for (TDWType type : {TDW_SQL_NOTYPE, TDW_SQL_CUSTOM, TDW_C_CHAR, TDW_C_SLONG})
    {
        SCOPED_TRACE(type);
        SqlTypeMetadata* metadata = maker.Metadata(SQL_INTEGER);
        // Overwrites the TDW type after the maker has set a good one. The C types are refused as
        // well, although they name character and integer data.
        metadata->SetTDWType(type);
        EXPECT_EQ(invalid, RuntimeError([&] { TypeDescriptor::GetDescriptorForStandardType(*metadata); }));
    }
}

// The refusal must throw at both log levels; the level decides only whether an entry is written as
// well.
TEST(TypeDescriptor, AnUnlaidTypeIsLoggedToTheDriverLogAboveFatal)
{
    TypeMaker maker;
    SqlTypeMetadata* metadata = maker.Metadata(SQL_INTEGER);
    metadata->SetTDWType(TDW_SQL_NOTYPE);
    for (LogLevel level : {LOG_FATAL, LOG_ERROR})
    {
        SCOPED_TRACE(level);
        // A new logger for each level keeps the recorded calls of one pass out of the next.
        DataSideTest::CallRecordingLogger log(level);
        DataSideTest::PropertyDriver driver;
        driver.m_log = &log;
        // Declared after the driver and the logger, and so destroyed before them at the end of the
        // pass, while both still exist.
        DataSideTest::ScopedDriver installed(driver);
        EXPECT_THROW(TypeDescriptor::GetDescriptorForStandardType(*metadata), std::runtime_error);
        if (LOG_FATAL == level)
        {
            // The entry is of kind "error", which a log set to fatal only does not take.
            EXPECT_TRUE(log.m_calls.empty());
            continue;
        }
        ASSERT_EQ(1u, log.m_calls.size());
        EXPECT_EQ("error", log.m_calls[0].kind);
        EXPECT_EQ("Kadro::DAZ::TypeDescriptor::GetDescriptorForStandardType", log.m_calls[0].where);
        // The 4 is SQL_INTEGER: the SQL type stays in the metadata when only the TDW type is
        // overwritten, and the message reports both.
        EXPECT_EQ("Invalid TDWType 79 (SQL type is: 4)", log.m_calls[0].text);
    }
}

// The lookup through ServerSemantics must give the same descriptor as the static one for a
// standard type and must refuse a user data type in the same manner, by a runtime error.
TEST(TypeDescriptor, ServerSemanticsAnswerTheStandardLayout)
{
    TypeMaker maker;
    DataSideTest::PropertyDriver driver;
    ServerSemantics semantics(&driver);
    ExpectSame(semantics.CreateTypeDescriptor(*maker.Metadata(SQL_TYPE_TIMESTAMP)),
               TypeDescriptor::s_timestampTypeDesc);
    SqlTypeMetadata* metadata = maker.Metadata(SQL_INTEGER);
    metadata->SetUserDataType(1);
    EXPECT_THROW(semantics.CreateTypeDescriptor(*metadata), std::runtime_error);
}
