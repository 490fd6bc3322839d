// The converter table against the table of the converter families, transcribed by hand: which
// pairs have a converter, which class serves a cell, and which cells can never succeed.

#include "SqlToSqlTestSupport.h"

#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <typeinfo>
#include <utility>

using namespace SqlToSqlTest;

namespace
{
    /// Targets per source row: each row lists inclusive ranges of target TDWType values.
    struct RowSpec
    {
        // Raw TDWType numbers of the sources that share one set of targets. The values 39 to 78
        // each stand in exactly one row.
        std::vector<int> m_sources;
        // Both ends belong to a range, so {62, 62} allows the single target 62.
        std::vector<std::pair<int, int>> m_targets;
    };

    // The last value is included: Range(39, 44) yields six numbers. If the first exceeds the last,
    // the result is empty.
    std::vector<int> Range(int in_first, int in_last)
    {
        std::vector<int> values;
        for (int value = in_first; value <= in_last; ++value)
        {
            values.push_back(value);
        }
        return values;
    }

    const std::vector<RowSpec>& Rows()
    {
        // Built on the first call and shared afterwards. The numbers are written out instead of
        // being taken from the factory, so the table stays an independent check; renumbering
        // TDWType means editing it by hand.
        static const std::vector<RowSpec> s_rows = {
            {Range(39, 44), {{39, 78}}},
            {{45}, {{39, 61}, {65, 77}}},
            {Range(46, 48), {{39, 44}, {46, 48}}},
            {Range(49, 61), {{39, 61}, {65, 77}}},
            {{62}, {{39, 44}, {46, 48}, {62, 62}, {64, 64}}},
            {{63}, {{39, 44}, {46, 48}, {63, 64}}},
            {{64}, {{39, 44}, {46, 48}, {62, 64}}},
            {{65, 66, 67, 68, 69, 70, 71, 72, 73, 75}, {{39, 44}, {46, 58}, {65, 73}, {75, 75}}},
            {{74, 76, 77}, {{39, 44}, {46, 58}, {74, 74}, {76, 77}}},
            {{78}, {{39, 44}, {78, 78}}}};
        return s_rows;
    }

