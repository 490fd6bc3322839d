/*
 * Exercises the ODBC column metadata that a SqlTypeMetadataFactory builds: sizes, precision and
 * scale checks, shared type texts, sign changes, type changes and driver hooks. Most tests obtain
 * an object through the fixture's Make, change it with setters and read the derived values back.
 * Several setters recompute other values or depend on the current type, so the order of calls
 * inside a test matters. Some tests also change process-wide statics, namely the leading-zero
 * switch and the default encodings, and do so beside a scoped object declared beforehand.
 */
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include "Support/ConversionUtilities.h"
#include "Support/SupportException.h"

#include "TDWTestHelpers.h"
#include "TypeTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <memory>

using namespace Kadro::Support;
using TdwTest::Narrow;

namespace
{
    class SqlTypeMetadataTest : public ::testing::Test
    {
    protected:
        // Wraps the factory's raw pointer at once, so the metadata is freed even when a later
        // check throws. It uses the fixture's own factory; tests that need other encodings or
        // hooks build their own instead.
        std::unique_ptr<SqlTypeMetadata> Make(int16_t in_sqlType, bool in_isUnsigned = false,
                                              TDWBufferOwnership in_ownership = TDW_BUFFER_OWNED)
        {
            return std::unique_ptr<SqlTypeMetadata>(
                m_factory.CreateNewSqlTypeMetadata(in_sqlType, in_isUnsigned, in_ownership));
        }

        // Members are constructed in declaration order and destroyed in reverse, so this exists
        // before the factory is built and until after it is gone. Keep it first.
        TdwTest::ScopedTypeSingletons m_singletons;
        SqlTypeMetadataFactory m_factory;
    };

    /// Puts the leading-zero switch back when the scope ends.
    class ScopedLeadingZero
    {
    public:
        // The old value is saved in the initializer list, before the body overwrites the static.
        // Nested scopes therefore unwind correctly, each restoring what it found.
        explicit ScopedLeadingZero(bool in_value) : m_old(ConversionUtilities::s_keepNumstringLeadingZero)
        {
            ConversionUtilities::s_keepNumstringLeadingZero = in_value;
        }
        ~ScopedLeadingZero() { ConversionUtilities::s_keepNumstringLeadingZero = m_old; }

    private:
        bool m_old;
    };
}

TEST_F(SqlTypeMetadataTest, TimeAndIntervalSizesFollowThePrecision)
{
    // Expected sizes, built from the text form. A day-to-second interval with leading precision 2
    // and six fraction digits takes 2 for the days, 9 for the separators and hh:mm:ss, 1 for the
    // point and 6 for the fraction, which makes 18. The display size is one more, 19. With no
    // fraction the column size is 11 but the display size 13, so intervals ending in seconds get
    // two extra characters at precision 0. Timestamps and times show no such difference.
    struct Row
    {
        int16_t sqlType;
        uint64_t leading;
        int16_t precision;
        uint32_t columnSize;
        uint32_t displaySize;
    } rows[] = {
        {SQL_TYPE_TIMESTAMP, 0, 0, 19, 19},
        {SQL_TYPE_TIMESTAMP, 0, 6, 26, 26},
        {SQL_TYPE_TIME, 0, 3, 12, 12},
        {SQL_TYPE_TIME, 0, 0, 8, 8},
        {SQL_INTERVAL_DAY_TO_SECOND, 2, 6, 18, 19},
        {SQL_INTERVAL_DAY_TO_SECOND, 2, 0, 11, 13},
        {SQL_INTERVAL_SECOND, 5, 0, 5, 7},
        {SQL_INTERVAL_SECOND, 5, 3, 9, 10},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 9, 0, 12, 14},
        {SQL_INTERVAL_HOUR_TO_SECOND, 9, 9, 25, 26},
        {SQL_INTERVAL_YEAR, 9, 0, 9, 10},
        {SQL_INTERVAL_YEAR_TO_MONTH, 4, 0, 7, 8},
        {SQL_INTERVAL_DAY_TO_MINUTE, 3, 0, 9, 10},
    };
    for (const Row& row : rows)
    {
        // All rows share the same check lines, so a failure needs this trace to tell which row it
        // came from.
        SCOPED_TRACE(std::to_string(row.sqlType) + " " + std::to_string(row.leading) + " " +
                     std::to_string(row.precision));
        std::unique_ptr<SqlTypeMetadata> md = Make(row.sqlType);
        // Only intervals have a leading precision; the other rows carry 0 as a filler that is
        // never applied.
        if (md->IsIntervalType())
        {
            md->SetLengthOrIntervalPrecision(row.leading);
        }
        md->SetPrecision(row.precision);
        EXPECT_EQ(row.columnSize, md->GetColumnSize(0u));
        EXPECT_EQ(row.displaySize, md->GetDisplaySize(0u));
    }
}

