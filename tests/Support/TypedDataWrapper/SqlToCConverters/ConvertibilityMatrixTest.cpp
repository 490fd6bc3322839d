// Which SQL types can be delivered as which C types: the table of cells, written out by hand,
// against the factory's table, its converters and
// TypeConversionInfo::CanConvert.

#include "SqlToCConvertersTestSupport.h"

#include "Support/SupportException.h"

#include "../TDWTestHelpers.h"

#include <sqlext.h>

#include <initializer_list>
#include <set>
#include <utility>

using namespace SqlToCConvTest;

namespace
{
    struct Range
    {
        // Implicit, so that a row can list single targets as bare numbers: {0, 2, 3} becomes three
        // ranges of one target each. An explicit constructor would stop those rows from compiling.
        Range(int in_type) : m_first(in_type), m_last(in_type) {}
        // Both ends belong to the range. The braces in a row matter: {{0, 34}} is one range of 35
        // targets, while {0, 34} would be the two targets 0 and 34.
        Range(int in_first, int in_last) : m_first(in_first), m_last(in_last) {}
        int m_first;
        int m_last;
    };

    struct Row
    {
        int m_source;
        // An initializer_list does not own its elements. In ROWS the rows are initialised in
        // place, which keeps their lists alive as long as the table; a Row copied from a temporary
        // would be left with a dangling list.
        std::initializer_list<Range> m_targets;
    };

    // C targets present per SQL source, written out by hand.
    const Row ROWS[] = {
        {39, {{0, 34}}},                          // TDW_SQL_CHAR
        {40, {{0, 14}, {16, 34}}},                // TDW_SQL_VARCHAR
        {41, {{0, 34}}},                          // TDW_SQL_LONGVARCHAR
        {42, {{0, 14}, {16, 34}}},                // TDW_SQL_WCHAR
        {43, {{0, 14}, {16, 34}}},                // TDW_SQL_WVARCHAR
        {44, {{0, 14}, {16, 34}}},                // TDW_SQL_WLONGVARCHAR
        {45, {{0, 17}, {21, 33}}},                // TDW_SQL_BIT
        {46, {0, 2, 3}},                          // TDW_SQL_BINARY
        {47, {0, 2, 3}},                          // TDW_SQL_VARBINARY
        {48, {0, 2, 3}},                          // TDW_SQL_LONGVARBINARY
        {49, {{0, 17}, {21, 33}}},                // TDW_SQL_NUMERIC
        {50, {{0, 17}, {21, 33}}},                // TDW_SQL_DECIMAL
        {51, {{0, 17}, {21, 33}}},                // TDW_SQL_STINYINT
        {52, {{0, 17}, {21, 33}}},                // TDW_SQL_UTINYINT
        {53, {{0, 17}, {21, 33}}},                // TDW_SQL_SSMALLINT
        {54, {{0, 17}, {21, 33}}},                // TDW_SQL_USMALLINT
        {55, {{0, 17}, {21, 28}, {30, 33}}},      // TDW_SQL_SINTEGER
        {56, {{0, 17}, {21, 33}}},                // TDW_SQL_UINTEGER
        {57, {{0, 17}, {21, 33}}},                // TDW_SQL_SBIGINT
        {58, {{0, 17}, {21, 33}}},                // TDW_SQL_UBIGINT
        {59, {{0, 17}, {21, 33}}},                // TDW_SQL_REAL
        {60, {{0, 17}, {21, 33}}},                // TDW_SQL_FLOAT
        {61, {{0, 17}, {21, 33}}},                // TDW_SQL_DOUBLE
        {62, {0, 2, 3, 18, 20}},                  // TDW_SQL_TYPE_DATE
        {63, {0, 2, 3, 19, 20}},                  // TDW_SQL_TYPE_TIME
        {64, {0, 2, 3, {18, 20}}},                // TDW_SQL_TYPE_TIMESTAMP
        {65, {0, {2, 15}, {21, 29}, 31}},         // TDW_SQL_INTERVAL_DAY
        {66, {0, 2, 3, {21, 29}, 31}},            // TDW_SQL_INTERVAL_DAY_TO_HOUR
        {67, {0, 2, 3, {21, 29}, 31}},            // TDW_SQL_INTERVAL_DAY_TO_MINUTE
        {68, {0, 2, 3, {21, 29}, 31}},            // TDW_SQL_INTERVAL_DAY_TO_SECOND
        {69, {0, {2, 15}, {21, 29}, 31}},         // TDW_SQL_INTERVAL_HOUR
        {70, {0, 2, 3, {21, 29}, 31}},            // TDW_SQL_INTERVAL_HOUR_TO_MINUTE
        {71, {0, 2, 3, {21, 29}, 31}},            // TDW_SQL_INTERVAL_HOUR_TO_SECOND
        {72, {0, {2, 6}, {8, 15}, {21, 29}, 31}}, // TDW_SQL_INTERVAL_MINUTE
        {73, {0, 2, 3, {21, 29}, 31}},            // TDW_SQL_INTERVAL_MINUTE_TO_SECOND
        {74, {0, {2, 15}, 30, 32, 33}},           // TDW_SQL_INTERVAL_MONTH
        {75, {0, {2, 15}, {21, 29}, 31}},         // TDW_SQL_INTERVAL_SECOND
        {76, {0, {2, 15}, 30, 32, 33}},           // TDW_SQL_INTERVAL_YEAR
        {77, {0, 2, 3, 30, 32, 33}},              // TDW_SQL_INTERVAL_YEAR_TO_MONTH
        {78, {0, 2, 3, 34}},                      // TDW_SQL_GUID
    };

