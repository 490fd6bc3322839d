// The whole SQLSTATE table and the whole support-error table, row by row.

#include "Support/SQLState.h"
#include "Support/SupportError.h"
#include "Support/SupportException.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Kadro::Support;

namespace
{
    // Indexed by DiagState.
    char const* const s_sqlStates[] = {
        "01000", "01001", "01002", "01003", "01004", "01006", "01007", "01S00", "01S01", "01S02", "01S05", "01S06",
        "01S07", "01S08", "01S09", "07001", "07002", "07005", "07006", "07009", "07S01", "08001", "08002", "08003",
        "08004", "08007", "08S01", "21000", "21S01", "21S02", "22001", "22002", "22003", "22007", "22008", "22012",
        "22015", "22018", "22019", "22025", "22026", "23000", "24000", "25000", "25S01", "25S02", "25S03", "28000",
        "34000", "3C000", "3D000", "3F000", "40001", "40002", "40003", "42000", "42S01", "42S02", "42S11", "42S12",
        "42S21", "42S22", "44000", "HY000", "HY001", "HY003", "HY004", "HY007", "HY008", "HY009", "HY010", "HY011",
        "HY012", "HY013", "HY014", "HY015", "HY016", "HY017", "HY018", "HY019", "HY020", "HY021", "HY024", "HY090",
        "HY091", "HY092", "HY095", "HY096", "HY097", "HY098", "HY099", "HY100", "HY101", "HY103", "HY104", "HY105",
        "HY106", "HY107", "HY109", "HY110", "HY111", "HYC00", "HYT00", "HYT01", "IM007", "IM008", "IM009"};

    // One row of the support-error table. The table test builds a SupportError from m_value alone
    // and compares everything the error reports with the remaining fields, so a row is the
    // complete expectation for one kind.
    struct SupportErrorRow
    {
        // Equals the row's own position in the table; the test stops at the first row where the
        // two differ.
        int m_value;
        // Position in s_sqlStates as well as the DiagState number, so 12 here goes with "01S07",
        // the entry at index 12.
        int m_diagState;
        // Repeats what m_diagState already implies. The test converts the error's state to text
        // and compares it with this, so a wrong number and a wrong text can't hide each other.
        char const* m_sqlState;
        // Message key, unique over the table, although many kinds share one state: rows 6 to 22
        // all have state 33 and differ only in their key.
        char const* m_key;
    };