TEST_F(SqlTypeMetadataTest, ExactNumericSizesAndOctetLength)
{
    std::unique_ptr<SqlTypeMetadata> numeric = Make(SQL_NUMERIC);
    numeric->SetPrecision(10);
    // Scale equal to precision leaves no digit before the point. The 10 digits, a sign and a point
    // need 12 characters, and the optional leading zero makes 13.
    numeric->SetScale(10);
    {
        ScopedLeadingZero on(true);
        EXPECT_EQ(13u, numeric->GetDisplaySize(0u));
    }
    {
        ScopedLeadingZero off(false);
        EXPECT_EQ(12u, numeric->GetDisplaySize(0u));
    }
    // With scale 2 there are already eight digits before the point, so the switch adds nothing and
    // 12 suffices even when it is on.
    numeric->SetScale(2);
    {
        ScopedLeadingZero on(true);
        EXPECT_EQ(12u, numeric->GetDisplaySize(0u));
    }
    EXPECT_EQ(10u, numeric->GetColumnSize(0u));

    numeric->SetPrecision(20);
    EXPECT_EQ(22u, numeric->GetOctetLength());
    EXPECT_EQ(22u, numeric->GetDisplaySize(0u));

    std::unique_ptr<SqlTypeMetadata> decimal = Make(SQL_DECIMAL);
    decimal->SetPrecision(20);
    // A plain DECIMAL reports a fixed 136 whatever its precision, unlike NUMERIC above, where 20
    // digits give 20 + 2 = 22.
    EXPECT_EQ(136u, decimal->GetOctetLength());
    EXPECT_EQ(136u, decimal->GetDisplaySize(0u));
    // A driver's own decimal type sizes by its precision.
    decimal->SetUserDataType(3);
    // The precision is the same 20 as before; with the user data type set, the result is now 22
    // instead of 136.
    decimal->SetPrecision(20);
    EXPECT_EQ(22u, decimal->GetOctetLength());
    EXPECT_EQ(22u, decimal->GetDisplaySize(0u));
}