    // Unfolds the ranges into pairs of source and target. The set drops a pair written twice, so
    // its size counts distinct cells.
    std::set<std::pair<int, int>> TranscribedCells()
    {
        std::set<std::pair<int, int>> cells;
        for (const Row& row : ROWS)
        {
            for (const Range& range : row.m_targets)
            {
                for (int t = range.m_first; t <= range.m_last; ++t)
                {
                    cells.insert({row.m_source, t});
                }
            }
        }
        return cells;
    }

    // True for twelve cells, the six character sources into targets 0 and 2. The encodings choose
    // the converter there, so the two type numbers alone do not tell which one is built.
    bool IsIdentityCell(int in_source, int in_target)
    {
        return (39 <= in_source) && (in_source <= 44) && ((0 == in_target) || (2 == in_target));
    }

    class ConvertibilityMatrixTest : public Fixture
    {
    protected:
        /// A source of the type with a plain value, a target of the C type with room for any value.
        void ExpectUnsupported(TDWType in_source, TDWType in_target, const std::string& in_sourceName,
                               const std::string& in_targetName)
        {
            SqlData& source = Source(in_source, std::vector<unsigned char>(ZeroSize(in_source), 0));
            SqlCData& target = Target(in_target, 64);
            try
            {
                // The result is dropped: the next line runs just when Build returned, which is
                // itself the failure. An exception of another type is not caught here and fails
                // the test through the framework.
                Build(source, target);
                ADD_FAILURE() << "no exception for " << in_source << " -> " << in_target;
            }
            catch (const InvalidTypeConversionException& e)
            {
                EXPECT_EQ("DataConvAlgorithmNotSupported", TdwTest::KeyOf(e));
                EXPECT_EQ(in_sourceName, TdwTest::Param(e, 0));
                EXPECT_EQ(in_targetName, TdwTest::Param(e, 1));
            }
        }

        /// Bytes of a zero value of a SQL type as the data factory sizes it.
        size_t ZeroSize(TDWType in_type)
        {
            // A throwaway object asks the data factory for the size, so the test keeps no size
            // list of its own.
            std::unique_ptr<SqlData> probe(m_dataFactory.CreateNewSqlData(&SourceMetadata(in_type)));
            // The character and binary types are taken as a run of numbers, and TDW_SQL_BIT, 45 in
            // ROWS, lies in the middle of that run. Without the exclusion it would get 0 bytes
            // instead of its fixed size.
            const bool variable =
                (TDW_SQL_CHAR <= in_type) && (in_type <= TDW_SQL_LONGVARBINARY) && (TDW_SQL_BIT != in_type);
            return variable ? 0 : probe->GetLength();
        }
    };
}

