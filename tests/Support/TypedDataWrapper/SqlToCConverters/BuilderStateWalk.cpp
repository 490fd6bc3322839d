/*
 * Holds the expected state of the builders and the check of a built functor against it. A source
 * and a target number are looked up in a hand-written table, which yields the fields the functor
 * must hold, in order. Compare tests presence, order and value of the fields really found against
 * that table and the metadata values of the build. Apply puts those values in place and must run
 * before the build they belong to. Faults are appended as text to the caller's list, so one bad
 * cell does not stop the walk.
 */
#include "BuilderStateWalk.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace SqlToCConvTest
{
    namespace
    {
        typedef std::set<int> Types;

        // Both ends of a range are included, so {39, 41} gives 39, 40 and 41. A range whose first
        // number is above its last adds nothing, and overlapping ranges merge because the result
        // is a set.
        Types Span(std::initializer_list<std::pair<int, int>> in_ranges)
        {
            Types types;
            for (const std::pair<int, int>& range : in_ranges)
            {
                for (int t = range.first; t <= range.second; ++t)
                {
                    types.insert(t);
                }
            }
            return types;
        }

        /// One line of the hand-written state tables: these sources to these targets get this state.
        struct StateLine
        {
            Types m_sources;
            Types m_targets;
            // Order counts: it is the order in which the members lie in the functor. An empty list
            // is a real answer, a cell for which the tables name no state.
            std::vector<Field> m_fields;
        };

        const Field TL = Field::TARGET_LENGTH;
        const Field TE = Field::TARGET_ENCODING;
        const Field DM = Field::DM_ENCODING;
        const Field SE = Field::SOURCE_ENCODING;
        const Field TP = Field::TARGET_PRECISION;
        const Field TS = Field::TARGET_SCALE;
        const Field SP = Field::SOURCE_PRECISION;
        const Field TLP = Field::TARGET_LEADING_PRECISION;
        const Field SLP = Field::SOURCE_LEADING_PRECISION;
        const Field PARSER = Field::INTERVAL_PARSER;

        // Source sets, by TDWType number.
        const Types NARROW = Span({{39, 41}});
        const Types WIDE = Span({{42, 44}});
        const Types EXACT = {49, 50};
        const Types INTEGERS = Span({{51, 58}});
        const Types APPROXIMATE = Span({{59, 61}});
        const Types BINARY = Span({{46, 48}});
        const Types SINGLE_NO_SECONDS = {65, 69, 72, 74, 76};
        // MULTI_NO_SECONDS and MULTI_SECONDS together make up MULTI, as SINGLE_NO_SECONDS and 75
        // make up SINGLE. The seconds types carry SP in their lines for targets 0 and 2, the
        // others do not.
        const Types MULTI_NO_SECONDS = {66, 67, 70, 77};
        const Types MULTI_SECONDS = {68, 71, 73};
        const Types SINGLE = {65, 69, 72, 74, 75, 76};
        const Types MULTI = {66, 67, 68, 70, 71, 73, 77};

        // Target sets.
        const Types C_INTEGERS = Span({{5, 15}});
        const Types C_INTERVALS = Span({{21, 33}});
        const Types C_SINGLE = {21, 25, 28, 30, 31, 32};
        const Types C_SINGLE_NO_SECONDS = {21, 25, 28, 30, 32};
        const Types C_MULTI = {22, 23, 24, 26, 27, 29, 33};
        // These cut across the split above: 31 comes from C_SINGLE and 24, 27 and 29 from C_MULTI.
        const Types C_SECONDS = {24, 27, 29, 31};

        Types Join(std::initializer_list<Types> in_sets)
        {
            Types joined;
            for (const Types& set : in_sets)
            {
                joined.insert(set.begin(), set.end());
            }
            return joined;
        }

        // The state tables of the builders of each source family, line by line.
        const std::vector<StateLine>& DesignLines()
        {
            // Built once: the lines are constant and the walk reads them for every cell.
            static const std::vector<StateLine> lines = {
                // Character sources.
                {NARROW, Join({{1}, C_INTEGERS, {16, 17, 18, 19, 34}}), {}},
                {NARROW, {3}, {TL}},
                {NARROW, {4}, {TS, TP}},
                {NARROW, {20}, {TP}},
                {NARROW, C_INTERVALS, {TLP, TP, PARSER}},
                // Wide character sources.
                {WIDE, {3}, {TL}},
                {WIDE, Join({{1}, Span({{5, 14}}), {16, 17, 18, 19, 34}}), {SE}},
                {WIDE, {4}, {SE, TS, TP}},
                {WIDE, {20}, {SE, TP}},
                {WIDE, C_INTERVALS, {TLP, SE, TP, PARSER}},
                // Exact and approximate numeric sources.
                {Join({EXACT, APPROXIMATE}), Join({{0, 1}, Span({{5, 17}}), C_MULTI}), {}},
                {Join({EXACT, APPROXIMATE}), {2}, {TE}},
                {Join({EXACT, APPROXIMATE}), {3}, {TL}},
                {Join({EXACT, APPROXIMATE}), {4}, {TP, TS}},
                {Join({EXACT, APPROXIMATE}), C_SINGLE_NO_SECONDS, {TLP}},
                {Join({EXACT, APPROXIMATE}), {31}, {TLP, TP}},
                // Integer sources.
                {INTEGERS, {0, 3}, {TL}},
                {INTEGERS, {2}, {TL, TE}},
                {INTEGERS, {4}, {TP, TS}},
                {INTEGERS, C_SINGLE, {TLP}},
                {INTEGERS, Join({{1}, Span({{5, 17}}), C_MULTI}), {}},
                // Date and time sources.
                {{62}, {0, 18, 20}, {}},
                {{62}, {2}, {TE}},
                {{62, 63, 64}, {3}, {TL}},
                {{63}, {0, 19, 20}, {SP, TP}},
                {{64}, {0, 18, 19, 20}, {SP, TP}},
                {{63}, {2}, {SP, TP, TE}},
                {{64}, {2}, {SP, TE}},
                // BIT, binary and GUID sources.
                {{45}, Join({{0, 3, 4}, Span({{5, 17}})}), {TL}},
                {{45}, {1}, {}},
                {{45}, {2}, {DM, TL}},
                {{45}, C_SINGLE, {TLP, TP}},
                {{45}, C_MULTI, {}},
                {Join({BINARY, {78}}), {0, 3}, {TL}},
                {{78}, {34}, {TL}},
                {Join({BINARY, {78}}), {2}, {DM, TL}},
                // Single-field interval sources.
                {SINGLE_NO_SECONDS, {0}, {SLP, TL}},
                {{75}, {0}, {SLP, SP, TL}},
                {SINGLE_NO_SECONDS, {2}, {SLP, TL, DM}},
                {{75}, {2}, {SLP, SP, TL, DM}},
                {SINGLE, {3}, {TL}},
                {SINGLE_NO_SECONDS, {4}, {TS, TP, SLP}},
                {{75}, {4}, {SP, TS, TP}},
                {SINGLE, C_INTEGERS, {TL}},
                // Seconds into seconds: the fraction is rescaled between the two precisions.
                {{75}, C_SECONDS, {SLP, TLP, SP, TP}},
                {SINGLE, C_INTERVALS, {SLP, TLP}},
                // Multi-field interval sources.
                {MULTI_NO_SECONDS, {0}, {SLP, TL}},
                {MULTI_SECONDS, {0}, {SLP, SP, TL}},
                {MULTI_NO_SECONDS, {2}, {SLP, TL, DM}},
                {MULTI_SECONDS, {2}, {SLP, SP, TL, DM}},
                {MULTI, {3}, {TL}},
                {MULTI_SECONDS, C_SECONDS, {SLP, TLP, SP, TP}},
                {MULTI, C_INTERVALS, {SLP, TLP}},
            };
            return lines;
        }

        // The first matching line wins, so a narrow line must stand before a broad one that covers
        // the same cell. For 75 to 24 the C_SECONDS line is met first and gives SLP, TLP, SP, TP;
        // for 75 to 21 it does not match and the C_INTERVALS line gives SLP, TLP. Swapping the two
        // would drop SP and TP from the seconds cells.
        const StateLine* FindLine(const std::vector<StateLine>& in_lines, int in_source, int in_target)
        {
            for (const StateLine& line : in_lines)
            {
                if ((0 != line.m_sources.count(in_source)) && (0 != line.m_targets.count(in_target)))
                {
                    return &line;
                }
            }
            return nullptr;
        }

        int64_t ExpectedValue(Field in_field, const MetadataValues& in_values, TDWType in_target)
        {
            switch (in_field)
            {
            case Field::TARGET_LENGTH:
                return DesignedTargetLength(in_target, in_values.m_bufferLength);
            case Field::TARGET_ENCODING:
                return in_values.m_targetEncoding;
            case Field::DM_ENCODING:
                return in_values.m_driverManagerEncoding;
            case Field::SOURCE_ENCODING:
                return in_values.m_sourceEncoding;
            case Field::TARGET_PRECISION:
                return in_values.m_targetPrecision;
            case Field::TARGET_SCALE:
                return in_values.m_targetScale;
            case Field::SOURCE_PRECISION:
                return in_values.m_sourcePrecision;
            case Field::TARGET_LEADING_PRECISION:
                return static_cast<int64_t>(in_values.m_targetLeading);
            case Field::SOURCE_LEADING_PRECISION:
                return static_cast<int64_t>(in_values.m_sourceLeading);
            // Reached for INTERVAL_PARSER, which has no metadata value. HeldFields reports 0 for
            // it as well, so just its presence and place are tested.
            default:
                return 0;
            }
        }
    }

    // The enumerator's number is the index: SOURCE_PRECISION is 6 and names[6] is "source
    // precision". The list must therefore keep the order of the enumeration, with one name for
    // each enumerator.
    std::string NameOf(Field in_field)
    {
        const char* names[] = {"target length",    "target encoding",          "driver-manager encoding",
                               "source encoding",  "target precision",         "target scale",
                               "source precision", "target leading precision", "source leading precision",
                               "interval parser"};
        return names[static_cast<int>(in_field)];
    }

    // Fixed sizes are settled first; what is left is an interval or takes the buffer length. With
    // a buffer of 100, TDW_C_SLONG gives 4, an interval type 28 and TDW_C_CHAR 100.
    int64_t DesignedTargetLength(TDWType in_target, uint64_t in_bufferLength)
    {
        switch (in_target)
        {
        // C TINYINT, SHORT and LONG come from the metadata of the plain ODBC codes, fixed as well.
        case TDW_C_BIT:
        case TDW_C_STINYINT:
        case TDW_C_UTINYINT:
        case TDW_C_TINYINT:
            return 1;
        case TDW_C_SSHORT:
        case TDW_C_USHORT:
        case TDW_C_SHORT:
            return 2;
        case TDW_C_SLONG:
        case TDW_C_ULONG:
        case TDW_C_LONG:
        case TDW_C_FLOAT:
            return 4;
        case TDW_C_SBIGINT:
        case TDW_C_UBIGINT:
        case TDW_C_DOUBLE:
            return 8;
        // One byte each for precision, scale and sign and sixteen for the value, as in the ODBC
        // numeric structure.
        case TDW_C_NUMERIC:
            return 19;
        case TDW_C_TYPE_DATE:
        case TDW_C_TYPE_TIME:
            return 6;
        // Six two-byte fields and a four-byte fraction.
        case TDW_C_TYPE_TIMESTAMP:
            return 16;
        default:
            // Relies on the interval enumerators lying in one unbroken run between these two; a
            // type put among them would get the interval size.
            if ((TDW_C_INTERVAL_DAY <= in_target) && (in_target <= TDW_C_INTERVAL_YEAR_TO_MONTH))
            {
                return 28;
            }
            // Text, bytes, GUID and C DEFAULT.
            return static_cast<int64_t>(in_bufferLength);
        }
    }

    // An empty result has two meanings, a line without state or no line at all; IsDesignedCell
    // tells them apart, which is why Compare asks it first.
    std::vector<Field> DesignedState(int in_source, int in_target)
    {
        const StateLine* line = FindLine(DesignLines(), in_source, in_target);
        return (nullptr != line) ? line->m_fields : std::vector<Field>();
    }

    // True does not prove that the converter table has the cell, since a line covers a product of
    // sets. 76 to 21 matches the SINGLE line for C_INTERVALS, yet ROWS in ConvertibilityMatrixTest
    // has just 30, 32 and 33 of the intervals for 76.
    bool IsDesignedCell(int in_source, int in_target)
    {
        return nullptr != FindLine(DesignLines(), in_source, in_target);
    }

    // These fields are tolerated, not demanded: Compare accepts a functor with or without them,
    // but checks the value when one is held.
    std::vector<Field> CatalogueExtras(int in_source, int in_target)
    {
        const bool character = (39 <= in_source) && (in_source <= 44);
        const bool exact = (0 != EXACT.count(in_source));
        const bool approximate = (0 != APPROXIMATE.count(in_source));
        if ((character || exact) && (TDW_C_NUMERIC == in_target))
        {
            return {SP};
        }
        if (exact && ((5 <= in_target) && (in_target <= 17)))
        {
            return {TE};
        }
        // Target 31 is left out because its table line already names TP.
        if ((exact || approximate) && (0 != C_SINGLE_NO_SECONDS.count(in_target)))
        {
            return {TP};
        }
        return {};
    }

    void BuilderStateWalk::Apply(const MetadataValues& in_values, SqlTypeMetadata& io_source,
                                 SqlCTypeMetadata& io_target)
    {
        io_source.SetEncoding(in_values.m_sourceEncoding);
        io_source.SetPrecision(in_values.m_sourcePrecision);
        io_source.SetLengthOrIntervalPrecision(in_values.m_sourceLeading);
        io_target.SetEncoding(in_values.m_targetEncoding);
        io_target.SetPrecision(in_values.m_targetPrecision);
        io_target.SetScale(in_values.m_targetScale);
        io_target.SetLengthOrIntervalPrecision(in_values.m_targetLeading);
        io_target.SetOctetLength(in_values.m_bufferLength);
        // A static of the process and not part of the metadata, so it outlives the call. CheckCell
        // sets it anew before both the first build and the rebuild of a cell.
        kadro_wstring::s_driverManagerEncoding = in_values.m_driverManagerEncoding;
    }

    std::vector<unsigned char> BuilderStateWalk::SampleBytes(TDWType)
    {
        // The builders read no value: the data factory's own initial value serves.
        return {};
    }

    // CheckCell calls this up to three times for a cell: after the build, after the metadata
    // change with the old values, and for a rebuilt converter with the new ones. in_name tells the
    // cases apart in the fault text.
    void BuilderStateWalk::Compare(const std::string& in_name, const std::vector<Held>& in_held,
                                   int64_t in_targetLength, const MetadataValues& in_values, TDWType in_source,
                                   TDWType in_target, std::vector<std::string>& io_faults)
    {
        if (!IsDesignedCell(in_source, in_target))
        {
            io_faults.push_back(in_name + ": a cell the state tables do not have");
            return;
        }
        const std::vector<Field> designed = DesignedState(in_source, in_target);
        const std::vector<Field> extras = CatalogueExtras(in_source, in_target);
        if (in_targetLength != DesignedTargetLength(in_target, in_values.m_bufferLength))
        {
            io_faults.push_back(in_name + ": converter target length " + std::to_string(in_targetLength));
        }
        // Held fields in the order they lie in the functor.
        std::vector<Held> ordered = in_held;
        // HeldFields collects members in its own fixed order, so the addresses are what reveals
        // the layout. std::less gives a total order of pointers, which the built-in operator does
        // not promise.
        std::sort(ordered.begin(), ordered.end(),
                  [](const Held& in_a, const Held& in_b)
                  { return std::less<const void*>()(in_a.m_address, in_b.m_address); });
        std::vector<Field> designedSeen;
        for (const Held& held : ordered)
        {
            // An encoding can fail here by its value: HeldFields names m_targetEncoding after the
            // value it holds, so a functor that took the driver manager's encoding where the table
            // says TE counts as holding an unexpected field.
            const bool isDesigned = (designed.end() != std::find(designed.begin(), designed.end(), held.m_field));
            const bool isExtra = (extras.end() != std::find(extras.begin(), extras.end(), held.m_field));
            if (!isDesigned && !isExtra)
            {
                io_faults.push_back(in_name + ": holds an unexpected " + NameOf(held.m_field));
                continue;
            }
            // Extras stay out of the list, as their place among the designed fields is not
            // prescribed.
            if (isDesigned)
            {
                designedSeen.push_back(held.m_field);
            }
            const int64_t expected = ExpectedValue(held.m_field, in_values, in_target);
            if (held.m_value != expected)
            {
                io_faults.push_back(in_name + ": " + NameOf(held.m_field) + " is " + std::to_string(held.m_value) +
                                    ", expected " + std::to_string(expected));
            }
        }
        // Equal only if the same fields come in the same order. For 39 to 4 the table wants TS
        // before TP, for 49 to 4 TP before TS, so a swap is reported though both members are
        // there.
        if (designedSeen != designed)
        {
            std::string text;
            for (Field field : designedSeen)
            {
                text += NameOf(field) + "; ";
            }
            io_faults.push_back(in_name + ": holds of its designed state, in order: " + text);
        }
    }
}