// Limits apply only to types that have them: timestamps and intervals accept 0 to 9, NUMERIC
// refuses negatives, and VARCHAR takes even -5. A rejected value must leave the old one in place.
TEST_F(SqlTypeMetadataTest, PrecisionChecksDependOnTheTypeAtTheTimeOfTheCall)
{
    std::unique_ptr<SqlTypeMetadata> timestamp = Make(SQL_TYPE_TIMESTAMP);
    timestamp->SetPrecision(9);
    EXPECT_EQ(9, timestamp->GetPrecision());
    try
    {
        timestamp->SetPrecision(10);
        // Reached only if the call above did not throw; without it a missing exception would let
        // the test pass silently.
        ADD_FAILURE() << "no exception";
    }
    catch (const BadPrecisionException& e)
    {
        EXPECT_EQ("MaxPrecisionExceeded", TdwTest::KeyOf(e));
        // Parameter 0 is the rejected value and parameter 1 the limit.
        EXPECT_EQ("10", TdwTest::Param(e, 0));
        EXPECT_EQ("9", TdwTest::Param(e, 1));
    }
    EXPECT_EQ(9, timestamp->GetPrecision());
    EXPECT_TDW_ERROR(timestamp->SetPrecision(-1), KD_ERR_PREC_LESS_THAN_ZERO);

    std::unique_ptr<SqlTypeMetadata> interval = Make(SQL_INTERVAL_DAY_TO_SECOND);
    EXPECT_TDW_ERROR(interval->SetPrecision(10), KD_ERR_PREC_EXCEEDED);
    EXPECT_TDW_ERROR(interval->SetPrecision(-2), KD_ERR_PREC_LESS_THAN_ZERO);
    try
    {
        // The leading precision has the same limit of 9 as the fraction, but goes through a
        // different setter. The later check for 2 shows that the interval's earlier value survives
        // the refusal.
        interval->SetLengthOrIntervalPrecision(10);
        ADD_FAILURE() << "no exception";
    }
    catch (const BadPrecisionException& e)
    {
        EXPECT_EQ("10", TdwTest::Param(e, 0));
        EXPECT_EQ("9", TdwTest::Param(e, 1));
    }
    EXPECT_EQ(2u, interval->GetLengthOrIntervalPrecision());

    std::unique_ptr<SqlTypeMetadata> numeric = Make(SQL_NUMERIC);
    EXPECT_TDW_ERROR(numeric->SetPrecision(-1), KD_ERR_PREC_LESS_THAN_ZERO);
    // By the precision-plus-two rule 40 corresponds to 38 digits, so the refused -1 had no effect
    // on the size.
    EXPECT_EQ(40u, numeric->GetOctetLength());

    std::unique_ptr<SqlTypeMetadata> varchar = Make(SQL_VARCHAR);
    varchar->SetLengthOrIntervalPrecision(10);
    varchar->SetPrecision(-5);
    EXPECT_EQ(10u, varchar->GetLengthOrIntervalPrecision());
    EXPECT_EQ(-5, varchar->GetPrecision());
}

TEST_F(SqlTypeMetadataTest, ColumnSizeOfA64BitLength)
{
    // Larger than 4294967295, the highest 32-bit unsigned value, so any narrowing on the way would
    // change it.
    const uint64_t big = 5000000000ull;
    EXPECT_EQ(big, Make(SQL_VARCHAR)->GetColumnSize(big));
    EXPECT_EQ(big, Make(SQL_LONGVARBINARY)->GetColumnSize(big));
    // INTEGER ignores the length it is given and answers 10. The cast keeps the argument 64 bits
    // wide, as in the neighbouring calls.
    EXPECT_EQ(10u, Make(SQL_INTEGER)->GetColumnSize(uint64_t(7)));
    try
    {
        // Although INTEGER's size does not depend on the length, a length that does not fit 32
        // bits is still refused rather than ignored.
        Make(SQL_INTEGER)->GetColumnSize(big);
        ADD_FAILURE() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("NumberCastError", TdwTest::KeyOf(e));
        EXPECT_EQ("5000000000", TdwTest::Param(e, 0));
        EXPECT_EQ("due to being outside the bound of the new type.", TdwTest::Param(e, 3));
        EXPECT_EQ("GetColumnSize", TdwTest::Param(e, 4));
    }
}

// Two hex digits per byte: a binary length past 2^31 has no 32-bit display size.
TEST_F(SqlTypeMetadataTest, BinaryDisplaySizeDoesNotWrap)
{
    std::unique_ptr<SqlTypeMetadata> binary = Make(SQL_VARBINARY);
    // The largest length that works: 2 * 2147483647 = 4294967294, one below the 32-bit maximum.
    // One byte more doubles to 4294967296, which would wrap to 0.
    EXPECT_EQ(4294967294u, binary->GetDisplaySize(2147483647u));
    try
    {
        binary->GetDisplaySize(2147483648u);
        ADD_FAILURE() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("NumberCastError", TdwTest::KeyOf(e));
        // The error reports the doubled size, not the length passed in.
        EXPECT_EQ("4294967296", TdwTest::Param(e, 0));
    }
}

