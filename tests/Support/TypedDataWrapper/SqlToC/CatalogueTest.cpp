/*
 * Holds a hand-written table of the SQL to C conversions and checks the library's family, form,
 * support and member lookups against it. ParseTargets and FamilyOfEachPair turn the text rows into
 * a map from (source, target) to family tag; TranscribedPairs and TranscribedPolymorphic build
 * sets from the rows plus the added LONG pairs. SampleSource supplies a source value by type, and
 * ExpectWalk compares a slice of the sets with the report of a walk. The totals test guards the
 * table itself, so a changed row also needs its count and the totals changed.
 */
#include "CatalogueWalk.h"

#include <map>
#include <sstream>

using namespace Kadro::Support;
using namespace SqlToCTest;

namespace
{
    /// The catalogue written out by hand, by family, one row per source: the targets of each
    /// source grouped under the tag of the family that converts them, and the targets in the
    /// polymorphic form. Targets are TDWType numbers, "4-20" a range.
    struct FamilyRow
    {
        TDWType m_source;
        // Groups are split at ';', each a tag, a colon and a target list. Tags must be keys of
        // FAMILY_OF_TAG, and a target belongs in one group only, since a later group overwrites an
        // earlier one.
        const char* m_targetsByFamily;
        // The same list format without tags; an empty text means the source has no target in this
        // form.
        const char* m_polymorphic;
        // Number of targets in the groups, without the pairs of LONG_ADDED. CHAR has 1 + 19 + 13 =
        // 33; VARCHAR lacks 15 and has 32.
        int m_pairs;
    };