    // Ordered by m_value without gaps, from 0 to 78. A kind added in the middle shifts the value
    // of every row after it.
    const SupportErrorRow s_supportErrors[] = {
        {0, 4, "01004", "StrRightTrunc"},
        {1, 12, "01S07", "FractionalTrunc"},
        {2, 18, "07006", "RestrictedDataTypeAttrViolation"},
        {3, 18, "07006", "InvalidMultiFieldIntervalConversion"},
        {4, 30, "22001", "StrRightTruncErr"},
        {5, 32, "22003", "NumericValOutOfRange"},
        {6, 33, "22007", "InvalidDatetimeFormat"},
        {7, 33, "22007", "InvalidDateFormat"},
        {8, 33, "22007", "InvalidTimeFormat"},
        {9, 33, "22007", "InvalidTimestampFormat"},
        {10, 33, "22007", "InvalidDatetimeValue"},
        {11, 33, "22007", "InvalidDateValue"},
        {12, 33, "22007", "InvalidTimeValue"},
        {13, 33, "22007", "InvalidTimestampValue"},
        {14, 33, "22007", "InvalidYearMonthIntervalValue"},
        {15, 33, "22007", "InvalidDayHourIntervalValue"},
        {16, 33, "22007", "InvalidDayMinuteIntervalValue"},
        {17, 33, "22007", "InvalidDaySecondIntervalValue"},
        {18, 33, "22007", "InvalidHourMinuteIntervalValue"},
        {19, 33, "22007", "InvalidHourSecondIntervalValue"},
        {20, 33, "22007", "InvalidMinuteSecondIntervalValue"},
        {21, 33, "22007", "InvalidSecondIntervalValue"},
        {22, 33, "22007", "InvalidSingleFieldIntervalValue"},
        {23, 34, "22008", "IntervalArithOverflow"},
        {24, 34, "22008", "DatetimeFieldOverflow"},
        {25, 36, "22015", "IntervalFieldOverflow"},
        {26, 36, "22015", "LeadingPrecisionExceeded"},
        {27, 36, "22015", "FractionalPrecisionExceeded"},
        {28, 37, "22018", "InvalidCharValForCast"},
        {29, 37, "22018", "InvalidGuidValue"},
        {30, 63, "HY000", "ConvInvalidData"},
        {31, 63, "HY000", "ConvLogicError"},
        {32, 63, "HY000", "InvalidArgument"},
        {33, 63, "HY000", "InvalidArgumentParam"},
        {34, 63, "HY000", "InvalidOperation"},
        {35, 63, "HY000", "DataConvAlgorithmError"},
        {36, 63, "HY000", "DataConvNotSupported"},
        {37, 63, "HY000", "DataConvAlgorithmNotSupported"},
        {38, 63, "HY000", "ErrSemaphoreMaxValue"},
        {39, 63, "HY000", "ErrSemaphoreInit"},
        {40, 63, "HY000", "TDWTypeNotFoundForCType"},
        {41, 63, "HY000", "TDWNumericArithmeticError"},
        {42, 63, "HY000", "TDWNumericOperationOnInvalid"},
        {43, 37, "22018", "TDWNumericStringError"},
        {44, 63, "HY000", "TDWNumericValueError"},
        {45, 63, "HY000", "TDWNumericOutOfRangeError"},
        {46, 63, "HY000", "TDWTypeNotFoundForSqlType"},
        {47, 63, "HY000", "UnexpectedBufferEnd"},
        {48, 63, "HY000", "DetectedBufferDescriptorLoop"},
        {49, 63, "HY000", "CannotGenerateHandle"},
        {50, 63, "HY000", "WarningListenerNotValid"},
        {51, 63, "HY000", "PrecLessThanZero"},
        {52, 63, "HY000", "MaxPrecisionExceeded"},
        {53, 63, "HY000", "ScaleLessThanZero"},
        {54, 63, "HY000", "HandleInsertionFailed"},
        {55, 63, "HY000", "SQLTDWTypeNotSupported"},
        {56, 63, "HY000", "SQLTypeNotSupported"},
        {57, 66, "HY004", "InvalidParamSqlDataType"},
        {58, 73, "HY013", "OutOfMemoryError"},
        {59, 73, "HY013", "OutOfMemToSerialize"},
        {60, 63, "HY000", "IntegratedSecurityAuthFailed"},
        {61, 63, "HY000", "FailedToAcquireCredentials"},
        {62, 63, "HY000", "GSSAPILoadFailed"},
        {63, 63, "HY000", "ThreadImpersonationFailed"},
        {64, 63, "HY000", "FailedToGetUsername"},
        {65, 63, "HY000", "SecurityContextInProgress"},
        {66, 63, "HY000", "NoSecurityAPI"},
        {67, 63, "HY000", "InvalidNumeric"},
        {68, 63, "HY000", "LibLoadErr"},
        {69, 63, "HY000", "LibsLoadErr"},
        {70, 63, "HY000", "LibFunctLoadErr"},
        {71, 63, "HY000", "SwapFileEncryptErr"},
        {72, 63, "HY000", "SwapLimitErr"},
        {73, 63, "HY000", "SwapWriteError"},
        {74, 63, "HY000", "InvalidConnStr"},
        {75, 63, "HY000", "CheckValidityFailed"},
        {76, 63, "HY000", "ICUError"},
        {77, 63, "HY000", "MainProcFunctLoadErr"},
        {78, 63, "HY000", "ProcessHandleError"},
    };
}