TEST_F(SqlTypeMetadataTest, ValidityFieldsAndCopies)
{
    std::unique_ptr<SqlTypeMetadata> numeric = Make(SQL_NUMERIC);
    numeric->CheckValidity();
    // The setter accepts a negative scale without complaint; only CheckValidity reports it, and
    // only for types where scale counts. The VARCHAR below passes with the same -1.
    numeric->SetScale(-1);
    EXPECT_TDW_ERROR(numeric->CheckValidity(), KD_ERR_SCALE_LESS_THAN_ZERO);
    std::unique_ptr<SqlTypeMetadata> varchar = Make(SQL_VARCHAR);
    varchar->SetScale(-1);
    varchar->CheckValidity();

    try
    {
        varchar->GetField(1);
        ADD_FAILURE() << "no exception";
    }
    catch (const InvalidOperationException& e)
    {
        EXPECT_EQ("InvalidOperation", TdwTest::KeyOf(e));
        EXPECT_EQ("TypeMetadata::GetField", TdwTest::Param(e, 0));
    }
    EXPECT_TDW_ERROR(varchar->SetField(1, AutoPtr<AttributeData>(AttributeData::MakeNewInt32AttributeData(1))),
                     KD_ERR_INVALID_OPR);
    // The refused SetField must not have left an entry behind.
    EXPECT_TRUE(varchar->GetCustomFields().empty());

    std::unique_ptr<SqlTypeMetadata> original = Make(SQL_WVARCHAR, false, TDW_BUFFER_ATTACHED);
    original->SetLengthOrIntervalPrecision(77);
    original->SetLiteralPrefix(kadro_wstring("N'"));
    original->SetDataSourceType(12);
    AutoPtr<SqlTypeMetadata> copy = original->Clone();
    // Changing the original after cloning shows that the copy holds its own prefix rather than
    // following the original.
    original->SetLiteralPrefix(kadro_wstring("x"));
    EXPECT_EQ(77u, copy->GetLengthOrIntervalPrecision());
    EXPECT_EQ("N'", Narrow(copy->GetLiteralPrefix()));
    EXPECT_EQ(12, copy->GetDataSourceType());
    EXPECT_EQ(TDW_BUFFER_ATTACHED, copy->GetBufferOwnership());
    EXPECT_TRUE(copy->IsWideCharacterType());
    EXPECT_EQ(original->GetEncoding(), copy->GetEncoding());
}