    // Gaps in a range are part of the expectation: SINTEGER has no 29 and counts 30, where
    // UINTEGER has it and counts 31. A changed range must be carried into m_pairs and into the
    // family and overall totals of the first test.
    const FamilyRow CATALOGUE_BY_FAMILY[] = {
        {TDW_SQL_CHAR, "exact: 3; text-value: 1, 4-20, 34; text-interval: 21-33", "1, 5-19, 34", 33},
        {TDW_SQL_VARCHAR, "exact: 3; text-value: 1, 4-14, 16-20, 34; text-interval: 21-33", "1, 5-14, 16-19, 34", 32},
        {TDW_SQL_LONGVARCHAR, "exact: 3; text-value: 1, 4-20, 34; text-interval: 21-33", "1, 5-19, 34", 33},
        {TDW_SQL_WCHAR, "exact: 3; text-value: 1, 4-14, 16-20, 34; text-interval: 21-33", "1, 4-14, 16-19, 34", 32},
        {TDW_SQL_WVARCHAR, "exact: 3; text-value: 1, 4-14, 16-20, 34; text-interval: 21-33", "1, 4-14, 16-19, 34", 32},
        {TDW_SQL_WLONGVARCHAR, "exact: 3; text-value: 1, 4-14, 16-20, 34; text-interval: 21-33", "1, 4-14, 16-19, 34",
         32},
        {TDW_SQL_BIT, "bit-binary: 0-17, 21-33", "0, 3-17", 31},
        {TDW_SQL_BINARY, "exact: 3; bit-binary: 0, 2", "", 3},
        {TDW_SQL_VARBINARY, "exact: 3; bit-binary: 0, 2", "", 3},
        {TDW_SQL_LONGVARBINARY, "exact: 3; bit-binary: 0, 2", "", 3},
        {TDW_SQL_NUMERIC, "exact: 0-17, 21, 25, 28, 30-32; bit-binary: 22-24, 26, 27, 29, 33", "", 31},
        {TDW_SQL_DECIMAL, "exact: 0-17, 21, 25, 28, 30-32; bit-binary: 22-24, 26, 27, 29, 33", "", 31},
        {TDW_SQL_STINYINT, "integer: 0-2, 4, 6-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 5, 22-24, 26, 27, 29, 33",
         "6, 7, 9, 11, 14", 31},
        // C TINYINT (7) is signed: range-checked with the integers, not copied as the same kind.
        {TDW_SQL_UTINYINT,
         "integer: 0-2, 4, 5, 7-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 6, 22-24, 26, 27, 29, 33", "5", 31},
        {TDW_SQL_SSMALLINT,
         "integer: 0-2, 4-9, 11, 13-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 10, 12, 22-24, 26, 27, 29, 33",
         "5-7, 9, 11, 14", 31},
        {TDW_SQL_USMALLINT,
         "integer: 0-2, 4-10, 12-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 11, 22-24, 26, 27, 29, 33", "5-7, 10, 12",
         31},
        {TDW_SQL_SINTEGER,
         "integer: 0-2, 4-12, 14, 16, 17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 13, 15, 22-24, 26, 27, 33",
         "5-7, 9-12, 14", 30},
        {TDW_SQL_UINTEGER,
         "integer: 0-2, 4-13, 15-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 14, 22-24, 26, 27, 29, 33",
         "5-7, 10-13, 15", 31},
        {TDW_SQL_SBIGINT, "integer: 0-2, 4-7, 9-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 8, 22-24, 26, 27, 29, 33",
         "5-7, 9-15", 31},
        {TDW_SQL_UBIGINT, "integer: 0-2, 4-8, 10-17, 21, 25, 28, 30-32; fixed: 3; bit-binary: 9, 22-24, 26, 27, 29, 33",
         "5-8, 10-15", 31},
        {TDW_SQL_REAL, "fixed: 3; approx: 0-2, 4-15, 17, 21, 25, 28, 30-32; bit-binary: 16, 22-24, 26, 27, 29, 33", "",
         31},
        {TDW_SQL_FLOAT, "approx: 0-16, 21, 25, 28, 30-32; bit-binary: 17, 22-24, 26, 27, 29, 33", "", 31},
        {TDW_SQL_DOUBLE, "approx: 0-16, 21, 25, 28, 30-32; bit-binary: 17, 22-24, 26, 27, 29, 33", "", 31},
        {TDW_SQL_TYPE_DATE, "fixed: 3; datetime: 0, 2, 20; bit-binary: 18", "0, 20", 5},
        {TDW_SQL_TYPE_TIME, "datetime: 0, 2, 3, 19, 20", "0, 19, 20", 5},
        {TDW_SQL_TYPE_TIMESTAMP, "fixed: 3; datetime: 0, 2, 18-20", "0, 18, 19", 6},
        {TDW_SQL_INTERVAL_DAY, "fixed: 3; interval: 4-15, 21-29, 31; interval-text: 0, 2", "0, 2, 4-15, 21-29, 31", 25},
        {TDW_SQL_INTERVAL_DAY_TO_HOUR, "fixed: 3; interval: 21-29, 31; interval-text: 0, 2", "0, 2, 21-29, 31", 13},
        {TDW_SQL_INTERVAL_DAY_TO_MINUTE, "fixed: 3; interval: 21-29, 31; interval-text: 0, 2", "0, 2, 21-29, 31", 13},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, "fixed: 3; interval: 21-29, 31; interval-text: 0, 2", "0, 2, 21-29, 31", 13},
        {TDW_SQL_INTERVAL_HOUR, "fixed: 3; interval: 4-15, 21-29, 31; interval-text: 0, 2", "0, 2, 4-15, 21-29, 31",
         25},
        {TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "fixed: 3; interval: 21-29, 31; interval-text: 0, 2", "0, 2, 21-29, 31", 13},
        {TDW_SQL_INTERVAL_HOUR_TO_SECOND, "fixed: 3; interval: 21-29, 31; interval-text: 0, 2", "0, 2, 21-29, 31", 13},
        {TDW_SQL_INTERVAL_MINUTE, "fixed: 3; interval: 4-6, 8-15, 21-29, 31; interval-text: 0, 2",
         "0, 2, 4-6, 8-15, 21-29, 31", 24},
        {TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "fixed: 3; interval: 21-29, 31; interval-text: 0, 2", "0, 2, 21-29, 31",
         13},
        {TDW_SQL_INTERVAL_MONTH, "fixed: 3; interval: 4-15, 30, 32, 33; interval-text: 0, 2", "0, 2, 4-15, 30, 32, 33",
         18},
        {TDW_SQL_INTERVAL_SECOND, "fixed: 3; interval: 4-15, 21-29, 31; interval-text: 0, 2", "0, 2, 4-15, 21-29, 31",
         25},
        {TDW_SQL_INTERVAL_YEAR, "fixed: 3; interval: 4-15, 30, 32, 33; interval-text: 0, 2", "0, 2, 4-15, 30, 32, 33",
         18},
        {TDW_SQL_INTERVAL_YEAR_TO_MONTH, "fixed: 3; interval: 30, 32, 33; interval-text: 0, 2", "0, 2, 30, 32, 33", 6},
        {TDW_SQL_GUID, "fixed: 0, 2, 3, 34", "", 4},
    };

    /// The family rows leave C LONG (15) out of four character sources; ODBC wants SQL_C_LONG
    /// from every character type, so the catalogue adds them, converted like C SLONG.
    const TDWType LONG_ADDED[] = {TDW_SQL_VARCHAR, TDW_SQL_WCHAR, TDW_SQL_WVARCHAR, TDW_SQL_WLONGVARCHAR};

    // Ties the tags in the rows to the library's enum. The lookup uses at(), so a tag missing here
    // throws instead of passing as NONE.
    const std::map<std::string, SqlToCFamily> FAMILY_OF_TAG = {
        {"integer", SqlToCFamily::INTEGER_SOURCES},
        {"fixed", SqlToCFamily::FIXED_COPIES_AND_GUID},
        {"approx", SqlToCFamily::APPROXIMATE_SOURCES},
        {"exact", SqlToCFamily::EXACT_SOURCES_AND_BYTES},
        {"datetime", SqlToCFamily::DATETIME_SOURCES},
        {"text-value", SqlToCFamily::CHARACTER_TO_VALUE},
        {"text-interval", SqlToCFamily::CHARACTER_TO_INTERVAL},
        {"bit-binary", SqlToCFamily::BIT_BINARY_AND_SAME_KIND},
        {"interval", SqlToCFamily::INTERVAL_TO_VALUE},
        {"interval-text", SqlToCFamily::INTERVAL_TO_TEXT},
    };

    /// "1, 4-20, 34" as its numbers.
    std::vector<int> ParseTargets(const std::string& in_list)
    {
        // stoi skips the blank after a comma, so " 4-20" reads as 4 and 20. An empty list gives no
        // numbers, and an item without digits makes stoi throw. Negative numbers cannot be
        // written, because '-' is taken as the range sign.
        std::vector<int> targets;
        std::stringstream items(in_list);
        std::string item;
        while (std::getline(items, item, ','))
        {
            const size_t dash = item.find('-');
            // Without a dash, find gives npos, substr takes the whole item and the range is that
            // one number.
            const int first = std::stoi(item.substr(0, dash));
            const int last = (std::string::npos == dash) ? first : std::stoi(item.substr(dash + 1));
            // Both ends count: 4-20 yields 17 numbers, and "1, 4-20, 34" yields 19 in all.
            for (int t = first; t <= last; ++t)
            {
                targets.push_back(t);
            }
        }
        return targets;
    }

    /// (source, target) to the tag of the family that converts it.
    std::map<std::pair<int, int>, std::string> FamilyOfEachPair()
    {
        // The map holds a pair once, so a target listed twice in a row leaves that row short of
        // its m_pairs.
        std::map<std::pair<int, int>, std::string> families;
        for (const FamilyRow& row : CATALOGUE_BY_FAMILY)
        {
            std::stringstream groups(row.m_targetsByFamily);
            std::string group;
            while (std::getline(groups, group, ';'))
            {
                const size_t colon = group.find(':');
                std::string tag = group.substr(0, colon);
                // Groups after the first start with the blank that follows ';', and " text-value"
                // would not match its key in FAMILY_OF_TAG.
                tag.erase(0, tag.find_first_not_of(' '));
                for (int t : ParseTargets(group.substr(colon + 1)))
                {
                    families[{row.m_source, t}] = tag;
                }
            }
        }
        return families;
    }
}

