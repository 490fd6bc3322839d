/*
 * Checks which settings a conversion functor takes over when it is constructed from an SQL-side
 * and a C-side metadata object. Each test makes metadata through the fixture, adjusts it with
 * setters, constructs functors from it and compares their public members; no value is converted.
 * The setters have to run before the constructor that should see them.
 */
#include "SqlToCTestSupport.h"

#include "../TypeTestSupport.h"

#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"

#include <sqlext.h>

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    /// Metadata as the ODBC layer makes it, from the process's factories.
    class FunctorFrameTest : public ::testing::Test
    {
    protected:
        // The caller owns the returned object. Used as a temporary, as in `*Sql(SQL_BIT)`, it dies
        // at the end of that declaration, so later checks may only read what the functor holds
        // itself.
        AutoPtr<SqlTypeMetadata> Sql(int16_t in_sqlType)
        {
            return AutoPtr<SqlTypeMetadata>(
                SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(in_sqlType, false,
                                                                                                   TDW_BUFFER_OWNED));
        }

        AutoPtr<SqlCTypeMetadata> C(int16_t in_cType)
        {
            return SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance()->CreateNewSqlCTypeMetadata(in_cType);
        }

        // Declared before m_singletons, so it is constructed first and destroyed last; reordering
        // the two members would reverse that.
        TdwTest::ScopedProcessEncodings m_encodings;
        TdwTest::ScopedTypeSingletons m_singletons;
    };
}

TEST_F(FunctorFrameTest, TheBuilderFillsTheMembersFromTheMetadata)
{
    // Differs on purpose from the UTF-16BE set on the wide buffer below, so the expected value
    // shows which of the two a functor picked.
    kadro_wstring::s_driverManagerEncoding = ENC_UTF_32LE;

    AutoPtr<SqlCTypeMetadata> slong = C(SQL_C_SLONG);
    slong->SetOctetLength(100);
    const SqlToCFunctor<TDW_SQL_BIT, TDW_C_SLONG> bitToLong(*Sql(SQL_BIT), *slong);
    EXPECT_EQ(4, bitToLong.m_targetLength) << "a fixed-size type's own size, not the buffer's";

    AutoPtr<SqlCTypeMetadata> character = C(SQL_C_CHAR);
    character->SetOctetLength(33);
    const SqlToCFunctor<TDW_SQL_SINTEGER, TDW_C_CHAR> integerToChar(*Sql(SQL_INTEGER), *character);
    EXPECT_EQ(33, integerToChar.m_targetLength);

    AutoPtr<SqlCTypeMetadata> wide = C(SQL_C_WCHAR);
    wide->SetOctetLength(80);
    wide->SetEncoding(ENC_UTF_16BE);
    const SqlToCFunctor<TDW_SQL_GUID, TDW_C_WCHAR> guidToWide(*Sql(SQL_GUID), *wide);
    EXPECT_EQ(ENC_UTF_32LE, guidToWide.m_targetEncoding) << "the driver manager's encoding";
    EXPECT_EQ(80, guidToWide.m_targetLength);
    // The same `wide` metadata serves both functors, so the different encodings come from the
    // source type alone: GUID ignores the buffer's setting, NUMERIC follows it.
    const SqlToCFunctor<TDW_SQL_NUMERIC, TDW_C_WCHAR> numericToWide(*Sql(SQL_NUMERIC), *wide);
    EXPECT_EQ(ENC_UTF_16BE, numericToWide.m_targetEncoding) << "the buffer's encoding";

    AutoPtr<SqlCTypeMetadata> numeric = C(SQL_C_NUMERIC);
    // 12, 3 and 7 are all different, so a mix-up of source precision, target precision and scale
    // would fail a check.
    numeric->SetPrecision(12);
    numeric->SetScale(3);
    AutoPtr<SqlTypeMetadata> varchar = Sql(SQL_VARCHAR);
    varchar->SetPrecision(7);
    const SqlToCFunctor<TDW_SQL_VARCHAR, TDW_C_NUMERIC> textToNumeric(*varchar, *numeric);
    EXPECT_EQ(7, textToNumeric.m_sourcePrecision);
    EXPECT_EQ(12, textToNumeric.m_targetPrecision);
    EXPECT_EQ(3, textToNumeric.m_targetScale);

    AutoPtr<SqlTypeMetadata> wvarchar = Sql(SQL_WVARCHAR);
    wvarchar->SetEncoding(ENC_UTF_16LE);
    AutoPtr<SqlCTypeMetadata> second = C(SQL_C_INTERVAL_SECOND);
    // For an interval target this value becomes the leading precision, while SetPrecision supplies
    // the seconds precision.
    second->SetLengthOrIntervalPrecision(5);
    second->SetPrecision(3);
    const SqlToCFunctor<TDW_SQL_WVARCHAR, TDW_C_INTERVAL_SECOND> textToSecond(*wvarchar, *second);
    EXPECT_EQ(ENC_UTF_16LE, textToSecond.m_sourceEncoding);
    EXPECT_EQ(5u, textToSecond.m_targetLeadingPrecision);
    EXPECT_EQ(3, textToSecond.m_targetPrecision);
}

TEST_F(FunctorFrameTest, AnIntervalReadAsDefaultGetsLeadingPrecisionTwo)
{
    AutoPtr<SqlTypeMetadata> day = Sql(SQL_INTERVAL_DAY);
    day->SetLengthOrIntervalPrecision(6);
    AutoPtr<SqlCTypeMetadata> asDefault = C(SQL_C_DEFAULT);
    // The 9 must have no effect under SQL_C_DEFAULT, where 2 is expected; the same 9 on a named
    // interval type below is taken over.
    asDefault->SetLengthOrIntervalPrecision(9);
    const SqlToCFunctor<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY> byDefault(*day, *asDefault);
    EXPECT_EQ(2u, byDefault.m_targetLeadingPrecision);
    EXPECT_EQ(6u, byDefault.m_sourceLeadingPrecision);

    AutoPtr<SqlCTypeMetadata> named = C(SQL_C_INTERVAL_DAY);
    named->SetLengthOrIntervalPrecision(9);
    const SqlToCFunctor<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY> byName(*day, *named);
    EXPECT_EQ(9u, byName.m_targetLeadingPrecision);
}

TEST_F(FunctorFrameTest, CharacterCopiesTakeTheBufferAndEncodings)
{
    AutoPtr<SqlCTypeMetadata> character = C(SQL_C_CHAR);
    character->SetOctetLength(12);
    const CharToCharIdentEncCvtFunctor<1> copy(*character);
    EXPECT_EQ(12, copy.m_targetLength);

    AutoPtr<SqlTypeMetadata> wchar = Sql(SQL_WCHAR);
    wchar->SetEncoding(ENC_UTF_16LE);
    // Set after `copy` was constructed, so it only concerns `transcode`.
    character->SetEncoding(ENC_UTF_8);
    const CharToFromWCharCvtFunctor transcode(*wchar, *character);
    EXPECT_EQ(ENC_UTF_16LE, transcode.m_sourceEncoding);
    EXPECT_EQ(ENC_UTF_8, transcode.m_targetEncoding);
}