// The standard texts come from the type tables, shared by every metadata of the type: a copy
// keeps them past its original, and a text a metadata sets is its own, never the table's.
TEST_F(SqlTypeMetadataTest, StandardTextsAreTheTablesAndASetTextIsTheMetadatasOwn)
{
    // Joins the five texts with bars so that one comparison covers them all. An empty text shows
    // as two adjacent bars, or as a bar at the end.
    auto const texts = [](SqlTypeMetadata const& in_metadata)
    {
        return Narrow(in_metadata.GetTypeName()) + "|" + Narrow(in_metadata.GetLocalTypeName()) + "|" +
               Narrow(in_metadata.GetLiteralPrefix()) + "|" + Narrow(in_metadata.GetLiteralSuffix()) + "|" +
               Narrow(in_metadata.GetCreateParams());
    };
    struct Case
    {
        int16_t m_sqlType;
        bool m_unsigned;
        char const* m_texts;
    };
    // Each element names Case explicitly because a range-for cannot deduce a type from bare nested
    // braces. The unsigned INTEGER differs only in its local name, UINTEGER, while its type name
    // stays INTEGER.
    for (Case const& c :
         {Case{SQL_VARCHAR, false, "VARCHAR|VARCHAR|'|'|length"}, Case{SQL_INTEGER, true, "INTEGER|UINTEGER|||"},
          Case{SQL_DECIMAL, false, "DECIMAL|DECIMAL|||precision,scale"},
          Case{SQL_VARBINARY, false, "VARBINARY|VARBINARY|0x||length"}})
    {
        SCOPED_TRACE(c.m_sqlType);
        std::unique_ptr<SqlTypeMetadata> original = Make(c.m_sqlType, c.m_unsigned);
        EXPECT_EQ(c.m_texts, texts(*original));
        AutoPtr<SqlTypeMetadata> copy = original->Clone();
        original->SetTypeName(kadro_wstring("mine"));
        original->SetLocalTypeName(kadro_wstring("mine"));
        original->SetLiteralPrefix(kadro_wstring("<"));
        original->SetLiteralSuffix(kadro_wstring(">"));
        original->SetCreateParams(kadro_wstring("none"));
        EXPECT_EQ("mine|mine|<|>|none", texts(*original));
        // Destroying the original before reading the copy would expose a copy that still relied on
        // texts owned by the original.
        original.reset();
        EXPECT_EQ(c.m_texts, texts(*copy));
        // A newly made object must still show the standard texts, which proves that the setters
        // above did not write into the shared table.
        EXPECT_EQ(c.m_texts, texts(*Make(c.m_sqlType, c.m_unsigned)));
    }
}

// A real sign change moves an integer type to its counterpart and recomputes its sizes, while
// setting the sign it already has leaves everything alone.
TEST_F(SqlTypeMetadataTest, SignChangesSwitchTheIntegerTwins)
{
    std::unique_ptr<SqlTypeMetadata> integer = Make(SQL_INTEGER);
    integer->SetIsUnsigned(true);
    EXPECT_EQ(TDW_SQL_UINTEGER, integer->GetTDWType());
    // Ten characters hold 4294967295; the signed form needs eleven because of the minus in
    // -2147483648.
    EXPECT_EQ(10u, integer->GetDisplaySize(0u));
    EXPECT_EQ("UINTEGER", Narrow(integer->GetLocalTypeName()));
    // A deliberately odd size makes any recomputation visible: 99 survives the repeated sign, then
    // gives way to 11 on the real change.
    integer->SetDisplaySize(99);
    integer->SetIsUnsigned(true); // unchanged sign: nothing happens
    EXPECT_EQ(99u, integer->GetDisplaySize(0u));
    integer->SetIsUnsigned(false);
    EXPECT_EQ(TDW_SQL_SINTEGER, integer->GetTDWType());
    EXPECT_EQ(11u, integer->GetDisplaySize(0u));

    std::unique_ptr<SqlTypeMetadata> bigint = Make(SQL_BIGINT);
    bigint->SetIsUnsigned(true);
    EXPECT_EQ(TDW_SQL_UBIGINT, bigint->GetTDWType());
    // The largest unsigned 64-bit value, 18446744073709551615, has 20 digits. The length does not
    // follow the other sizes and reads 19.
    EXPECT_EQ(20u, bigint->GetColumnSize(0u));
    EXPECT_EQ(20, bigint->GetPrecision());
    EXPECT_EQ(20u, bigint->GetDisplaySize(0u));
    EXPECT_EQ(20u, bigint->GetOctetLength());
    EXPECT_EQ(19u, bigint->GetLengthOrIntervalPrecision());

    std::unique_ptr<SqlTypeMetadata> varchar = Make(SQL_VARCHAR);
    varchar->SetIsUnsigned(false);
    EXPECT_FALSE(varchar->IsUnsigned());
    EXPECT_EQ(TDW_SQL_VARCHAR, varchar->GetTDWType());
}