namespace SqlToCTest
{
    // Returns a pointer into static storage and a length in bytes; the caller owns nothing and
    // must not free it. The object behind the pointer must have the type that functors read for
    // that source, so a new SQL type needs its own case unless it is an integer, which the default
    // branch serves.
    Sample SampleSource(TDWType in_source)
    {
        // Values that every target can take in some way; static, since the walks point at them.
        static const std::string s_narrow = "12";
        // Two UTF-16 code units without a terminator, so the length handed out is 4 bytes.
        static const std::vector<unsigned char> s_wide = Utf16Le("12");
        static const unsigned char s_binary[] = {0x01, 0xAB, 0x7F};
        static const uint8_t s_bit = 1;
        static const TDWExactNumericType s_exact("12.5", 4, true);
        static const int64_t s_integer = 12;
        // 12.5 has a fraction, so an integer target has something to cut, and the remaining 12
        // still fits one byte.
        static const float s_real = 12.5f;
        static const double s_double = 12.5;
        static const TDWDate s_date = {2024, 2, 29};
        static const TDWTime s_time("13:05:09.120", 12, true);
        static const TDWTimestamp s_timestamp("2024-01-02 03:04:05.678901234", 29, true);
        static const TDWGuid s_guid("12345678-9ABC-DEF0-0123-456789ABCDEF", true);
        static const TDWSingleFieldInterval s_single = {12, false};
        static const TDWSecondInterval s_second = {12, 500000, true};
        static const TDWYearMonthInterval s_yearMonth = {1, 6, false};
        static const TDWDayHourInterval s_dayHour = {3, 30, false};
        static const TDWDayMinuteInterval s_dayMinute = {3, 30, 70, false};
        // The members are set one by one inside a lambda called on the spot, so the static can
        // still be const.
        static const TDWDaySecondInterval s_daySecond = []
        {
            TDWDaySecondInterval value;
            value.m_day = 3;
            value.m_hour = 4;
            value.m_minute = 5;
            value.m_second = 6;
            value.m_fraction = 7;
            return value;
        }();
        static const TDWHourMinuteInterval s_hourMinute = {100, 70, true};
        static const TDWHourSecondInterval s_hourSecond = {1, 2, 3, 4, false};
        static const TDWMinuteSecondInterval s_minuteSecond = {3000, 75, 17, false};
        switch (in_source)
        {
        case TDW_SQL_CHAR:
        case TDW_SQL_VARCHAR:
        case TDW_SQL_LONGVARCHAR:
            return {s_narrow.data(), static_cast<int64_t>(s_narrow.size())};
        case TDW_SQL_WCHAR:
        case TDW_SQL_WVARCHAR:
        case TDW_SQL_WLONGVARCHAR:
            return {s_wide.data(), static_cast<int64_t>(s_wide.size())};
        case TDW_SQL_BIT:
            return {&s_bit, 1};
        case TDW_SQL_BINARY:
        case TDW_SQL_VARBINARY:
        case TDW_SQL_LONGVARBINARY:
            return {s_binary, sizeof(s_binary)};
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            return {&s_exact, sizeof(s_exact)};
        case TDW_SQL_REAL:
            return {&s_real, 4};
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            // SQL FLOAT is double precision like DOUBLE, so both read the same 8 bytes.
            return {&s_double, 8};
        case TDW_SQL_TYPE_DATE:
            return {&s_date, sizeof(s_date)};
        case TDW_SQL_TYPE_TIME:
            return {&s_time, sizeof(s_time)};
        case TDW_SQL_TYPE_TIMESTAMP:
            return {&s_timestamp, sizeof(s_timestamp)};
        case TDW_SQL_GUID:
            return {&s_guid, sizeof(s_guid)};
        case TDW_SQL_INTERVAL_SECOND:
            // SECOND carries a fraction and has a struct of its own, so it must not join the
            // single-field group below.
            return {&s_second, sizeof(s_second)};
        case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            return {&s_yearMonth, sizeof(s_yearMonth)};
        case TDW_SQL_INTERVAL_DAY_TO_HOUR:
            return {&s_dayHour, sizeof(s_dayHour)};
        case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
            return {&s_dayMinute, sizeof(s_dayMinute)};
        case TDW_SQL_INTERVAL_DAY_TO_SECOND:
            return {&s_daySecond, sizeof(s_daySecond)};
        case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
            return {&s_hourMinute, sizeof(s_hourMinute)};
        case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
            return {&s_hourSecond, sizeof(s_hourSecond)};
        case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
            return {&s_minuteSecond, sizeof(s_minuteSecond)};
        case TDW_SQL_INTERVAL_DAY:
        case TDW_SQL_INTERVAL_HOUR:
        case TDW_SQL_INTERVAL_MINUTE:
        case TDW_SQL_INTERVAL_MONTH:
        case TDW_SQL_INTERVAL_YEAR:
            // Five intervals with one whole-number field share this struct; the source type alone
            // decides whether 12 means days, hours, minutes, months or years.
            return {&s_single, sizeof(s_single)};
        default:
            // Integers: the low-order bytes of 12 serve every width on a little-endian machine.
            return {&s_integer, 8};
        }
    }