// Goes over all pairs of type numbers, C types as sources and SQL types as targets included, so a
// builder outside ROWS is caught as well as an absent one.
TEST_F(ConvertibilityMatrixTest, TableHoldsExactlyTheDesignedCells)
{
    const std::set<std::pair<int, int>> cells = TranscribedCells();
    // Stops here if a row was altered by mistake; going on would blame the factory for it. The sum
    // runs from 35 for source 39 and 34 for source 40 down to 4 for source 78. A cell added or
    // removed on purpose changes this number too.
    ASSERT_EQ(887u, cells.size()) << "the transcription itself";
    TypeConversionInfo info(nullptr, nullptr, &m_factory);
    for (int s = 0; s < TDW_TYPE_COUNT; ++s)
    {
        for (int t = 0; t < TDW_TYPE_COUNT; ++t)
        {
            const TDWType source = static_cast<TDWType>(s);
            const TDWType target = static_cast<TDWType>(t);
            const bool expected = (0 != cells.count({s, t}));
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t));
            EXPECT_EQ(expected, nullptr != m_factory.GetSqlToCBuilder(source, target));
            if ((TDW_SQL_CHAR <= s) && (s <= TDW_SQL_GUID) && (t <= TDW_C_GUID))
            {
                // The C-to-SQL and SQL-to-SQL tables have no cell of this shape, so CanConvert
                // answers from the SQL-to-C table alone.
                EXPECT_EQ(expected, info.CanConvert(source, target));
            }
        }
    }
}

TEST_F(ConvertibilityMatrixTest, EveryCellBuildsAConverterOfItsKind)
{
    for (const std::pair<int, int>& cell : TranscribedCells())
    {
        const TDWType sourceType = static_cast<TDWType>(cell.first);
        const TDWType targetType = static_cast<TDWType>(cell.second);
        SCOPED_TRACE(std::to_string(cell.first) + " -> " + std::to_string(cell.second));
        SqlData& source = Source(sourceType, std::vector<unsigned char>(ZeroSize(sourceType), 0));
        SqlCData& target = Target(targetType, 64);
        AutoPtr<ISqlToCConverter> converter = Build(source, target);
        ASSERT_FALSE(converter.IsNull());
        // dynamic_cast gives null for a converter of another type, so the flag is set if one of
        // the four character converters was built.
        const bool identity =
            (nullptr != dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<1>>*>(converter.Get())) ||
            (nullptr != dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<2>>*>(converter.Get())) ||
            (nullptr != dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<4>>*>(converter.Get())) ||
            (nullptr != dynamic_cast<KdnSqlToCConverter<CharToFromWCharCvtFunctor>*>(converter.Get()));
        // Tests both directions: a character cell such as 39 to 0 must have one of the four, and a
        // cell such as 39 to 3 must not.
        EXPECT_EQ(IsIdentityCell(cell.first, cell.second), identity);
    }
}