// Switching an existing object to another type resets some values and keeps others, depending on
// the new type. CHAR resets the length to 1 but keeps scale and buffer ownership, whereas WCHAR
// and TIMESTAMP keep the length.
TEST_F(SqlTypeMetadataTest, TypeDefaultsKeepWhatTheNewTypeKeeps)
{
    std::unique_ptr<SqlTypeMetadata> md = Make(SQL_VARCHAR, false, TDW_BUFFER_ATTACHED);
    md->SetLengthOrIntervalPrecision(100);
    md->SetScale(3);
    m_factory.SetTypeDefaults(SQL_CHAR, *md);
    EXPECT_EQ(TDW_SQL_CHAR, md->GetTDWType());
    EXPECT_EQ(1u, md->GetLengthOrIntervalPrecision());
    EXPECT_EQ(3, md->GetScale());
    EXPECT_EQ(TDW_BUFFER_ATTACHED, md->GetBufferOwnership());

    std::unique_ptr<SqlTypeMetadata> wide = Make(SQL_WVARCHAR);
    wide->SetLengthOrIntervalPrecision(100);
    m_factory.SetTypeDefaults(SQL_WCHAR, *wide);
    EXPECT_EQ(TDW_SQL_WCHAR, wide->GetTDWType());
    EXPECT_EQ(100u, wide->GetLengthOrIntervalPrecision());
    EXPECT_EQ("max length", Narrow(wide->GetCreateParams()));

    // TINYINT's standard form is unsigned; DECIMAL keeps its own precision.
    m_factory.SetTypeDefaults(SQL_TINYINT, *wide);
    // The same object passes through WCHAR, TINYINT and DECIMAL in turn, so each step starts from
    // what the previous one left.
    EXPECT_EQ(TDW_SQL_UTINYINT, wide->GetTDWType());
    EXPECT_TRUE(wide->IsUnsigned());
    m_factory.SetTypeDefaults(SQL_DECIMAL, *wide);
    EXPECT_EQ(38, wide->GetPrecision());
    EXPECT_EQ(136u, wide->GetOctetLength());

    std::unique_ptr<SqlTypeMetadata> timestamp = Make(SQL_VARCHAR);
    timestamp->SetLengthOrIntervalPrecision(23);
    m_factory.SetTypeDefaults(SQL_TYPE_TIMESTAMP, *timestamp);
    EXPECT_EQ(23u, timestamp->GetLengthOrIntervalPrecision());
    EXPECT_EQ(6, timestamp->GetPrecision());
    EXPECT_EQ(9, timestamp->GetVerboseType());
}

TEST_F(SqlTypeMetadataTest, UnknownTypesThrowWithNameAndNumber)
{
    try
    {
        // The exception comes out of the factory call, so no metadata object reaches the caller.
        Make(9999);
        ADD_FAILURE() << "no exception";
    }
    catch (const SupportException& e)
    {
        EXPECT_EQ("SQLTypeNotSupported", TdwTest::KeyOf(e));
        EXPECT_EQ("UNKNOWN", TdwTest::Param(e, 0));
        EXPECT_EQ("9999", TdwTest::Param(e, 1));
    }

    std::unique_ptr<SqlTypeMetadata> md = Make(SQL_INTEGER);
    EXPECT_TDW_ERROR(m_factory.SetTypeDefaults(SQL_UNKNOWN_TYPE, *md), KD_ERR_INVALID_SQL_TYPE);
    // The failed call is not rolled back: the former INTEGER is left with no type, length 1 and an
    // empty name. A caller that catches the error cannot go on using the old type.
    EXPECT_EQ(TDW_SQL_NOTYPE, md->GetTDWType());
    EXPECT_EQ(1u, md->GetLengthOrIntervalPrecision());
    EXPECT_EQ("", Narrow(md->GetTypeName()));
}