    // Pairs the catalogue expects to be supported. The reference is to a static set and stays
    // valid for the rest of the run.
    const std::set<std::pair<int, int>>& TranscribedPairs()
    {
        // Built once: the walks of several test files compare against it.
        static const std::set<std::pair<int, int>> s_pairs = []()
        {
            std::set<std::pair<int, int>> pairs;
            for (const auto& cell : FamilyOfEachPair())
            {
                // Only the key is kept, as the family tag does not matter for whether a pair
                // exists.
                pairs.insert(cell.first);
            }
            // A pair already in the rows would be absorbed by the set, and the total of 879 in the
            // first test would then fail.
            for (TDWType source : LONG_ADDED)
            {
                pairs.insert({source, TDW_C_LONG});
            }
            return pairs;
        }();
        return s_pairs;
    }

    // Pairs expected in the polymorphic form, taken from their own column and not derived from the
    // family groups, so both columns must be kept up by hand.
    const std::set<std::pair<int, int>>& TranscribedPolymorphic()
    {
        // Built once, as TranscribedPairs.
        static const std::set<std::pair<int, int>> s_polymorphic = []()
        {
            std::set<std::pair<int, int>> polymorphic;
            for (const FamilyRow& row : CATALOGUE_BY_FAMILY)
            {
                if ('\0' != row.m_polymorphic[0])
                {
                    for (int t : ParseTargets(row.m_polymorphic))
                    {
                        polymorphic.insert({row.m_source, t});
                    }
                }
            }
            // C LONG from these four sources is polymorphic too, like the 15 inside the range 5-19
            // of the CHAR row.
            for (TDWType source : LONG_ADDED)
            {
                polymorphic.insert({source, TDW_C_LONG});
            }
            return polymorphic;
        }();
        return s_polymorphic;
    }

