/*
 * Answers questions about a (SQL source, C target) pair with bit tests on constexpr tables, so the
 * results can steer template instantiation as well as run-time code. CATALOGUE is searched by
 * source and gives the family and the polymorphic flag; MEMBERS is matched by a source set and a
 * target set and gives the members to fill. GetSqlToCFamily range-checks both types, and the
 * support, polymorphic, member and count functions all go through it. ForEachSqlToCPair walks the
 * whole source by target rectangle at compile time and calls the visitor for supported pairs. The
 * tables are constant and no function keeps state, so calls may come in any order.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_SQLTOCCATALOGUE_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_SQLTOCCATALOGUE_H

// Which (SQL type, C type) pairs have a SQL-to-C functor, which family holds its rules, whether
// it takes the polymorphic form, and which members its builder fills. Kept as data: the functor
// templates, the converter tables and the tests all read these tables, so a pair is added or
// removed in one place.

#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace Kadro
{
    namespace Support
    {
        /// The family whose rules convert a pair.
        enum class SqlToCFamily : uint8_t
        {
            // Doubles as the "no functor" answer of GetSqlToCFamily and as the filler family in
            // rows that use fewer than three families.
            NONE = 0,
            INTEGER_SOURCES,          ///< integers to other integers, BIT, numbers, text, single-field intervals
            FIXED_COPIES_AND_GUID,    ///< fixed-size values to C BINARY, GUID to text and GUID
            APPROXIMATE_SOURCES,      ///< REAL, FLOAT, DOUBLE
            EXACT_SOURCES_AND_BYTES,  ///< NUMERIC, DECIMAL; character and binary bytes to C BINARY
            DATETIME_SOURCES,         ///< DATE, TIME, TIMESTAMP
            CHARACTER_TO_VALUE,       ///< text parsed into numbers, dates, times and GUID
            CHARACTER_TO_INTERVAL,    ///< interval literals parsed into C intervals
            BIT_BINARY_AND_SAME_KIND, ///< BIT, binary to hex text, same-kind copies, refused multi-field intervals
            INTERVAL_TO_VALUE,        ///< intervals to integers, NUMERIC and other intervals
            INTERVAL_TO_TEXT          ///< intervals to C CHAR and C WCHAR
        };

        /// Members a functor may hold, in the names the builders fill.
        enum class SqlToCMember : uint8_t
        {
            TARGET_LENGTH,            ///< m_targetLength: capacity of the application buffer
            TARGET_ENCODING_FROM_C,   ///< m_targetEncoding from the C type metadata
            // Fills the same m_targetEncoding as the entry above and differs in where the value
            // comes from, so a member list names at most one of the two.
            TARGET_ENCODING_FROM_DM,  ///< m_targetEncoding from the driver manager's encoding
            SOURCE_ENCODING,          ///< m_sourceEncoding
            TARGET_PRECISION,         ///< m_targetPrecision
            TARGET_SCALE,             ///< m_targetScale
            SOURCE_PRECISION,         ///< m_sourcePrecision
            TARGET_LEADING_PRECISION, ///< m_targetLeadingPrecision
            SOURCE_LEADING_PRECISION, ///< m_sourceLeadingPrecision
            INTERVAL_PARSER           ///< m_intervalParser
        };

        namespace SqlToCCatalogueData
        {
            /// A set of C targets (bit t for TDWType t, 0 to 34) or of SQL sources (bit s - 39).
            typedef uint64_t TypeSet;

            /// One type or a closed range of types, by number.
            struct TypeRange
            {
                // Deliberately usable as an implicit conversion: it lets a bare number or a
                // TDWType stand beside ranges in one braced list, as in {1, {4, 20}, 34}.
                constexpr TypeRange(int in_type) : m_first(in_type), m_last(in_type) {}
                // Both ends are included. With in_first above in_last the range is empty, because
                // the loops in Targets and Sources do not run for it.
                constexpr TypeRange(int in_first, int in_last) : m_first(in_first), m_last(in_last) {}
                int m_first;
                int m_last;
            };

            // Builds a target set from single types and ranges; overlapping entries are harmless
            // because bits are ORed. Brace depth matters: Targets({0, 2}) is types 0 and 2, value
            // 5, while Targets({{0, 2}}) is the range 0 to 2, value 7.
            constexpr TypeSet Targets(std::initializer_list<TypeRange> in_ranges)
            {
                TypeSet set = 0;
                for (const TypeRange& range : in_ranges)
                {
                    for (int t = range.m_first; t <= range.m_last; ++t)
                    {
                        // The shift must be done in 64 bits, since target numbers go up to 34 and
                        // a plain int 1 would overflow.
                        set |= TypeSet(1) << t;
                    }
                }
                return set;
            }

            // Same as Targets but for SQL types. Both functions return a plain TypeSet, so the
            // compiler cannot catch a source set used as a target set: bit 0 means TDW_SQL_CHAR
            // here and target 0 there.
            constexpr TypeSet Sources(std::initializer_list<TypeRange> in_ranges)
            {
                TypeSet set = 0;
                for (const TypeRange& range : in_ranges)
                {
                    for (int s = range.m_first; s <= range.m_last; ++s)
                    {
                        // SQL numbers are rebased to start at bit 0. Without the subtraction the
                        // highest sources would need a shift past bit 63. GetSqlToCMembers must
                        // subtract the same base when it tests a source.
                        set |= TypeSet(1) << (s - TDW_SQL_CHAR);
                    }
                }
                return set;
            }

            // One cell of a catalogue row: the targets that a single family converts for the row's
            // source.
            struct FamilyTargets
            {
                SqlToCFamily m_family;
                // An empty set matches no target, which is what makes NO_MORE a harmless filler.
                TypeSet m_targets;
            };

            /// One source: its targets by family, and those of them in the polymorphic form.
            struct SourceRow
            {
                TDWType m_source;
                // Room for three families; a source needing a fourth needs a larger array. The
                // target sets within a row do not overlap, so the order of the cells has no
                // effect. Keep it so, because GetSqlToCFamily returns the first cell that holds
                // the target.
                FamilyTargets m_families[3];
                // Bits for targets that no family cell holds have no effect, since
                // IsSqlToCPairPolymorphic checks support first.
                TypeSet m_polymorphic;
            };

            // Short names that keep the table rows readable. The enum is scoped, so
            // SqlToCFamily::INTEGER_SOURCES does not clash with the TypeSet called INTEGER_SOURCES
            // further down, which is a set of SQL types and not a family.
            constexpr SqlToCFamily INT = SqlToCFamily::INTEGER_SOURCES;
            constexpr SqlToCFamily COPY = SqlToCFamily::FIXED_COPIES_AND_GUID;
            constexpr SqlToCFamily APPROX = SqlToCFamily::APPROXIMATE_SOURCES;
            constexpr SqlToCFamily EXACT = SqlToCFamily::EXACT_SOURCES_AND_BYTES;
            constexpr SqlToCFamily DATETIME = SqlToCFamily::DATETIME_SOURCES;
            constexpr SqlToCFamily CHARVAL = SqlToCFamily::CHARACTER_TO_VALUE;
            constexpr SqlToCFamily CHARIV = SqlToCFamily::CHARACTER_TO_INTERVAL;
            // Not limited to BIT sources: numeric rows use it too, for example DOUBLE to target
            // 17, a same-kind copy, and DOUBLE to target 22, a multi-field interval.
            constexpr SqlToCFamily BIT = SqlToCFamily::BIT_BINARY_AND_SAME_KIND;
            constexpr SqlToCFamily IVVAL = SqlToCFamily::INTERVAL_TO_VALUE;
            constexpr SqlToCFamily IVTEXT = SqlToCFamily::INTERVAL_TO_TEXT;
            // Fills the spare cells of a row.
            constexpr FamilyTargets NO_MORE = {SqlToCFamily::NONE, 0};

            // Target sets shared by several rows.
            constexpr TypeSet MULTI_FIELD_INTERVALS = Targets({{22, 24}, 26, 27, 29, 33});
            // For a day-time interval of one field. Targets 4 to 15 are NUMERIC and the integers,
            // which can take a single count; the rest are the day-time intervals. Types 30, 32 and
            // 33 are missing because months and years do not convert to or from days and seconds.
            constexpr TypeSet DAY_TIME_SOURCE_ROW = Targets({{4, 15}, {21, 29}, 31});
            // For a day-time interval of several fields: it has no single count to hand to a
            // number, so the intervals alone remain.
            constexpr TypeSet DAY_TIME_MULTI_ROW = Targets({{21, 29}, 31});
            // The year-month counterpart: the same numeric targets, but only the month, year and
            // year-to-month intervals.
            constexpr TypeSet YEAR_MONTH_SOURCE_ROW = Targets({{4, 15}, 30, 32, 33});
            // Two separate types, C CHAR and C WCHAR, and not a range; type 1 between them is a
            // different target.
            constexpr TypeSet TEXT = Targets({0, 2});

            // Character sources reach C LONG like C SLONG: ODBC requires SQL_C_LONG from every
            // character type, so VARCHAR and the wide types have the pair too.
            constexpr TypeSet CHARACTER_VALUE_TARGETS = Targets({1, {4, 20}, 34});
            // Leaves out targets 4 and 20 of CHARACTER_VALUE_TARGETS, so those two pairs take the
            // plain form for narrow text. The interval targets of character sources are absent as
            // well.
            constexpr TypeSet NARROW_POLYMORPHIC = Targets({1, {5, 19}, 34});
            // Differs from the narrow set by target 4 alone, which is polymorphic when the source
            // is wide text.
            constexpr TypeSet WIDE_POLYMORPHIC = Targets({1, {4, 19}, 34});

            // Each row reads: source, up to three {family, targets} cells, then the polymorphic
            // targets. A target absent from all cells has no functor; character sources, for
            // instance, list neither 0 nor 2, so text to text is not a pair here. When a target is
            // added to a cell, some row of MEMBERS must cover the pair too, or GetSqlToCMembers
            // reports it as having no list. Rows are found by m_source, so their order is free,
            // but a source must have just one row.
            constexpr SourceRow CATALOGUE[] = {
                {TDW_SQL_CHAR,
                 {{EXACT, Targets({3})}, {CHARVAL, CHARACTER_VALUE_TARGETS}, {CHARIV, Targets({{21, 33}})}},
                 NARROW_POLYMORPHIC},
                {TDW_SQL_VARCHAR,
                 {{EXACT, Targets({3})}, {CHARVAL, CHARACTER_VALUE_TARGETS}, {CHARIV, Targets({{21, 33}})}},
                 NARROW_POLYMORPHIC},
                {TDW_SQL_LONGVARCHAR,
                 {{EXACT, Targets({3})}, {CHARVAL, CHARACTER_VALUE_TARGETS}, {CHARIV, Targets({{21, 33}})}},
                 NARROW_POLYMORPHIC},
                {TDW_SQL_WCHAR,
                 {{EXACT, Targets({3})}, {CHARVAL, CHARACTER_VALUE_TARGETS}, {CHARIV, Targets({{21, 33}})}},
                 WIDE_POLYMORPHIC},
                {TDW_SQL_WVARCHAR,
                 {{EXACT, Targets({3})}, {CHARVAL, CHARACTER_VALUE_TARGETS}, {CHARIV, Targets({{21, 33}})}},
                 WIDE_POLYMORPHIC},
                {TDW_SQL_WLONGVARCHAR,
                 {{EXACT, Targets({3})}, {CHARVAL, CHARACTER_VALUE_TARGETS}, {CHARIV, Targets({{21, 33}})}},
                 WIDE_POLYMORPHIC},
                {TDW_SQL_BIT, {{BIT, Targets({{0, 17}, {21, 33}})}, NO_MORE, NO_MORE}, Targets({0, {3, 17}})},
                {TDW_SQL_BINARY, {{EXACT, Targets({3})}, {BIT, TEXT}, NO_MORE}, 0},
                {TDW_SQL_VARBINARY, {{EXACT, Targets({3})}, {BIT, TEXT}, NO_MORE}, 0},
                {TDW_SQL_LONGVARBINARY, {{EXACT, Targets({3})}, {BIT, TEXT}, NO_MORE}, 0},
                {TDW_SQL_NUMERIC,
                 {{EXACT, Targets({{0, 17}, 21, 25, 28, {30, 32}})}, {BIT, MULTI_FIELD_INTERVALS}, NO_MORE},
                 0},
                {TDW_SQL_DECIMAL,
                 {{EXACT, Targets({{0, 17}, 21, 25, 28, {30, 32}})}, {BIT, MULTI_FIELD_INTERVALS}, NO_MORE},
                 0},
                {TDW_SQL_STINYINT,
                 {{INT, Targets({{0, 2}, 4, {6, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({5, {22, 24}, 26, 27, 29, 33})}},
                 Targets({6, 7, 9, 11, 14})},
                // C TINYINT is signed: an unsigned byte is range-checked into it, not copied.
                {TDW_SQL_UTINYINT,
                 {{INT, Targets({{0, 2}, {4, 5}, {7, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({6, {22, 24}, 26, 27, 29, 33})}},
                 Targets({5})},
                {TDW_SQL_SSMALLINT,
                 {{INT, Targets({{0, 2}, {4, 9}, 11, {13, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({10, 12, {22, 24}, 26, 27, 29, 33})}},
                 Targets({{5, 7}, 9, 11, 14})},
                {TDW_SQL_USMALLINT,
                 {{INT, Targets({{0, 2}, {4, 10}, {12, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({11, {22, 24}, 26, 27, 29, 33})}},
                 Targets({{5, 7}, 10, 12})},
                {TDW_SQL_SINTEGER,
                 {{INT, Targets({{0, 2}, {4, 12}, 14, 16, 17, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({13, 15, {22, 24}, 26, 27, 33})}},
                 Targets({{5, 7}, {9, 12}, 14})},
                {TDW_SQL_UINTEGER,
                 {{INT, Targets({{0, 2}, {4, 13}, {15, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({14, {22, 24}, 26, 27, 29, 33})}},
                 Targets({{5, 7}, {10, 13}, 15})},
                {TDW_SQL_SBIGINT,
                 {{INT, Targets({{0, 2}, {4, 7}, {9, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({8, {22, 24}, 26, 27, 29, 33})}},
                 Targets({{5, 7}, {9, 15}})},
                {TDW_SQL_UBIGINT,
                 {{INT, Targets({{0, 2}, {4, 8}, {10, 17}, 21, 25, 28, {30, 32}})},
                  {COPY, Targets({3})},
                  {BIT, Targets({9, {22, 24}, 26, 27, 29, 33})}},
                 Targets({{5, 8}, {10, 15}})},
                {TDW_SQL_REAL,
                 {{COPY, Targets({3})},
                  {APPROX, Targets({{0, 2}, {4, 15}, 17, 21, 25, 28, {30, 32}})},
                  {BIT, Targets({16, {22, 24}, 26, 27, 29, 33})}},
                 0},
                {TDW_SQL_FLOAT,
                 {{APPROX, Targets({{0, 16}, 21, 25, 28, {30, 32}})},
                  {BIT, Targets({17, {22, 24}, 26, 27, 29, 33})},
                  NO_MORE},
                 0},
                {TDW_SQL_DOUBLE,
                 {{APPROX, Targets({{0, 16}, 21, 25, 28, {30, 32}})},
                  {BIT, Targets({17, {22, 24}, 26, 27, 29, 33})},
                  NO_MORE},
                 0},
                {TDW_SQL_TYPE_DATE,
                 {{COPY, Targets({3})}, {DATETIME, Targets({0, 2, 20})}, {BIT, Targets({18})}},
                 Targets({0, 20})},
                {TDW_SQL_TYPE_TIME, {{DATETIME, Targets({0, 2, 3, 19, 20})}, NO_MORE, NO_MORE}, Targets({0, 19, 20})},
                {TDW_SQL_TYPE_TIMESTAMP,
                 {{COPY, Targets({3})}, {DATETIME, Targets({0, 2, {18, 20}})}, NO_MORE},
                 Targets({0, 18, 19})},
                {TDW_SQL_INTERVAL_DAY,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_SOURCE_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_SOURCE_ROW},
                {TDW_SQL_INTERVAL_DAY_TO_HOUR,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_MULTI_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_MULTI_ROW},
                {TDW_SQL_INTERVAL_DAY_TO_MINUTE,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_MULTI_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_MULTI_ROW},
                {TDW_SQL_INTERVAL_DAY_TO_SECOND,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_MULTI_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_MULTI_ROW},
                {TDW_SQL_INTERVAL_HOUR,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_SOURCE_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_SOURCE_ROW},
                {TDW_SQL_INTERVAL_HOUR_TO_MINUTE,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_MULTI_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_MULTI_ROW},
                {TDW_SQL_INTERVAL_HOUR_TO_SECOND,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_MULTI_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_MULTI_ROW},
                // No C TINYINT from a MINUTE interval: the gap is kept as the converter tables have it.
                {TDW_SQL_INTERVAL_MINUTE,
                 {{COPY, Targets({3})}, {IVVAL, Targets({{4, 6}, {8, 15}, {21, 29}, 31})}, {IVTEXT, TEXT}},
                 TEXT | Targets({{4, 6}, {8, 15}, {21, 29}, 31})},
                {TDW_SQL_INTERVAL_MINUTE_TO_SECOND,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_MULTI_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_MULTI_ROW},
                {TDW_SQL_INTERVAL_MONTH,
                 {{COPY, Targets({3})}, {IVVAL, YEAR_MONTH_SOURCE_ROW}, {IVTEXT, TEXT}},
                 TEXT | YEAR_MONTH_SOURCE_ROW},
                {TDW_SQL_INTERVAL_SECOND,
                 {{COPY, Targets({3})}, {IVVAL, DAY_TIME_SOURCE_ROW}, {IVTEXT, TEXT}},
                 TEXT | DAY_TIME_SOURCE_ROW},
                {TDW_SQL_INTERVAL_YEAR,
                 {{COPY, Targets({3})}, {IVVAL, YEAR_MONTH_SOURCE_ROW}, {IVTEXT, TEXT}},
                 TEXT | YEAR_MONTH_SOURCE_ROW},
                {TDW_SQL_INTERVAL_YEAR_TO_MONTH,
                 {{COPY, Targets({3})}, {IVVAL, Targets({30, 32, 33})}, {IVTEXT, TEXT}},
                 TEXT | Targets({30, 32, 33})},
                {TDW_SQL_GUID, {{COPY, Targets({0, 2, 3, 34})}, NO_MORE, NO_MORE}, 0},
            };

            // Derived from the array, so adding or removing a row needs no second edit.
            constexpr size_t CATALOGUE_ROWS = sizeof(CATALOGUE) / sizeof(CATALOGUE[0]);

            // Source sets of the member table.
            constexpr TypeSet NARROW_CHARACTER = Sources({{TDW_SQL_CHAR, TDW_SQL_LONGVARCHAR}});
            // The double braces make this a range, so it relies on the wide character types being
            // numbered next to each other. The same holds for the other ranged sets here.
            constexpr TypeSet WIDE_CHARACTER = Sources({{TDW_SQL_WCHAR, TDW_SQL_WLONGVARCHAR}});
            constexpr TypeSet BINARY_SOURCES = Sources({{TDW_SQL_BINARY, TDW_SQL_LONGVARBINARY}});
            // Single braces: two listed types, not a range.
            constexpr TypeSet EXACT_SOURCES = Sources({TDW_SQL_NUMERIC, TDW_SQL_DECIMAL});
            constexpr TypeSet INTEGER_SOURCES = Sources({{TDW_SQL_STINYINT, TDW_SQL_UBIGINT}});
            constexpr TypeSet APPROXIMATE_SOURCES = Sources({{TDW_SQL_REAL, TDW_SQL_DOUBLE}});
            // Lets one MEMBERS row cover a target for whatever source reaches it, as with C
            // BINARY.
            constexpr TypeSet ALL_SOURCES = Sources({{TDW_SQL_CHAR, TDW_SQL_GUID}});
            // Kept apart from the intervals with seconds because those carry a fraction, and so
            // need a source precision when written as text. The DAY range stops at DAY_TO_MINUTE
            // and the HOUR range at HOUR_TO_MINUTE for that reason.
            constexpr TypeSet INTERVALS_WITHOUT_SECONDS =
                Sources({{TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY_TO_MINUTE},
                         {TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR_TO_MINUTE},
                         TDW_SQL_INTERVAL_MINUTE,
                         TDW_SQL_INTERVAL_MONTH,
                         {TDW_SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR_TO_MONTH}});
            // Together with INTERVALS_WITHOUT_SECONDS this has to cover each interval source. One
            // left out of both would match no member row for C CHAR or C WCHAR.
            constexpr TypeSet INTERVALS_WITH_SECONDS =
                Sources({TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND,
                         TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_SECOND});
            constexpr TypeSet ALL_INTERVALS = Sources({{TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_YEAR_TO_MONTH}});
            // The interval sources that hold one count, and so the ones with rows for C integers
            // and C NUMERIC.
            constexpr TypeSet SINGLE_FIELD_INTERVALS =
                Sources({TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_SECOND,
                         TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_YEAR});

            // Target sets of the member table.
            constexpr TypeSet C_INTEGERS = Targets({{TDW_C_STINYINT, TDW_C_LONG}});
            // The range from MONTH to YEAR also takes in SECOND, which is numbered between them.
            // That gives the six types 21, 25, 28 and 30 to 32, exactly the intervals that
            // MULTI_FIELD_INTERVALS leaves out.
            constexpr TypeSet C_SINGLE_FIELD_INTERVALS = Targets({TDW_C_INTERVAL_DAY,
                                                                  TDW_C_INTERVAL_HOUR,
                                                                  TDW_C_INTERVAL_MINUTE,
                                                                  {TDW_C_INTERVAL_MONTH, TDW_C_INTERVAL_YEAR}});
            // The same set under a name that matches its neighbours; the catalogue rows and the
            // member rows therefore cannot drift apart.
            constexpr TypeSet C_MULTI_FIELD_INTERVALS = MULTI_FIELD_INTERVALS;
            constexpr TypeSet C_INTERVALS = Targets({{TDW_C_INTERVAL_DAY, TDW_C_INTERVAL_YEAR_TO_MONTH}});
            // Targets that have a seconds field. Paired with INTERVALS_WITH_SECONDS, they need a
            // precision on both sides.
            constexpr TypeSet C_INTERVALS_WITH_SECONDS =
                Targets({TDW_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND,
                         TDW_C_INTERVAL_SECOND});
            // C NUMERIC is not included, because most sources need a precision and a scale for it
            // and have separate rows.
            constexpr TypeSet C_NUMBERS = C_INTEGERS | Targets({TDW_C_FLOAT, TDW_C_DOUBLE});

            /// Members of the pairs of a source set and a target set, in declaration order.
            struct MemberRow
            {
                // Built with Sources, so its bits are rebased; m_targets beside it is built with
                // Targets and is not. Swapping the two compiles but matches the wrong pairs.
                TypeSet m_sources;
                TypeSet m_targets;
                // Must equal the number of entries given in m_members. A smaller count drops the
                // last members without a diagnostic, and a larger one reports zero-filled slots as
                // TARGET_LENGTH, the enumerator with value 0.
                uint8_t m_count;
                // The order is part of the data, since it follows the order in which the functor
                // declares its members. The size must match the array in SqlToCMemberList, into
                // which the entries are copied.
                SqlToCMember m_members[4];
            };

            typedef SqlToCMember M;

            // First matching row wins.
            constexpr MemberRow MEMBERS[] = {
                {NARROW_CHARACTER,
                 C_NUMBERS | Targets({TDW_C_BIT, TDW_C_TYPE_DATE, TDW_C_TYPE_TIME, TDW_C_GUID}),
                 0,
                 {}},
                {WIDE_CHARACTER,
                 C_NUMBERS | Targets({TDW_C_BIT, TDW_C_TYPE_DATE, TDW_C_TYPE_TIME, TDW_C_GUID}),
                 1,
                 {M::SOURCE_ENCODING}},
                {NARROW_CHARACTER,
                 Targets({TDW_C_NUMERIC}),
                 3,
                 {M::SOURCE_PRECISION, M::TARGET_SCALE, M::TARGET_PRECISION}},
                {WIDE_CHARACTER,
                 Targets({TDW_C_NUMERIC}),
                 4,
                 {M::SOURCE_ENCODING, M::SOURCE_PRECISION, M::TARGET_SCALE, M::TARGET_PRECISION}},
                {NARROW_CHARACTER, Targets({TDW_C_TYPE_TIMESTAMP}), 1, {M::TARGET_PRECISION}},
                {WIDE_CHARACTER, Targets({TDW_C_TYPE_TIMESTAMP}), 2, {M::SOURCE_ENCODING, M::TARGET_PRECISION}},
                {NARROW_CHARACTER,
                 C_INTERVALS,
                 3,
                 {M::TARGET_LEADING_PRECISION, M::TARGET_PRECISION, M::INTERVAL_PARSER}},
                {WIDE_CHARACTER,
                 C_INTERVALS,
                 4,
                 {M::TARGET_LEADING_PRECISION, M::SOURCE_ENCODING, M::TARGET_PRECISION, M::INTERVAL_PARSER}},
                {Sources({TDW_SQL_BIT}),
                 C_NUMBERS | Targets({TDW_C_CHAR, TDW_C_BINARY, TDW_C_NUMERIC}),
                 1,
                 {M::TARGET_LENGTH}},
                {Sources({TDW_SQL_BIT}), Targets({TDW_C_BIT}) | C_MULTI_FIELD_INTERVALS, 0, {}},
                {Sources({TDW_SQL_BIT}) | BINARY_SOURCES | Sources({TDW_SQL_GUID}),
                 Targets({TDW_C_WCHAR}),
                 2,
                 {M::TARGET_ENCODING_FROM_DM, M::TARGET_LENGTH}},
                {Sources({TDW_SQL_BIT}) | EXACT_SOURCES | APPROXIMATE_SOURCES,
                 C_SINGLE_FIELD_INTERVALS,
                 2,
                 {M::TARGET_LEADING_PRECISION, M::TARGET_PRECISION}},
                {BINARY_SOURCES | Sources({TDW_SQL_GUID}), Targets({TDW_C_CHAR}), 1, {M::TARGET_LENGTH}},
                {ALL_SOURCES, Targets({TDW_C_BINARY}), 1, {M::TARGET_LENGTH}},
                {EXACT_SOURCES, Targets({TDW_C_CHAR, TDW_C_BIT}) | C_MULTI_FIELD_INTERVALS, 0, {}},
                {EXACT_SOURCES, Targets({TDW_C_WCHAR}) | C_NUMBERS, 1, {M::TARGET_ENCODING_FROM_C}},
                {EXACT_SOURCES,
                 Targets({TDW_C_NUMERIC}),
                 3,
                 {M::SOURCE_PRECISION, M::TARGET_PRECISION, M::TARGET_SCALE}},
                {INTEGER_SOURCES, Targets({TDW_C_CHAR}), 1, {M::TARGET_LENGTH}},
                {INTEGER_SOURCES, Targets({TDW_C_WCHAR}), 2, {M::TARGET_LENGTH, M::TARGET_ENCODING_FROM_C}},
                {INTEGER_SOURCES | APPROXIMATE_SOURCES,
                 Targets({TDW_C_NUMERIC}),
                 2,
                 {M::TARGET_PRECISION, M::TARGET_SCALE}},
                {INTEGER_SOURCES, C_SINGLE_FIELD_INTERVALS, 1, {M::TARGET_LEADING_PRECISION}},
                {INTEGER_SOURCES, Targets({TDW_C_BIT}) | C_NUMBERS | C_MULTI_FIELD_INTERVALS, 0, {}},
                {APPROXIMATE_SOURCES, Targets({TDW_C_CHAR, TDW_C_BIT}) | C_NUMBERS | C_MULTI_FIELD_INTERVALS, 0, {}},
                {APPROXIMATE_SOURCES | Sources({TDW_SQL_TYPE_DATE}),
                 Targets({TDW_C_WCHAR}),
                 1,
                 {M::TARGET_ENCODING_FROM_C}},
                {Sources({TDW_SQL_TYPE_DATE}), Targets({TDW_C_CHAR, TDW_C_TYPE_DATE, TDW_C_TYPE_TIMESTAMP}), 0, {}},
                {Sources({TDW_SQL_TYPE_TIME}),
                 Targets({TDW_C_CHAR, TDW_C_TYPE_TIME, TDW_C_TYPE_TIMESTAMP}),
                 2,
                 {M::SOURCE_PRECISION, M::TARGET_PRECISION}},
                {Sources({TDW_SQL_TYPE_TIME}),
                 Targets({TDW_C_WCHAR}),
                 3,
                 {M::SOURCE_PRECISION, M::TARGET_PRECISION, M::TARGET_ENCODING_FROM_C}},
                {Sources({TDW_SQL_TYPE_TIMESTAMP}),
                 Targets({TDW_C_CHAR, {TDW_C_TYPE_DATE, TDW_C_TYPE_TIMESTAMP}}),
                 2,
                 {M::SOURCE_PRECISION, M::TARGET_PRECISION}},
                {Sources({TDW_SQL_TYPE_TIMESTAMP}),
                 Targets({TDW_C_WCHAR}),
                 2,
                 {M::SOURCE_PRECISION, M::TARGET_ENCODING_FROM_C}},
                {INTERVALS_WITHOUT_SECONDS, Targets({TDW_C_CHAR}), 2, {M::SOURCE_LEADING_PRECISION, M::TARGET_LENGTH}},
                {INTERVALS_WITHOUT_SECONDS,
                 Targets({TDW_C_WCHAR}),
                 3,
                 {M::SOURCE_LEADING_PRECISION, M::TARGET_LENGTH, M::TARGET_ENCODING_FROM_DM}},
                {INTERVALS_WITH_SECONDS,
                 Targets({TDW_C_CHAR}),
                 3,
                 {M::SOURCE_LEADING_PRECISION, M::SOURCE_PRECISION, M::TARGET_LENGTH}},
                {INTERVALS_WITH_SECONDS,
                 Targets({TDW_C_WCHAR}),
                 4,
                 {M::SOURCE_LEADING_PRECISION, M::SOURCE_PRECISION, M::TARGET_LENGTH, M::TARGET_ENCODING_FROM_DM}},
                {SINGLE_FIELD_INTERVALS, C_INTEGERS, 1, {M::TARGET_LENGTH}},
                {SINGLE_FIELD_INTERVALS & ~Sources({TDW_SQL_INTERVAL_SECOND}),
                 Targets({TDW_C_NUMERIC}),
                 3,
                 {M::TARGET_SCALE, M::TARGET_PRECISION, M::SOURCE_LEADING_PRECISION}},
                {Sources({TDW_SQL_INTERVAL_SECOND}),
                 Targets({TDW_C_NUMERIC}),
                 3,
                 {M::SOURCE_PRECISION, M::TARGET_SCALE, M::TARGET_PRECISION}},
                {INTERVALS_WITH_SECONDS,
                 C_INTERVALS_WITH_SECONDS,
                 4,
                 {M::SOURCE_LEADING_PRECISION, M::TARGET_LEADING_PRECISION, M::SOURCE_PRECISION, M::TARGET_PRECISION}},
                {ALL_INTERVALS, C_INTERVALS, 2, {M::SOURCE_LEADING_PRECISION, M::TARGET_LEADING_PRECISION}},
                {Sources({TDW_SQL_GUID}), Targets({TDW_C_GUID}), 1, {M::TARGET_LENGTH}},
            };

            // Counted from the array, like CATALOGUE_ROWS.
            constexpr size_t MEMBER_ROWS = sizeof(MEMBERS) / sizeof(MEMBERS[0]);

            // Takes an int so that any number can be tested. Passing means only that the number
            // lies in the SQL range; whether it has a row is settled by the search in CATALOGUE.
            constexpr bool IsSqlSource(int in_source)
            {
                return (TDW_SQL_CHAR <= in_source) && (in_source <= TDW_SQL_GUID);
            }

            // Guards the shifts by the target number: a SQL type passed here by mistake would
            // otherwise shift a 64-bit value by an amount that may exceed 63, which is undefined
            // and would not compile in a constant expression.
            constexpr bool IsCTarget(int in_target)
            {
                return (TDW_C_CHAR <= in_target) && (in_target <= TDW_C_GUID);
            }
        }

        /// The family of a pair; NONE when the pair has no SQL-to-C functor.
        constexpr SqlToCFamily GetSqlToCFamily(TDWType in_source, TDWType in_target)
        {
            // Must come before the bit test below. It also rejects swapped arguments, since SQL
            // and C types occupy different number ranges.
            if (!SqlToCCatalogueData::IsSqlSource(in_source) || !SqlToCCatalogueData::IsCTarget(in_target))
            {
                return SqlToCFamily::NONE;
            }
            // A linear search is enough for a table this small, and in constant expressions it
            // costs nothing at run time.
            for (size_t r = 0; r < SqlToCCatalogueData::CATALOGUE_ROWS; ++r)
            {
                const SqlToCCatalogueData::SourceRow& row = SqlToCCatalogueData::CATALOGUE[r];
                if (row.m_source != in_source)
                {
                    continue;
                }
                for (const SqlToCCatalogueData::FamilyTargets& part : row.m_families)
                {
                    // For SSMALLINT to target 10, the INT cell holds 4 to 9 and 11 but not 10, the
                    // COPY cell holds only 3, and the third cell holds 10, so the answer is
                    // BIT_BINARY_AND_SAME_KIND.
                    if (0 != (part.m_targets & (SqlToCCatalogueData::TypeSet(1) << in_target)))
                    {
                        return part.m_family;
                    }
                }
                // The source's row has been found and lacks the target, so the search ends here; a
                // second row for the same source would not be read.
                return SqlToCFamily::NONE;
            }
            // Reached when the number lies in the SQL range but no row names it.
            return SqlToCFamily::NONE;
        }

        // True means that a functor exists, not that the conversion succeeds: pairs that their
        // family refuses, such as DOUBLE to a multi-field interval, still count as supported.
        constexpr bool IsSqlToCPairSupported(TDWType in_source, TDWType in_target)
        {
            return SqlToCFamily::NONE != GetSqlToCFamily(in_source, in_target);
        }

        /// Whether the pair's functor derives from SqlToCFunctorHelper (a one-slot virtual table).
        constexpr bool IsSqlToCPairPolymorphic(TDWType in_source, TDWType in_target)
        {
            // Keeps the shift below in range and makes the answer false for pairs without a
            // functor, whatever m_polymorphic holds.
            if (!IsSqlToCPairSupported(in_source, in_target))
            {
                return false;
            }
            for (size_t r = 0; r < SqlToCCatalogueData::CATALOGUE_ROWS; ++r)
            {
                const SqlToCCatalogueData::SourceRow& row = SqlToCCatalogueData::CATALOGUE[r];
                if (row.m_source == in_source)
                {
                    // For UTINYINT the set holds target 5 alone, so UTINYINT to 5 is polymorphic,
                    // while UTINYINT to 7, though supported, is not.
                    return 0 != (row.m_polymorphic & (SqlToCCatalogueData::TypeSet(1) << in_target));
                }
            }
            // A supported pair has a row, so the loop returns first; this line closes the
            // remaining path.
            return false;
        }

        /// The members a pair's functor holds, in declaration order.
        struct SqlToCMemberList
        {
            // Check for 0xFF before using it as a loop bound. Zero is a valid answer: the pair is
            // supported and its functor has nothing to fill.
            uint8_t m_count;
            // Only the first m_count entries mean anything. The others are zero and would read as
            // TARGET_LENGTH.
            SqlToCMember m_members[4];
        };

        // Support is checked in CATALOGUE first, and only then is MEMBERS searched. Member rows
        // are broad and can match pairs that have no functor, so a match there alone proves
        // nothing.
        constexpr SqlToCMemberList GetSqlToCMembers(TDWType in_source, TDWType in_target)
        {
            if (IsSqlToCPairSupported(in_source, in_target))
            {
                // Rebased by TDW_SQL_CHAR to agree with the bits that Sources sets; the target bit
                // below needs no offset.
                const SqlToCCatalogueData::TypeSet source = SqlToCCatalogueData::TypeSet(1)
                                                            << (in_source - TDW_SQL_CHAR);
                const SqlToCCatalogueData::TypeSet target = SqlToCCatalogueData::TypeSet(1) << in_target;
                for (size_t r = 0; r < SqlToCCatalogueData::MEMBER_ROWS; ++r)
                {
                    const SqlToCCatalogueData::MemberRow& row = SqlToCCatalogueData::MEMBERS[r];
                    // Stopping at the first match matters for intervals. DAY_TO_SECOND to C
                    // INTERVAL_SECOND fits the row for intervals with seconds and also the later
                    // row for all intervals; the first gives four members, the second would give
                    // two and lose both precisions. Keep narrow rows above broad ones.
                    if ((0 != (row.m_sources & source)) && (0 != (row.m_targets & target)))
                    {
                        // The empty braces zero the array, so that the slots past the count hold a
                        // defined value, as a constant expression requires.
                        SqlToCMemberList list = {row.m_count, {}};
                        for (uint8_t m = 0; m < row.m_count; ++m)
                        {
                            list.m_members[m] = row.m_members[m];
                        }
                        return list;
                    }
                }
            }
            // Covers both an unsupported pair and a supported one that no member row matches. 0xFF
            // cannot be a real count, because a list holds at most four members.
            return SqlToCMemberList{0xFF, {}};
        }

        /// Number of SQL-to-C functor pairs.
        constexpr size_t CountSqlToCPairs()
        {
            size_t count = 0;
            // Tries each combination of the two ranges, so the total follows the catalogue when
            // rows change. SQL numbers without a row add nothing.
            for (int s = TDW_SQL_CHAR; s <= TDW_SQL_GUID; ++s)
            {
                for (int t = TDW_C_CHAR; t <= TDW_C_GUID; ++t)
                {
                    count += IsSqlToCPairSupported(static_cast<TDWType>(s), static_cast<TDWType>(t)) ? 1 : 0;
                }
            }
            return count;
        }

        namespace SqlToCCatalogueData
        {
            constexpr int SOURCE_COUNT = TDW_SQL_GUID - TDW_SQL_CHAR + 1;
            // Also the stride VisitPairs uses to split an index, so it has to span the whole
            // target range, including targets that few sources reach.
            constexpr int TARGET_COUNT = TDW_C_GUID - TDW_C_CHAR + 1;

            // S and T are template parameters rather than arguments because the visitor needs them
            // as compile-time constants to name a functor type.
            template <TDWType S, TDWType T, typename Visitor>
            void VisitPair(Visitor& io_visitor)
            {
                // The compile-time branch discards the call for an unsupported pair, so Visit is
                // not instantiated for it. An ordinary if would still compile Visit for pairs that
                // have no functor.
                if constexpr (IsSqlToCPairSupported(S, T))
                {
                    // The template keyword is required because io_visitor has a dependent type;
                    // without it the angle bracket would parse as less-than.
                    io_visitor.template Visit<S, T>();
                }
            }

            template <typename Visitor, size_t... I>
            void VisitPairs(Visitor& io_visitor, std::index_sequence<I...>)
            {
                // One call per supported pair, in source-major order.
                (VisitPair<static_cast<TDWType>(TDW_SQL_CHAR + I / TARGET_COUNT),
                           static_cast<TDWType>(I % TARGET_COUNT)>(io_visitor),
                 ...);
            }
        }

        /// Calls io_visitor.Visit<S, T>() for every supported pair, so that tables of builders can
        /// be filled from the catalogue without naming the pairs.
        template <typename Visitor>
        void ForEachSqlToCPair(Visitor& io_visitor)
        {
            // One index for each cell of the rectangle, supported or not; VisitPair does the
            // filtering. The visitor is passed by reference throughout, so whatever it gathers
            // during the calls is there for the caller afterwards.
            SqlToCCatalogueData::VisitPairs(
                io_visitor,
                std::make_index_sequence<SqlToCCatalogueData::SOURCE_COUNT * SqlToCCatalogueData::TARGET_COUNT>());
        }
    }
}

#endif