// The three gaps where like rows have a cell.
TEST_F(ConvertibilityMatrixTest, DeliberateGapsAreUnsupportedWhileTheirNeighboursConvert)
{
    for (TDWType source : {TDW_SQL_VARCHAR, TDW_SQL_WCHAR, TDW_SQL_WVARCHAR, TDW_SQL_WLONGVARCHAR})
    {
        SCOPED_TRACE(source);
        ExpectUnsupported(
            source, TDW_C_LONG,
            TdwTest::Narrow(TypeConversionInfo::s_instance.GetNameStringForTypeMetadata(&SourceMetadata(source))),
            "SQL_C_LONG");
        // The neighbouring integer targets do convert, which shows that the refusal is tied to
        // TDW_C_LONG and not to the source.
        EXPECT_FALSE(Build(TextSource(source, "7"), Target(TDW_C_SLONG)).IsNull());
        EXPECT_FALSE(Build(TextSource(source, "7"), Target(TDW_C_ULONG)).IsNull());
    }
    for (TDWType source : {TDW_SQL_CHAR, TDW_SQL_LONGVARCHAR})
    {
        EXPECT_FALSE(Build(TextSource(source, "7"), Target(TDW_C_LONG)).IsNull());
    }
    // Row 55 leaves out 29 between its ranges {21, 28} and {30, 33}; row 53 for SSMALLINT has {21,
    // 33} in full.
    ExpectUnsupported(TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND, "SQL_INTEGER",
                      "SQL_C_INTERVAL_MINUTE_TO_SECOND");
    EXPECT_FALSE(Build(SourceOf(TDW_SQL_SSMALLINT, int16_t(5)), Target(TDW_C_INTERVAL_MINUTE_TO_SECOND)).IsNull());
    // Row 72 skips 7 between {2, 6} and {8, 15}, while row 69 for hours has {2, 15} unbroken.
    ExpectUnsupported(TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT, "SQL_INTERVAL_MINUTE", "SQL_C_TINYINT");
    EXPECT_FALSE(
        Build(Source(TDW_SQL_INTERVAL_HOUR, std::vector<unsigned char>(8, 0)), Target(TDW_C_TINYINT)).IsNull());
    for (TDWType target : {TDW_C_STINYINT, TDW_C_UTINYINT})
    {
        EXPECT_FALSE(Build(Source(TDW_SQL_INTERVAL_MINUTE, std::vector<unsigned char>(8, 0)), Target(target)).IsNull());
    }

    // The ODBC codes reach the same answers.
    TypeConversionInfo info(nullptr, nullptr, &m_factory);
    // True although TDW_C_LONG is refused for this source above, because the ODBC code is mapped
    // before the table is asked.
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_VARCHAR, SQL_C_LONG)); // SQL_C_LONG is C SLONG
    EXPECT_FALSE(info.CanConvertSqlToC(SQL_INTEGER, SQL_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_TRUE(info.CanConvertSqlToC(SQL_SMALLINT, SQL_C_INTERVAL_MINUTE_TO_SECOND));
}

TEST_F(ConvertibilityMatrixTest, TypesOutsideTheTableAreUnsupported)
{
    ExpectUnsupported(TDW_SQL_CHAR, TDW_C_XML, "SQL_CHAR", "SQL_C_XML");
    SqlData& text = TextSource(TDW_SQL_CHAR, "x");
    SqlCData& custom = Target(TDW_C_CUSTOM, 8);
    EXPECT_THROW(Build(text, custom), InvalidTypeConversionException);
    for (TDWType source : {TDW_SQL_NOTYPE, TDW_SQL_CUSTOM})
    {
        // The value is built as a GUID, a type with a fixed size, and relabelled afterwards. Build
        // thus meets the outside type in the metadata of an otherwise ordinary value.
        SqlData& value = Source(TDW_SQL_GUID, std::vector<unsigned char>(ZeroSize(TDW_SQL_GUID), 0));
        value.GetMetadata()->SetTDWType(source);
        EXPECT_THROW(Build(value, Target(TDW_C_CHAR, 8)), InvalidTypeConversionException);
    }
}

// SQL_C_DEFAULT picks the cell of the source's default C type; the builder still sees the
// target metadata as passed in, so its buffer length is the target length.
TEST_F(ConvertibilityMatrixTest, DefaultTargetUsesTheCellOfTheDefaultCType)
{
    SqlCData& target = Target(TDW_C_DEFAULT, 40);
    AutoPtr<ISqlToCConverter> converter = Build(SourceOf(TDW_SQL_SINTEGER, int32_t(-42)), target);
    // The cast succeeds just for the functor of SINTEGER to SLONG, so it proves which cell was
    // picked. The assertion after it guards the calls through this pointer.
    auto* slong = dynamic_cast<KdnSqlToCConverter<SqlToCFunctor<TDW_SQL_SINTEGER, TDW_C_SLONG>>*>(converter.Get());
    ASSERT_NE(nullptr, slong);
    EXPECT_EQ(40, slong->GetTargetLength());
    const Outcome outcome = ConvertInto(*converter, SourceOf(TDW_SQL_SINTEGER, int32_t(-42)), target, 4);
    // The conversion still writes four bytes and reports a length of 4; the 40 does not widen the
    // integer.
    EXPECT_EQ("", outcome.m_state);
    EXPECT_EQ(BytesOf(int32_t(-42)), outcome.m_bytes);
    EXPECT_EQ(4, outcome.m_length);

    // The same target serves again: the default C type follows the source, so a new source leads
    // to another cell.
    AutoPtr<ISqlToCConverter> text = Build(TextSource(TDW_SQL_VARCHAR, "abc"), target);
    EXPECT_NE(nullptr, dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<1>>*>(text.Get()));

    // Six zero bytes are no real date, which does not matter because the converter is built but
    // not run.
    AutoPtr<ISqlToCConverter> date = Build(Source(TDW_SQL_TYPE_DATE, std::vector<unsigned char>(6, 0)), target);
    typedef KdnSqlToCConverter<SqlToCFunctor<TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE>> DateConverter;
    EXPECT_NE(nullptr, dynamic_cast<DateConverter*>(date.Get()));
}

// A character value into C CHAR or C WCHAR: the two encodings alone choose the converter.
TEST_F(ConvertibilityMatrixTest, IdentityCellsChooseByEncodingsAlone)
{
    struct Case
    {
        TDWType source;
        EncodingType sourceEncoding;
        TDWType target;
        EncodingType targetEncoding;
        // Otherwise the bytes per code unit of the shared encoding, 1, 2 or 4, which is also the
        // template argument of the expected functor.
        int unit; ///< 0: transcoding
    };
    // Equal encodings decide the unit even where the type name suggests another width: VARCHAR in
    // UTF-16LE into C CHAR in UTF-16LE expects 2. Different encodings expect 0, though both sides
    // may be wide, as with UTF-16LE into UTF-32LE.
    const Case cases[] = {
        {TDW_SQL_CHAR, ENC_UTF_8, TDW_C_CHAR, ENC_UTF_8, 1},
        {TDW_SQL_VARCHAR, ENC_UTF_16LE, TDW_C_CHAR, ENC_UTF_16LE, 2},
        {TDW_SQL_LONGVARCHAR, ENC_UTF_32LE, TDW_C_WCHAR, ENC_UTF_32LE, 4},
        {TDW_SQL_WCHAR, ENC_UTF_16LE, TDW_C_WCHAR, ENC_UTF_16LE, 2},
        {TDW_SQL_WVARCHAR, ENC_UTF_32BE, TDW_C_WCHAR, ENC_UTF_32BE, 4},
        {TDW_SQL_WLONGVARCHAR, ENC_UTF_16LE, TDW_C_WCHAR, ENC_UTF_32LE, 0},
        {TDW_SQL_CHAR, ENC_LATIN1, TDW_C_CHAR, ENC_UTF_8, 0},
        {TDW_SQL_WCHAR, ENC_UTF_16LE, TDW_C_CHAR, ENC_UTF_8, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.sourceEncoding) + " -> " +
                     std::to_string(c.target) + " " + std::to_string(c.targetEncoding));
        SqlTypeMetadata& metadata = SourceMetadata(c.source);
        // Both encodings have to be in place before Build, since that call chooses the converter.
        metadata.SetEncoding(c.sourceEncoding);
        SqlCData& target = Target(c.target, 32);
        target.GetMetadata()->SetEncoding(c.targetEncoding);
        AutoPtr<ISqlToCConverter> converter = Build(Source(metadata, {}), target);
        ISqlToCConverter* raw = converter.Get();
        // For each case one of the four comparisons expects a hit and three expect null. With unit
        // 2 just the second cast may succeed, so a functor of width 1 in its place fails two of
        // them.
        EXPECT_EQ(1 == c.unit, nullptr != dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<1>>*>(raw));
        EXPECT_EQ(2 == c.unit, nullptr != dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<2>>*>(raw));
        EXPECT_EQ(4 == c.unit, nullptr != dynamic_cast<KdnSqlToCConverter<CharToCharIdentEncCvtFunctor<4>>*>(raw));
        auto* transcoding = dynamic_cast<KdnSqlToCConverter<CharToFromWCharCvtFunctor>*>(raw);
        EXPECT_EQ(0 == c.unit, nullptr != transcoding);
        if (nullptr != transcoding)
        {
            EXPECT_EQ(c.sourceEncoding, transcoding->GetFunctor().m_sourceEncoding);
            EXPECT_EQ(c.targetEncoding, transcoding->GetFunctor().m_targetEncoding);
            // 32 is the size given to Target: for text the target length is the buffer length,
            // whatever the encodings.
            EXPECT_EQ(32, transcoding->GetTargetLength());
        }
    }
}