    // Compares a walk over part of the sources with the same part of the transcribed sets.
    // in_first and in_last are source numbers, both included, and must match what the walk
    // covered: a pair the report has too many fails just like one it lacks.
    void ExpectWalk(const WalkReport& in_report, int in_first, int in_last)
    {
        std::set<std::pair<int, int>> pairs;
        std::set<std::pair<int, int>> polymorphic;
        for (const auto& pair : TranscribedPairs())
        {
            if ((in_first <= pair.first) && (pair.first <= in_last))
            {
                pairs.insert(pair);
            }
        }
        for (const auto& pair : TranscribedPolymorphic())
        {
            if ((in_first <= pair.first) && (pair.first <= in_last))
            {
                polymorphic.insert(pair);
            }
        }
        EXPECT_EQ(pairs, in_report.m_pairs);
        EXPECT_EQ(polymorphic, in_report.m_polymorphic);
        // Matching sets are not enough: the walk must also have recorded no faults.
        EXPECT_EQ(std::vector<std::string>(), in_report.m_faults);
    }
}

// Looks for transcription slips without asking the library. The total, the family counts and the
// row counts are written down separately, so an entry that is lost, or moved to another tag or
// source, upsets at least one of them.
TEST(CatalogueTest, TheCatalogueByFamilyAddsUp)
{
    const std::map<std::pair<int, int>, std::string> families = FamilyOfEachPair();
    EXPECT_EQ(875u, families.size());
    std::map<std::string, int> byFamily;
    std::map<int, int> bySource;
    for (const auto& cell : families)
    {
        // operator[] starts a missing count at zero. A misspelt tag shows up as an extra key when
        // the whole map is compared.
        ++byFamily[cell.second];
        ++bySource[cell.first.first];
    }
    // UTINYINT into C TINYINT moved from the same-kind copies to the range-checked integers.
    EXPECT_EQ((std::map<std::string, int>{{"integer", 174},
                                          {"fixed", 28},
                                          {"approx", 68},
                                          {"exact", 57},
                                          {"datetime", 13},
                                          {"text-value", 110},
                                          {"text-interval", 78},
                                          {"bit-binary", 141},
                                          {"interval", 180},
                                          {"interval-text", 26}}),
              byFamily);
    for (const FamilyRow& row : CATALOGUE_BY_FAMILY)
    {
        EXPECT_EQ(row.m_pairs, bySource[row.m_source]) << "source " << row.m_source;
    }
    // 879 is the 875 of the rows plus the four pairs of LONG_ADDED; 388 is 384 from the
    // polymorphic column plus the same four.
    EXPECT_EQ(879u, TranscribedPairs().size());
    EXPECT_EQ(388u, TranscribedPolymorphic().size());
}