// Walks the states by number and checks each against s_sqlStates through both ways of getting the
// text, the object and the static lookup.
TEST(SQLStateTable, EveryDiagStateHasItsSqlState)
{
    // Must hold before the loop, which indexes the array up to LAST_ERROR. With LAST_ERROR at 106
    // the indices 0 to 106 need exactly 107 entries, so a new state has to be added to the array
    // and the enum together.
    ASSERT_EQ(107u, sizeof(s_sqlStates) / sizeof(s_sqlStates[0]));
    std::set<std::string> seen;
    for (int i = 0; i <= LAST_ERROR; ++i)
    {
        // Puts the index into each failure message below, since the expectations themselves don't
        // show which state was being checked.
        SCOPED_TRACE(i);
        DiagState state = static_cast<DiagState>(i);
        SQLState sqlState(state);
        EXPECT_STREQ(s_sqlStates[i], sqlState.c_str());
        EXPECT_STREQ(s_sqlStates[i], SQLState::GetSQLStateText(state));
        EXPECT_TRUE(sqlState.IsSet());
        // An SQLSTATE has five characters, so the valid indices are 0 to 4; index 5 aborts, as the
        // death test below expects.
        for (int c = 0; c < 5; ++c)
        {
            EXPECT_EQ(s_sqlStates[i][c], sqlState[c]);
        }
        // A state built from its number must equal one built from its text, so both constructors
        // have to store the same value.
        EXPECT_TRUE(sqlState == SQLState(s_sqlStates[i]));
        // Warnings first (class 01), then errors.
        EXPECT_EQ(i <= LAST_WARNING, std::string(s_sqlStates[i]).compare(0, 2, "01") == 0);
        // insert reports false in second when the text is already in the set, so two states
        // sharing one SQLSTATE fail here even if the array and the code agree.
        EXPECT_TRUE(seen.insert(s_sqlStates[i]).second) << "duplicate " << s_sqlStates[i];
    }
    // The ranges touch without a gap: warnings are 0 to 14, errors start at 15. DIAG_INVALID lies
    // below both, so it is never a table index.
    EXPECT_EQ(0, FIRST_WARNING);
    EXPECT_EQ(14, LAST_WARNING);
    EXPECT_EQ(15, FIRST_ERROR);
    EXPECT_EQ(106, LAST_ERROR);
    EXPECT_EQ(-1, DIAG_INVALID);
}

TEST(SQLStateTable, NamedStatesAndSamples)
{
    // Spot checks with literal texts, independent of s_sqlStates, so a mistake made in both tables
    // alike still shows up. Index 26 is the third entry of the array's third row of twelve: 24 +
    // 2.
    EXPECT_STREQ("08S01", SQLState(static_cast<DiagState>(26)).c_str());
    EXPECT_STREQ("HY000", SQLState(DIAG_GENERAL_ERROR).c_str());
    EXPECT_STREQ("IM009", SQLState(static_cast<DiagState>(106)).c_str());
    // Pins the named enumerators to their numbers. Inserting a state before one of them moves its
    // number, and the m_diagState column, which holds plain numbers such as 63, would have to move
    // with it.
    EXPECT_EQ(63, DIAG_GENERAL_ERROR);
    EXPECT_EQ(101, DIAG_OPTL_FEAT_NOT_IMPLD);
    EXPECT_EQ(16, DIAG_WRONG_COUNT_FIELD);
    EXPECT_EQ(98, DIAG_INVALID_CURSOR_POS);
}

TEST(SQLStateValue, TextIsCutToFiveAndUnsetIsAllZero)
{
    // Ten characters go in and the first five are kept; the rest is dropped without an error.
    SQLState longer("HY000extra");
    EXPECT_STREQ("HY000", longer.c_str());
    EXPECT_TRUE(longer.IsSet());
    // Clearing a state that was set must give the same result as never setting it: IsSet() is
    // false and the text is empty rather than null.
    longer.Clear();
    EXPECT_FALSE(longer.IsSet());
    EXPECT_STREQ("", longer.c_str());
    EXPECT_FALSE(SQLState().IsSet());
}