TEST_F(SqlTypeMetadataTest, FactoryKeepsTheEncodingsOfItsConstruction)
{
    // Declared first, so it is destroyed last, after the local factory and both metadata objects.
    TdwTest::ScopedProcessEncodings encodings;
    kadro_wstring::s_databaseCharEncoding = ENC_UTF_16BE;
    kadro_wstring::s_databaseWCharEncoding = ENC_UTF_32LE;
    // The fixture's factory was built before the statics changed, so a new one is needed to pick
    // up these two encodings.
    SqlTypeMetadataFactory factory;
    // Both statics change again before any metadata is made. If the factory read them at creation
    // time, both objects would report UTF-8.
    kadro_wstring::s_databaseCharEncoding = ENC_UTF_8;
    kadro_wstring::s_databaseWCharEncoding = ENC_UTF_8;
    std::unique_ptr<SqlTypeMetadata> narrow(factory.CreateNewSqlTypeMetadata(SQL_CHAR, false, TDW_BUFFER_OWNED));
    std::unique_ptr<SqlTypeMetadata> wide(factory.CreateNewSqlTypeMetadata(SQL_WCHAR, false, TDW_BUFFER_OWNED));
    EXPECT_EQ(ENC_UTF_16BE, narrow->GetEncoding());
    EXPECT_EQ(ENC_UTF_32LE, wide->GetEncoding());
}

// A driver's factory answers first; the standard path runs only when a hook declines.
TEST_F(SqlTypeMetadataTest, DriverHooksAnswerFirst)
{
    // Handles only type 30000 and declines other types, by a null pointer or by false. The sign
    // hook is different: it claims every metadata object it is given.
    class DriverFactory : public SqlTypeMetadataFactory
    {
    protected:
        SqlTypeMetadata* CreateNewCustomSqlTypeMetadata(int16_t in_sqlType, bool, TDWBufferOwnership) override
        {
            if (30000 != in_sqlType)
            {
                return nullptr;
            }
            // The caller takes ownership of this raw pointer; the test puts it straight into a
            // unique_ptr.
            SqlTypeMetadata* md = new SqlTypeMetadata(*this);
            md->SetSqlType(in_sqlType);
            md->SetTDWType(TDW_SQL_CUSTOM);
            return md;
        }
        bool SetCustomTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata) override
        {
            if (30000 != in_sqlType)
            {
                return false;
            }
            io_metadata.SetTDWType(TDW_SQL_CUSTOM);
            return true;
        }
        bool SetCustomTypeSign(SqlTypeMetadata& io_metadata, bool in_isUnsigned) override
        {
            // Answering true skips the standard sign handling, so the hook must record the flag
            // itself. It uses StoreIsUnsigned because SetIsUnsigned is the call that leads here.
            io_metadata.StoreIsUnsigned(in_isUnsigned);
            return true; // the driver keeps its integers signed in the TDWType
        }
    } factory;

    std::unique_ptr<SqlTypeMetadata> custom(factory.CreateNewSqlTypeMetadata(30000, false, TDW_BUFFER_OWNED));
    EXPECT_EQ(TDW_SQL_CUSTOM, custom->GetTDWType());
    std::unique_ptr<SqlTypeMetadata> integer(factory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, TDW_BUFFER_OWNED));
    factory.SetTypeDefaults(30000, *integer);
    EXPECT_EQ(TDW_SQL_CUSTOM, integer->GetTDWType());

    std::unique_ptr<SqlTypeMetadata> other(factory.CreateNewSqlTypeMetadata(SQL_INTEGER, false, TDW_BUFFER_OWNED));
    // The metadata hands the sign change back to the factory that made it. The flag changes but
    // the type stays SINTEGER, where the standard path would have switched it to UINTEGER.
    other->SetIsUnsigned(true);
    EXPECT_TRUE(other->IsUnsigned());
    EXPECT_EQ(TDW_SQL_SINTEGER, other->GetTDWType());
}