// Goes through the full grid of sources and targets, so unsupported cells are checked as well as
// supported ones. The loops rely on the enum values running without gaps from CHAR to GUID on both
// sides.
TEST(CatalogueTest, EveryCellHasItsFamilyAndForm)
{
    const std::map<std::pair<int, int>, std::string> families = FamilyOfEachPair();
    for (int s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
    {
        for (int t = TDW_C_CHAR; t <= TDW_C_GUID; ++t)
        {
            SCOPED_TRACE(std::to_string(s) + "->" + std::to_string(t));
            const TDWType source = static_cast<TDWType>(s);
            const TDWType target = static_cast<TDWType>(t);
            const auto family = families.find({s, t});
            SqlToCFamily expected = (families.end() == family) ? SqlToCFamily::NONE : FAMILY_OF_TAG.at(family->second);
            // Picks the four sources of LONG_ADDED, whose C LONG cells are not in the rows: the
            // character types after CHAR, except LONGVARCHAR, whose row already has 15. This
            // depends on the character types being numbered together. Without it the expected
            // family would be NONE.
            if ((TDW_C_LONG == t) && (TDW_SQL_CHAR < s) && (s <= TDW_SQL_WLONGVARCHAR) && (TDW_SQL_LONGVARCHAR != s))
            {
                expected = SqlToCFamily::CHARACTER_TO_VALUE;
            }
            EXPECT_EQ(expected, GetSqlToCFamily(source, target));
            EXPECT_EQ(TranscribedPolymorphic().count({s, t}) == 1, IsSqlToCPairPolymorphic(source, target));
            // A count above 4 stands for an unsupported pair, so support and a usable member list
            // must agree in every cell.
            EXPECT_EQ(IsSqlToCPairSupported(source, target), GetSqlToCMembers(source, target).m_count <= 4)
                << "every pair has its members";
        }
    }
    // The library's own count must reach the total of the table.
    EXPECT_EQ(879u, CountSqlToCPairs());
}

// Pins single cells by name. SINTEGER to MINUTE TO SECOND and INTERVAL MINUTE to C TINYINT stay
// unsupported although sources of the same kind have them, as UINTEGER and INTERVAL HOUR do in the
// rows.
TEST(CatalogueTest, TheGapsThatStayAreUnsupported)
{
    EXPECT_FALSE(IsSqlToCPairSupported(TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND));
    EXPECT_FALSE(IsSqlToCPairSupported(TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT));
    EXPECT_TRUE(IsSqlToCPairSupported(TDW_SQL_VARCHAR, TDW_C_LONG));
    EXPECT_TRUE(IsSqlToCPairSupported(TDW_SQL_WLONGVARCHAR, TDW_C_LONG));
    // Copies between character types stand apart from the catalogue: they count as unsupported
    // here and are recognised by their own predicate.
    EXPECT_FALSE(IsSqlToCPairSupported(TDW_SQL_CHAR, TDW_C_CHAR)) << "character copies have their own functors";
    EXPECT_TRUE(IsSqlToCCharacterCopyPair(TDW_SQL_WVARCHAR, TDW_C_CHAR));
    // CUSTOM has no row and DEFAULT no column in the table, so the lookup must answer false for
    // them.
    EXPECT_FALSE(IsSqlToCPairSupported(TDW_SQL_CUSTOM, TDW_C_CHAR));
    EXPECT_FALSE(IsSqlToCPairSupported(TDW_SQL_CHAR, TDW_C_DEFAULT));
}

// Checks which settings the functor of a pair carries and in what order, since the lists are
// compared as vectors. A wide source adds SOURCE_ENCODING: NUMERIC takes three members from CHAR
// and four from WVARCHAR, the largest count a supported pair has.
TEST(CatalogueTest, MembersFollowTheBuilderTable)
{
    typedef SqlToCMember M;
    struct MemberCase
    {
        TDWType m_source;
        TDWType m_target;
        std::vector<M> m_members;
    };
    // Rows must name supported pairs, because for others m_count is above 4 and no longer a number
    // of members.
    const std::vector<MemberCase> cases = {
        {TDW_SQL_CHAR, TDW_C_SLONG, {}},
        {TDW_SQL_WCHAR, TDW_C_LONG, {M::SOURCE_ENCODING}},
        {TDW_SQL_CHAR, TDW_C_NUMERIC, {M::SOURCE_PRECISION, M::TARGET_SCALE, M::TARGET_PRECISION}},
        {TDW_SQL_WVARCHAR,
         TDW_C_NUMERIC,
         {M::SOURCE_ENCODING, M::SOURCE_PRECISION, M::TARGET_SCALE, M::TARGET_PRECISION}},
        {TDW_SQL_WCHAR, TDW_C_TYPE_TIMESTAMP, {M::SOURCE_ENCODING, M::TARGET_PRECISION}},
        {TDW_SQL_LONGVARCHAR,
         TDW_C_INTERVAL_DAY_TO_SECOND,
         {M::TARGET_LEADING_PRECISION, M::TARGET_PRECISION, M::INTERVAL_PARSER}},
        {TDW_SQL_WCHAR,
         TDW_C_INTERVAL_YEAR,
         {M::TARGET_LEADING_PRECISION, M::SOURCE_ENCODING, M::TARGET_PRECISION, M::INTERVAL_PARSER}},
        {TDW_SQL_VARCHAR, TDW_C_BINARY, {M::TARGET_LENGTH}},
        {TDW_SQL_BIT, TDW_C_DOUBLE, {M::TARGET_LENGTH}},
        {TDW_SQL_BIT, TDW_C_INTERVAL_HOUR_TO_MINUTE, {}},
        {TDW_SQL_GUID, TDW_C_WCHAR, {M::TARGET_ENCODING_FROM_DM, M::TARGET_LENGTH}},
        {TDW_SQL_DECIMAL, TDW_C_INTERVAL_SECOND, {M::TARGET_LEADING_PRECISION, M::TARGET_PRECISION}},
        {TDW_SQL_NUMERIC, TDW_C_SBIGINT, {M::TARGET_ENCODING_FROM_C}},
        {TDW_SQL_NUMERIC, TDW_C_NUMERIC, {M::SOURCE_PRECISION, M::TARGET_PRECISION, M::TARGET_SCALE}},
        {TDW_SQL_UTINYINT, TDW_C_WCHAR, {M::TARGET_LENGTH, M::TARGET_ENCODING_FROM_C}},
        {TDW_SQL_REAL, TDW_C_NUMERIC, {M::TARGET_PRECISION, M::TARGET_SCALE}},
        {TDW_SQL_SBIGINT, TDW_C_INTERVAL_MONTH, {M::TARGET_LEADING_PRECISION}},
        {TDW_SQL_TYPE_DATE, TDW_C_WCHAR, {M::TARGET_ENCODING_FROM_C}},
        {TDW_SQL_TYPE_TIME, TDW_C_WCHAR, {M::SOURCE_PRECISION, M::TARGET_PRECISION, M::TARGET_ENCODING_FROM_C}},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR, {M::SOURCE_PRECISION, M::TARGET_ENCODING_FROM_C}},
        {TDW_SQL_INTERVAL_HOUR,
         TDW_C_WCHAR,
         {M::SOURCE_LEADING_PRECISION, M::TARGET_LENGTH, M::TARGET_ENCODING_FROM_DM}},
        {TDW_SQL_INTERVAL_MINUTE_TO_SECOND,
         TDW_C_CHAR,
         {M::SOURCE_LEADING_PRECISION, M::SOURCE_PRECISION, M::TARGET_LENGTH}},
        {TDW_SQL_INTERVAL_YEAR, TDW_C_NUMERIC, {M::TARGET_SCALE, M::TARGET_PRECISION, M::SOURCE_LEADING_PRECISION}},
        {TDW_SQL_INTERVAL_SECOND, TDW_C_NUMERIC, {M::SOURCE_PRECISION, M::TARGET_SCALE, M::TARGET_PRECISION}},
        {TDW_SQL_INTERVAL_SECOND, TDW_C_USHORT, {M::TARGET_LENGTH}},
        {TDW_SQL_INTERVAL_DAY_TO_HOUR,
         TDW_C_INTERVAL_MINUTE,
         {M::SOURCE_LEADING_PRECISION, M::TARGET_LEADING_PRECISION}},
        // Both with seconds: the fraction is rescaled between the two precisions.
        {TDW_SQL_INTERVAL_DAY_TO_SECOND,
         TDW_C_INTERVAL_SECOND,
         {M::SOURCE_LEADING_PRECISION, M::TARGET_LEADING_PRECISION, M::SOURCE_PRECISION, M::TARGET_PRECISION}},
        {TDW_SQL_INTERVAL_SECOND, TDW_C_INTERVAL_DAY, {M::SOURCE_LEADING_PRECISION, M::TARGET_LEADING_PRECISION}},
        {TDW_SQL_GUID, TDW_C_GUID, {M::TARGET_LENGTH}},
    };
    for (const MemberCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_source) + "->" + std::to_string(c.m_target));
        // m_count says how many entries of m_members are in use, and only those are copied for the
        // comparison.
        const SqlToCMemberList list = GetSqlToCMembers(c.m_source, c.m_target);
        EXPECT_EQ(c.m_members, std::vector<M>(list.m_members, list.m_members + list.m_count));
    }
    // The plain form is its members only.
    EXPECT_EQ(8u, sizeof(SqlToCFunctor<TDW_SQL_TYPE_TIMESTAMP, TDW_C_WCHAR>)) << "precision, encoding";
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. DOUBLE to BIT needs no settings and is not polymorphic, so its functor has
    // neither data nor a table pointer.
    EXPECT_TRUE((std::is_empty<SqlToCFunctor<TDW_SQL_DOUBLE, TDW_C_BIT>>::value));
    // BIT to SLONG is polymorphic, which adds the table pointer to the 8-byte length: 16 bytes on
    // a 64-bit platform.
    EXPECT_EQ(sizeof(void*) + 8, sizeof(SqlToCFunctor<TDW_SQL_BIT, TDW_C_SLONG>)) << "table pointer and length";
}