    // Looks for the source in the rows and then for a range that contains the target. A source
    // listed nowhere, such as any value below 39, ends at false and counts as unsupported.
    bool Expected(int in_source, int in_target)
    {
        for (const RowSpec& row : Rows())
        {
            for (int source : row.m_sources)
            {
                if (source != in_source)
                {
                    continue;
                }
                for (const auto& range : row.m_targets)
                {
                    if ((range.first <= in_target) && (in_target <= range.second))
                    {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Must name the same seven types as the multiField list in
    // AlwaysFailingCellsReportEvenForANullSource, or the null-source test would treat an always
    // failing cell as an ordinary one.
    bool SqlToSqlIsMultiFieldForTest(int in_type)
    {
        return (66 == in_type) || (67 == in_type) || (68 == in_type) || (70 == in_type) || (71 == in_type) ||
               (73 == in_type) || (77 == in_type);
    }

    std::string ClassName(const ISqlToSqlConverter& in_converter)
    {
        int status = 0;
        // typeid on the reference yields the class of the object behind the interface. The
        // demangled name is allocated with malloc, so it is copied into the string and then
        // released with free. If demangling fails, the raw name is used and free receives a null
        // pointer, which is harmless.
        char* name = abi::__cxa_demangle(typeid(in_converter).name(), nullptr, nullptr, &status);
        std::string result = (0 == status) ? name : typeid(in_converter).name();
        std::free(name);
        return result;
    }

    class SqlToSqlTableTest : public SqlToSqlFixture
    {
    protected:
        /// A value of any TDWType: real metadata for SQL types, a stand-in for the others.
        SqlData& AnyValue(int in_type)
        {
            const TDWType type = static_cast<TDWType>(in_type);
            // Relies on the SQL types forming one unbroken block of enumerators from CHAR to GUID.
            return ((TDW_SQL_CHAR <= type) && (type <= TDW_SQL_GUID)) ? Value(type) : Pretend(type);
        }

        // Both values keep the metadata that Value gives them, so for character pairs the answer
        // depends on their default encodings. The converter is only named here, never run.
        std::string ClassOf(TDWType in_source, TDWType in_target)
        {
            AutoPtr<ISqlToSqlConverter> converter =
                m_factory.CreateNewSqlToSqlConverter(Value(in_source), Value(in_target), &m_listener);
            return ClassName(*converter);
        }
    };
}

TEST_F(SqlToSqlTableTest, ExactlyTheListedPairsHaveAConverterAndEveryOtherPairIsUnsupported)
{
    int cells = 0;
    std::set<SqlToSqlBuilderFunc> builders;
    for (int source = 0; source < TDW_TYPE_COUNT; ++source)
    {
        for (int target = 0; target < TDW_TYPE_COUNT; ++target)
        {
            SCOPED_TRACE(testing::Message() << "source " << source << ", target " << target);
            const bool expected = Expected(source, target);
            // The builder lookup and the creation below are checked separately, so a pair must be
            // supported or unsupported in both.
            SqlToSqlBuilderFunc builder =
                m_factory.GetSqlToSqlBuilder(static_cast<TDWType>(source), static_cast<TDWType>(target));
            // Fatal on purpose: the rest of the loop body takes the branch for the expected
            // support and would give misleading failures after a mismatch.
            ASSERT_EQ(expected, nullptr != builder);
            if (!expected)
            {
                // An unsupported pair has to throw, and returning at all is a failure. An
                // exception of an unrelated type passes this handler and fails the test as well.
                try
                {
                    (void)m_factory.CreateNewSqlToSqlConverter(AnyValue(source), AnyValue(target), &m_listener);
                    ADD_FAILURE() << "no exception";
                }
                catch (const InvalidTypeConversionException& e)
                {
                    EXPECT_EQ("DataConvAlgorithmNotSupported", TdwTest::KeyOf(e));
                }
                continue;
            }
            ++cells;
            // Cells served by the same builder function collapse into one entry, so the set counts
            // distinct builders and not pairs.
            builders.insert(builder);
            AutoPtr<ISqlToSqlConverter> converter =
                m_factory.CreateNewSqlToSqlConverter(AnyValue(source), AnyValue(target), &m_listener);
            ASSERT_FALSE(converter.IsNull());
        }
    }
    // The sum of sources times targets over the rows: 6*40 + 36 + 3*9 + 13*36 + 11 + 11 + 12 +
    // 10*29 + 3*22 + 7 = 1168. A change to Rows changes this number too.
    EXPECT_EQ(1168, cells);
    // One builder per converter class, and the one that picks among the character converters.
    EXPECT_EQ(546u, builders.size());
    // Looking up and creating converters, refused pairs included, must not post anything to the
    // listener.
    EXPECT_TRUE(m_listener.m_posts.empty());
}

TEST_F(SqlToSqlTableTest, UnsupportedPairsNameBothTypes)
{
    const std::pair<TDWType, TDWType> pairs[] = {{TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME},
                                                 {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_DATE},
                                                 {TDW_SQL_BIT, TDW_SQL_TYPE_DATE},
                                                 {TDW_SQL_INTERVAL_HOUR, TDW_SQL_DOUBLE},
                                                 {TDW_SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_DAY},
                                                 {TDW_SQL_GUID, TDW_SQL_BINARY}};
    for (const auto& pair : pairs)
    {
        SCOPED_TRACE(testing::Message() << pair.first << " to " << pair.second);
        try
        {
            (void)m_factory.CreateNewSqlToSqlConverter(Value(pair.first), Value(pair.second), &m_listener);
            ADD_FAILURE() << "no exception";
        }
        catch (const InvalidTypeConversionException& e)
        {
            EXPECT_EQ("DataConvAlgorithmNotSupported", TdwTest::KeyOf(e));
            // Parameter 0 names the source and parameter 1 the target. The pairs DATE to TIME and
            // TIME to DATE would expose a swap. The expected names come from fresh values of the
            // same types, so they follow the library's own naming.
            EXPECT_EQ(TdwTest::Narrow(
                          TypeConversionInfo::s_instance.GetNameStringForTypeMetadata(Value(pair.first).GetMetadata())),
                      TdwTest::Param(e, 0));
            EXPECT_EQ(TdwTest::Narrow(TypeConversionInfo::s_instance.GetNameStringForTypeMetadata(
                          Value(pair.second).GetMetadata())),
                      TdwTest::Param(e, 1));
        }
    }
}

// The classes of the fixed-size number pairs, as the numeric family lays them out: W widening,
// U upper bound, L lower bound, B both bounds, F floating into integer, S double into REAL,
// I plain copy. Rows and columns STINYINT .. DOUBLE.
TEST_F(SqlToSqlTableTest, NumberPairsGetTheClassOfTheirRangeRule)
{
    // A row is the source and a column the target. STINYINT into UTINYINT is row 0, column 1, an
    // L: only negative values can fail. The way back is row 1, column 0, a U: only values above
    // 127 can fail. The last two rows are equal because FLOAT and DOUBLE are both stored as a C++
    // double.
    const char* const matrix[] = {"ILWLWLWLWWW", "UIWWWWWWWWW", "BBILWLWLWWW", "UUUIWWWWWWW",
                                  "BBBBILWLWWW", "UUUUUIWWWWW", "BBBBBBILWWW", "UUUUUUUIWWW",
                                  "FFFFFFFFIWW", "FFFFFFFFSII", "FFFFFFFFSII"};
    for (int row = 0; row < 11; ++row)
    {
        for (int column = 0; column < 11; ++column)
        {
            // Adding the index works only while the eleven number types are consecutive
            // enumerators in the order of the matrix.
            const TDWType source = static_cast<TDWType>(TDW_SQL_STINYINT + row);
            const TDWType target = static_cast<TDWType>(TDW_SQL_STINYINT + column);
            SCOPED_TRACE(testing::Message() << source << " to " << target);
            std::string prefix;
            // The opening angle bracket ends the template names, so a longer class name with the
            // same start cannot match. The template arguments are not compared here;
            // CellsHoldTheNamedClasses checks some of them in full.
            switch (matrix[row][column])
            {
            case 'W':
                prefix = "Kadro::Support::NumToNumCvt<";
                break;
            case 'U':
                prefix = "Kadro::Support::NumToNumMaxCvt<";
                break;
            case 'L':
                prefix = "Kadro::Support::NumToNumMinCvt<";
                break;
            case 'B':
                prefix = "Kadro::Support::NumToNumRangeCvt<";
                break;
            case 'F':
                prefix = "Kadro::Support::ApproxNumToNumCvt<";
                break;
            case 'S':
                prefix = "Kadro::Support::DoubleToSingleCvt";
                break;
            default:
                prefix = "Kadro::Support::IdentFixedLenCvt<";
                break;
            }
            EXPECT_EQ(prefix, ClassOf(source, target).substr(0, prefix.size()));
        }
    }
}

TEST_F(SqlToSqlTableTest, CellsHoldTheNamedClasses)
{
    struct Case
    {
        TDWType m_source;
        TDWType m_target;
        // The name without its leading namespace, which is added at the comparison. Nested
        // template arguments must still be fully qualified, and enumerators appear as casts of
        // their number, so renumbering TDWType changes these strings.
        const char* m_class;
    };
    const Case cases[] = {
        {TDW_SQL_UTINYINT, TDW_SQL_STINYINT, "NumToNumMaxCvt<unsigned char, signed char>"},
        {TDW_SQL_SSMALLINT, TDW_SQL_USMALLINT, "NumToNumMinCvt<short, unsigned short>"},
        {TDW_SQL_SINTEGER, TDW_SQL_USMALLINT, "NumToNumRangeCvt<int, unsigned short>"},
        {TDW_SQL_UINTEGER, TDW_SQL_SBIGINT, "NumToNumCvt<unsigned int, long long>"},
        {TDW_SQL_DOUBLE, TDW_SQL_FLOAT, "IdentFixedLenCvt<double>"},
        {TDW_SQL_FLOAT, TDW_SQL_REAL, "DoubleToSingleCvt"},
        {TDW_SQL_REAL, TDW_SQL_DOUBLE, "NumToNumCvt<float, double>"},
        {TDW_SQL_VARCHAR, TDW_SQL_CHAR, "IdentVarLenCvt"},
        {TDW_SQL_VARBINARY, TDW_SQL_BINARY, "IdentVarLenCvt"},
        {TDW_SQL_BIT, TDW_SQL_CHAR, "BitCvt<char*>"},
        {TDW_SQL_BIT, TDW_SQL_BIT, "IdentFixedLenCvt<unsigned char>"},
        {TDW_SQL_BIT, TDW_SQL_INTERVAL_SECOND, "NumToSecondIntervalCvt<unsigned char>"},
        {TDW_SQL_NUMERIC, TDW_SQL_BIT, "NumToBitCvt<Kadro::Support::TDWExactNumericType>"},
        {TDW_SQL_DECIMAL, TDW_SQL_WVARCHAR, "KDNExactNumToWCharCvt"},
        {TDW_SQL_REAL, TDW_SQL_INTERVAL_SECOND,
         "ApproxNumToSingleFieldIntervalCvt<float, (Kadro::Support::TDWType)75>"},
        {TDW_SQL_SBIGINT, TDW_SQL_INTERVAL_DAY_TO_SECOND, "NumToIntervalCvt"},
        {TDW_SQL_GUID, TDW_SQL_WCHAR, "GuidToCharCvt<wchar_t*>"},
        {TDW_SQL_WVARCHAR, TDW_SQL_GUID, "CharToGuidCvt<wchar_t*>"},
        {TDW_SQL_VARCHAR, TDW_SQL_INTERVAL_HOUR, "CharToIntervalCvt<char*, (Kadro::Support::TDWType)69>"},
        {TDW_SQL_WCHAR, TDW_SQL_SINTEGER, "WCharToNumCvt<int>"},
        {TDW_SQL_INTERVAL_HOUR, TDW_SQL_SINTEGER, "STSIntervalSingleFieldCvt<int>"},
        {TDW_SQL_INTERVAL_DAY, TDW_SQL_SINTEGER, "STSIntervalSingleFieldCvt<int>"},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_SINTEGER, "STSIntervalHourMinuteCvt<int>"},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_BINARY, "FixedToBinaryCvt<Kadro::Support::TDWDaySecondInterval>"},
        {TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH,
         "STSIntervalMonthToIntervalCvt<(Kadro::Support::TDWType)77>"},
        {TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP, "DateCvt<Kadro::Support::TDWTimestamp>"},
        {TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, "TimeCvt<Kadro::Support::TDWTime>"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_DATE, "TimestampCvt<Kadro::Support::TDWDate>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_source << " to " << c.m_target);
        EXPECT_EQ(std::string("Kadro::Support::") + c.m_class, ClassOf(c.m_source, c.m_target));
    }
}

TEST_F(SqlToSqlTableTest, CharacterPairsPickTheirConverterByEncoding)
{
    // Same encoding: a byte copy, whatever the types; else the source's wide flag decides.
    struct Case
    {
        TDWType m_source;
        EncodingType m_sourceEncoding;
        TDWType m_target;
        EncodingType m_targetEncoding;
        const char* m_class;
    };
    // The first two rows show that equal encodings win over differing types: VARCHAR into WCHAR
    // with UTF-8 on both sides is still a byte copy. In the rest the encodings differ, so UTF-16
    // into UTF-32 needs a real conversion although both sides are wide.
    const Case cases[] = {
        {TDW_SQL_WVARCHAR, ENC_UTF_16LE, TDW_SQL_WCHAR, ENC_UTF_16LE, "IdentVarLenCvt"},
        {TDW_SQL_VARCHAR, ENC_UTF_8, TDW_SQL_WCHAR, ENC_UTF_8, "IdentVarLenCvt"},
        {TDW_SQL_WVARCHAR, ENC_UTF_16LE, TDW_SQL_VARCHAR, ENC_UTF_8, "WCharToWCharCvt<wchar_t*>"},
        {TDW_SQL_WVARCHAR, ENC_UTF_16LE, TDW_SQL_WCHAR, ENC_UTF_32LE, "WCharToWCharCvt<wchar_t*>"},
        {TDW_SQL_CHAR, ENC_UTF_8, TDW_SQL_WCHAR, ENC_UTF_16LE, "CharToCharCvt<unsigned char*>"},
        {TDW_SQL_LONGVARCHAR, ENC_UTF_8, TDW_SQL_CHAR, ENC_LATIN1, "CharToCharCvt<unsigned char*>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_class);
        SqlData& source = Value(c.m_source);
        // Both encodings must be set before the converter is created, because the choice between
        // the classes is made at creation.
        source.GetMetadata()->SetEncoding(c.m_sourceEncoding);
        SqlData& target = Value(c.m_target);
        target.GetMetadata()->SetEncoding(c.m_targetEncoding);
        AutoPtr<ISqlToSqlConverter> converter = m_factory.CreateNewSqlToSqlConverter(source, target, &m_listener);
        EXPECT_EQ(std::string("Kadro::Support::") + c.m_class, ClassName(*converter));
    }
}

// 98 cells from numbers into multi-field intervals and 70 from multi-field intervals into exact
// numerics and integers return their result whatever the value, null included, and leave the
// target's null flag (and, for numbers into intervals, its converted length) alone.
TEST_F(SqlToSqlTableTest, AlwaysFailingCellsReportEvenForANullSource)
{
    const std::vector<int> numbers = {45, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61};
    const std::vector<int> multiField = {66, 67, 68, 70, 71, 73, 77};
    const std::vector<int> exactAndIntegers = Range(49, 58);
    int cells = 0;
    for (int source : numbers)
    {
        for (int target : multiField)
        {
            SCOPED_TRACE(testing::Message() << source << " to " << target);
            SqlData& from = Value(static_cast<TDWType>(source));
            from.SetNull(true);
            SqlData& to = Value(static_cast<TDWType>(target));
            // 77 is only a marker, so finding it again after the conversion proves that the length
            // was not touched.
            to.SetConvertedLength(77);
            EXPECT_EQ(FieldInvalid(), Convert(from, to));
            EXPECT_FALSE(to.IsNull());
            EXPECT_EQ(77, to.GetConvertedLength());
            ++cells;
        }
    }
    // Indexed by target minus 49: two exact numerics of 68 bytes, then a signed and an unsigned
    // integer of 1, 2, 4 and 8 bytes each. In this direction the length is set although the
    // conversion fails and the source is null.
    const int widths[] = {68, 68, 1, 1, 2, 2, 4, 4, 8, 8};
    for (int source : multiField)
    {
        for (int target : exactAndIntegers)
        {
            SCOPED_TRACE(testing::Message() << source << " to " << target);
            SqlData& from = Value(static_cast<TDWType>(source));
            from.SetNull(true);
            SqlData& to = Value(static_cast<TDWType>(target));
            EXPECT_EQ(MultiField(), Convert(from, to));
            EXPECT_FALSE(to.IsNull());
            EXPECT_EQ(widths[target - 49], to.GetConvertedLength());
            ++cells;
        }
    }
    // 14 numbers times 7 intervals plus 7 intervals times 10 targets: 98 + 70 = 168.
    EXPECT_EQ(168, cells);
}

TEST_F(SqlToSqlTableTest, ANullSourceGivesANullTargetForEveryOtherCell)
{
    for (int source = TDW_SQL_CHAR; source <= TDW_SQL_GUID; ++source)
    {
        for (int target = TDW_SQL_CHAR; target <= TDW_SQL_GUID; ++target)
        {
            // Restates the two groups of the previous test as a condition. A number source fails
            // for multi-field targets; any other source fails only if it is multi-field itself and
            // the target lies in 49 to 58. Taking these 168 cells from the 1168 supported ones
            // leaves 1000 to run here.
            const bool alwaysFails = ((45 == source) || ((49 <= source) && (source <= 61)))
                                         ? SqlToSqlIsMultiFieldForTest(target)
                                         : (SqlToSqlIsMultiFieldForTest(source) && (49 <= target) && (target <= 58));
            if (!Expected(source, target) || alwaysFails)
            {
                continue;
            }
            SCOPED_TRACE(testing::Message() << source << " to " << target);
            SqlData& from = Value(static_cast<TDWType>(source));
            from.SetNull(true);
            SqlData& to = Value(static_cast<TDWType>(target));
            // A null source is a success without a warning, and the null flag on the target is the
            // only result checked; its bytes and length are left open.
            EXPECT_EQ(None(), Convert(from, to));
            EXPECT_TRUE(to.IsNull());
        }
    }
}