TEST(SQLStateDeath, OutOfRangeStateAndBadIndexAbort)
{
    // 107 is the first number after LAST_ERROR, so this tests the upper bound exactly.
    EXPECT_DEATH(SQLState(static_cast<DiagState>(107)), "Assertion Failed");
    // The variable needs a name. SQLState(DIAG_INVALID) as a statement would declare a
    // default-built variable called DIAG_INVALID, and nothing would abort.
    EXPECT_DEATH(SQLState state(DIAG_INVALID), "Assertion Failed");
    EXPECT_DEATH(SQLState(static_cast<char const*>(nullptr)), "Assertion Failed: in_sqlState");
    // Index 0 is within range, so only the check for an unset state can stop this. The parentheses
    // are escaped because the expected text is a regular expression.
    EXPECT_DEATH(SQLState()[0], "Assertion Failed: IsSet\\(\\)");
    // The state is set here, which leaves the index as the only reason to abort.
    EXPECT_DEATH(SQLState("HY000")[5], "Assertion Failed: in_index < 5");
}

// Builds each kind from its number, compares it with its row, then wraps it in a SupportException
// and checks that state and key survive the change.
TEST(SupportErrorTable, EveryKindHasItsStateAndKey)
{
    // 79 rows cover the values 0 to 78, the range that KD_ERR_MIN and KD_ERR_MAX are held to next.
    ASSERT_EQ(79u, sizeof(s_supportErrors) / sizeof(s_supportErrors[0]));
    EXPECT_EQ(0, KD_ERR_MIN);
    EXPECT_EQ(78, KD_ERR_MAX);
    std::set<std::string> keys;
    for (size_t i = 0; i < sizeof(s_supportErrors) / sizeof(s_supportErrors[0]); ++i)
    {
        SupportErrorRow const& row = s_supportErrors[i];
        SCOPED_TRACE(row.m_key);
        // Stops the test rather than going on, because after one missing or misplaced row the
        // later rows would fail too and bury the cause.
        ASSERT_EQ(static_cast<int>(i), row.m_value);
        SupportError error(static_cast<SupportErrorType>(row.m_value));
        EXPECT_EQ(row.m_diagState, error.GetDiagState());
        EXPECT_STREQ(row.m_sqlState, SQLState(error.GetDiagState()).c_str());
        EXPECT_EQ(row.m_key, error.GetMsgKey().GetAsAnsiString(ENC_UTF_8));
        // An error built from its kind alone has no position in the data; -1 stands for that in
        // both row and column.
        EXPECT_EQ(-1, error.GetRowNumber());
        EXPECT_EQ(-1, error.GetColNumber());
        // Keys must be distinct, since kinds with the same state can be told apart only by them.
        EXPECT_TRUE(keys.insert(row.m_key).second);

        // Every kind travels as a SupportException of its state, component and key.
        SupportException exception(error);
        EXPECT_EQ(row.m_diagState, exception.GetStateKey());
        EXPECT_EQ(SUPPORT_ERROR, exception.GetComponentId());
        EXPECT_TRUE(exception.GetMessageKeyOrText() == error.GetMsgKey());
        EXPECT_FALSE(exception.HasCustomState());
    }
}

TEST(SupportErrorTable, Samples)
{
    // These go through the enumerator names, which the table test never uses: it casts plain
    // numbers. Two names swapped in the enum would pass there and fail here.
    EXPECT_EQ(63, SupportError(KD_ERR_INVALID_ARG).GetDiagState());
    EXPECT_TRUE(SupportError(KD_ERR_INVALID_ARG).GetMsgKey() == kadro_wstring("InvalidArgument"));
    EXPECT_EQ(4, SupportError(KD_ERR_STR_RIGHT_TRUNC).GetDiagState());
    EXPECT_TRUE(SupportError(KD_ERR_STR_RIGHT_TRUNC).GetMsgKey() == kadro_wstring("StrRightTrunc"));
    EXPECT_EQ(73, SupportError(KD_ERR_OUT_OF_MEMORY).GetDiagState());
}

TEST(SupportErrorDeath, KindsOutsideTheTableAbort)
{
    // -1 and 79 are the nearest values outside 0 to 78, and each must trip its own bound, as the
    // differing assertion texts show.
    EXPECT_DEATH(SupportError(static_cast<SupportErrorType>(-1)), "Assertion Failed: in_errType >= KD_ERR_MIN");
    EXPECT_DEATH(SupportError(static_cast<SupportErrorType>(79)), "Assertion Failed: in_errType <= KD_ERR_MAX");
}
