// The descriptor header, the field kinds and the type-code conversions.

#include "Descriptor/DescriptorHelper.h"
#include "CInterface/ODBCExports.h"
#include "Descriptor/DescriptorHeader.h"
#include "Support/ErrorException.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using Kadro::ODBC::DescFieldType;
    using Kadro::ODBC::DescriptorHeader;
    using Kadro::ODBC::DescriptorHelper;
    using Kadro::Support::ErrorException;

    // Puts the SQLSTATE and the message key in one string, such as "07009 IllegalArgument", so
    // that a single comparison checks both.
    std::string StateOf(ErrorException const& in_error)
    {
        return std::string(in_error.GetSQLState().c_str()) + " " +
               in_error.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    // Runs the call and returns its error as text, or "none" if nothing was thrown, so a missing
    // error shows up as a plain mismatch. An exception of another type is not caught here and
    // fails the test.
    template <class TCall>
    std::string Failure(TCall&& in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& error)
        {
            return StateOf(error);
        }
        return "none";
    }

    /// Counts the identifiers it is asked about; answers 32-bit unsigned for all of them.
    class CountingUtilities : public Kadro::Support::SqlDataTypeUtilities
    {
    public:
        // Logs the identifier before answering. The override is const, so the list has to be
        // mutable.
        Kadro::Support::AttributeType GetCustomMetadataFieldType(int16_t in_fieldId) const override
        {
            asked.push_back(in_fieldId);
            return Kadro::Support::ATTR_UINT32;
        }

        mutable std::vector<int16_t> asked;
    };

    TEST(DescriptorHeaderTest, DefaultsAndSizes)
    {
        DescriptorHeader header;
        // The variables start at values that differ from the defaults, so a read that writes
        // nothing cannot pass.
        int16_t small = -1;
        int32_t length = 0;
        header.GetField(SQL_DESC_ALLOC_TYPE, &small, &length);
        EXPECT_EQ(SQL_DESC_ALLOC_AUTO, small);
        // The reported length is the size of the field's value in bytes: 2 for a 16-bit field, and
        // 8 for the bind type, which fills the whole 64-bit variable.
        EXPECT_EQ(2, length);
        header.GetField(SQL_DESC_COUNT, &small, &length);
        EXPECT_EQ(0, small);
        EXPECT_EQ(2, length);
        uint64_t wide = 99;
        header.GetField(SQL_DESC_BIND_TYPE, &wide, &length);
        EXPECT_EQ(0u, wide);
        EXPECT_EQ(8, length);
        // The pointer first refers to a real variable, so null afterwards proves that the field
        // was written. These reads also show that the length argument may be null.
        for (int16_t field : {SQL_DESC_ARRAY_STATUS_PTR, SQL_DESC_BIND_OFFSET_PTR, SQL_DESC_ROWS_PROCESSED_PTR})
        {
            void* pointer = &wide;
            header.GetField(field, &pointer, nullptr);
            EXPECT_EQ(nullptr, pointer) << field;
        }
    }

    // Each refused write is followed by a read of the old value where the header has one, so a
    // setter that stored first and checked later would fail.
    TEST(DescriptorHeaderTest, RefusedWritesLeaveTheHeaderAsItWas)
    {
        DescriptorHeader header;
        int16_t count = 4;
        header.SetField(SQL_DESC_COUNT, &count);
        count = -1;
        EXPECT_EQ("07009 IllegalArgument", Failure([&]() { header.SetField(SQL_DESC_COUNT, &count); }));
        EXPECT_EQ(4, header.GetCount());
        // Zero is the lowest count accepted, right next to the refused -1.
        count = 0;
        header.SetField(SQL_DESC_COUNT, &count);
        EXPECT_EQ(0, header.GetCount());
        int16_t user = SQL_DESC_ALLOC_USER;
        // The allocation type can be read but not set, even to a valid constant.
        EXPECT_EQ("HY000 CannotSetDescAllocType", Failure([&]() { header.SetField(SQL_DESC_ALLOC_TYPE, &user); }));
        EXPECT_EQ(SQL_DESC_ALLOC_AUTO, header.GetAllocType());
        // The type belongs to a descriptor record, not to the header, so writing and reading it
        // are both refused. The variable serves merely as storage here.
        EXPECT_EQ("HY000 InvalidDescFieldIdent", Failure([&]() { header.SetField(SQL_DESC_TYPE, &user); }));
        EXPECT_EQ("HY000 InvalidDescFieldIdent", Failure([&]() { header.GetField(SQL_DESC_TYPE, &user, nullptr); }));
    }

    // The kind decides how wide a value is read or written through the caller's pointer, so a
    // wrong entry would touch too many or too few bytes.
    TEST(DescriptorHelperTest, FieldKinds)
    {
        CountingUtilities utilities;
        struct
        {
            int16_t field;
            DescFieldType kind;
        } const cases[] = {
            {SQL_DESC_DATA_PTR, Kadro::ODBC::DESC_FIELD_POINTER},
            {SQL_DESC_NAME, Kadro::ODBC::DESC_FIELD_WSTRING},
            {SQL_DESC_CONCISE_TYPE, Kadro::ODBC::DESC_FIELD_INT16},
            {16385, Kadro::ODBC::DESC_FIELD_INT16},
            {16387, Kadro::ODBC::DESC_FIELD_INT16},
            {16386, Kadro::ODBC::DESC_FIELD_INT32},
            {SQL_DESC_OCTET_LENGTH, Kadro::ODBC::DESC_FIELD_INTNATIVE},
            {SQL_DESC_BIND_TYPE, Kadro::ODBC::DESC_FIELD_UINTNATIVE},
            {SQL_DESC_LENGTH, Kadro::ODBC::DESC_FIELD_UINTNATIVE},
        };
        for (auto const& entry : cases)
        {
            EXPECT_EQ(entry.kind, DescriptorHelper::GetFieldType(entry.field, utilities)) << entry.field;
        }
        // The fields in the table, including 16385 to 16387, are settled without asking the
        // utilities object.
        EXPECT_TRUE(utilities.asked.empty());
        // Identifiers outside the built-in set go to the utilities object, and its 32-bit unsigned
        // answer is mapped to the matching field kind. The list checked below shows one question
        // for each, in call order.
        EXPECT_EQ(Kadro::ODBC::DESC_FIELD_UINT32, DescriptorHelper::GetFieldType(30, utilities));
        EXPECT_EQ(Kadro::ODBC::DESC_FIELD_UINT32, DescriptorHelper::GetFieldType(7, utilities));
        EXPECT_EQ((std::vector<int16_t>{30, 7}), utilities.asked);
        // An attribute type with no matching field kind throws. The message key is the one the
        // header uses, but the state is HY091, not HY000.
        EXPECT_EQ(
            "HY091 InvalidDescFieldIdent",
            Failure([&]() { DescriptorHelper::MapToDescFieldType(static_cast<Kadro::Support::AttributeType>(1)); }));
    }

    TEST(DescriptorHelperTest, StringFields)
    {
        EXPECT_TRUE(DescriptorHelper::IsStringField(SQL_DESC_NAME));
        EXPECT_TRUE(DescriptorHelper::IsStringField(SQL_DESC_TYPE_NAME));
        // Identifiers that are not string fields answer false without an error, even a negative
        // one.
        EXPECT_FALSE(DescriptorHelper::IsStringField(19));
        EXPECT_FALSE(DescriptorHelper::IsStringField(SQL_DESC_DATA_PTR));
        EXPECT_FALSE(DescriptorHelper::IsStringField(-1));
        EXPECT_STREQ("SQL_COLUMN_LENGTH", DescriptorHelper::GetFieldName(3));
        // A field can have a known kind and still no name: 16386 is a 32-bit integer above, but
        // gives null here, so callers must check before printing.
        EXPECT_EQ(nullptr, DescriptorHelper::GetFieldName(16386));
    }

    TEST(DescriptorHelperTest, TypeCodes)
    {
        // Each row holds a concise type, its verbose type and its subcode. Thus 93 splits into 9
        // and 3, and the older code 11 gives the same pair; 113 splits into 10 and 13. The values
        // 94 and 100 lie just outside the datetime and interval ranges, so they stay as they are
        // with subcode 0.
        struct
        {
            int16_t concise;
            int16_t type;
            int16_t code;
        } const cases[] = {{9, 9, 1},   {10, 9, 2},    {11, 9, 3},   {91, 9, 1},    {92, 9, 2},
                           {93, 9, 3},  {101, 10, 1},  {103, 10, 3}, {113, 10, 13}, {12, 12, 0},
                           {94, 94, 0}, {100, 100, 0}, {4, 4, 0},    {-8, -8, 0}};
        for (auto const& entry : cases)
        {
            EXPECT_EQ(entry.type, DescriptorHelper::GetDescTypeFromConciseType(entry.concise)) << entry.concise;
            EXPECT_EQ(entry.code, DescriptorHelper::GetIntervalCodeFromConciseType(entry.concise)) << entry.concise;
        }
        // The way back yields the newer datetime codes: subcode 3 gives 93, not 11, so a round
        // trip from an older code does not return the same number.
        EXPECT_EQ(93, DescriptorHelper::GetConciseTypeForDatetimeSubcode(3));
        EXPECT_EQ(101, DescriptorHelper::GetConciseTypeForIntervalSubcode(1));
        EXPECT_EQ(113, DescriptorHelper::GetConciseTypeForIntervalSubcode(13));
        // Valid datetime subcodes are 1 to 3, so 0 and 4 test both edges.
        for (int16_t bad : {0, 4, -1})
        {
            EXPECT_EQ("HY021 InvalidDatetimeSubcodeIdent",
                      Failure([&]() { DescriptorHelper::GetConciseTypeForDatetimeSubcode(bad); }));
        }
        // Valid interval subcodes run from 1 to 13, with 0 and 14 just outside.
        for (int16_t bad : {0, 14, -3})
        {
            EXPECT_EQ("HY021 InvalidIntevalSubcodeIdent",
                      Failure([&]() { DescriptorHelper::GetConciseTypeForIntervalSubcode(bad); }));
        }
        // These two take a subcode, not a concise type, and answer false outside the range instead
        // of throwing.
        EXPECT_FALSE(DescriptorHelper::IsDatetimeCode(0));
        EXPECT_TRUE(DescriptorHelper::IsDatetimeCode(3));
        EXPECT_FALSE(DescriptorHelper::IsIntervalCode(14));
    }

    TEST(DescriptorHelperTest, SetDescRecWritesTheConciseTypeOfADatetimeOrIntervalAndTheTypeOfAnyOther)
    {
        // SQL_DATETIME or SQL_INTERVAL alone does not say which kind is meant, so the subcode is
        // folded into a concise type: SQL_INTERVAL with the year code gives SQL_INTERVAL_YEAR.
        // Other types are complete in themselves and go to the type field.
        struct
        {
            int16_t type;
            int16_t subcode;
            int16_t field;
            int16_t value;
        } const cases[] = {
            {SQL_DATETIME, SQL_CODE_DATE, SQL_DESC_CONCISE_TYPE, SQL_TYPE_DATE},
            {SQL_DATETIME, SQL_CODE_TIMESTAMP, SQL_DESC_CONCISE_TYPE, SQL_TYPE_TIMESTAMP},
            {SQL_INTERVAL, SQL_CODE_YEAR, SQL_DESC_CONCISE_TYPE, SQL_INTERVAL_YEAR},
            {SQL_INTERVAL, SQL_CODE_MINUTE_TO_SECOND, SQL_DESC_CONCISE_TYPE, SQL_INTERVAL_MINUTE_TO_SECOND},
            // The subcode of any other type is not looked at.
            {SQL_INTEGER, SQL_CODE_DATE, SQL_DESC_TYPE, SQL_INTEGER},
            {SQL_VARCHAR, 99, SQL_DESC_TYPE, SQL_VARCHAR}};
        for (auto const& entry : cases)
        {
            // Adds the type and subcode to a failure message, since both checks share the same
            // lines for each row.
            SCOPED_TRACE(std::to_string(entry.type) + " " + std::to_string(entry.subcode));
            DescriptorHelper::TypeFieldWrite const write =
                DescriptorHelper::GetRecordTypeField(entry.type, entry.subcode);
            EXPECT_EQ(entry.field, write.m_fieldId);
            EXPECT_EQ(entry.value, write.m_value);
        }
        // SQL_CODE_YEAR is 1, so this passes 4, the first value above the datetime subcodes.
        EXPECT_EQ("HY021 InvalidDatetimeSubcodeIdent",
                  Failure([]() { DescriptorHelper::GetRecordTypeField(SQL_DATETIME, SQL_CODE_YEAR + 3); }));
        EXPECT_EQ("HY021 InvalidIntevalSubcodeIdent",
                  Failure([]() { DescriptorHelper::GetRecordTypeField(SQL_INTERVAL, 0); }));
    }

    // The mapping runs both ways: 93 becomes 11 for an ODBC 2 application, and 11 becomes 93 for
    // an ODBC 3 one. A code already in the right form, such as 91 after conversion to 9, must not
    // be changed again.
    TEST(DescriptorHelperTest, DateCodesFollowTheApplicationsVersion)
    {
        EXPECT_EQ(11, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(93, SQL_OV_ODBC2));
        EXPECT_EQ(9, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(91, SQL_OV_ODBC2));
        EXPECT_EQ(93, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(11, SQL_OV_ODBC3_80));
        EXPECT_EQ(92, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(10, SQL_OV_ODBC3));
        // An integer type is the same in both versions and passes through untouched.
        EXPECT_EQ(4, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(4, SQL_OV_ODBC2));
        EXPECT_EQ(93, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(93, SQL_OV_ODBC3));
        // A version number that is not recognised throws, so the datetime code is never returned
        // unadapted for it.
        EXPECT_EQ("HY000 GenErr1", Failure([]() { DescriptorHelper::AdaptConciseTypeWithOdbcVersion(93, 1); }));
    }
}
