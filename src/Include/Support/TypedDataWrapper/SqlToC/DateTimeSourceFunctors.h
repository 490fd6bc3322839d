/*
 * Turns one date, time or timestamp value into the C type the application asked for. Run copies
 * the value out of the source, then the source type S and target type T pick one converter at
 * compile time, and the functor supplies the precision, encoding or buffer length that converter
 * needs. TIME to C BINARY goes to FixedTypesConversion, the other pairs to
 * DateTimeTypesConversion. Run returns nothing, so a refusal or a cut reaches the caller through
 * the listener. For text the buffer size travels in io_targetLength, which the caller must set
 * before Run.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_DATETIMESOURCEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_DATETIMESOURCEFUNCTORS_H

// DATE, TIME and TIMESTAMP values into text, the ODBC date, time and timestamp structures, and
// (TIME) a 10-byte image. Text is cut only in its fraction of seconds: a buffer that cannot hold
// the rest is refused with 22003.

#include "Support/ConversionUtilities.h"
#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlToC/FixedCopyGuidFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            // Layout and fitting are separate steps: the Format functions build a text in a fixed
            // array of TEXT_SIZE characters, and PlaceText takes a text and its cut position to
            // the caller's buffer.
            class DateTimeTypesConversion
            {
            public:
                /// Longest text: a timestamp with a negative five-digit year and nine fraction digits.
                static const size_t TEXT_SIZE = 40;

                /// How a text is placed: its characters, the part that may be cut (the fraction)
                /// and what a cut posts.
                enum TextKind
                {
                    // A date has no fraction, so FormatDate returns no cut position and the text
                    // goes in whole or not at all.
                    TEXT_DATE,
                    TEXT_TIME,
                    TEXT_TIMESTAMP
                };

                // There is no capacity parameter: the room in the buffer can only come in through
                // io_targetLength, the same variable that carries the length out. A caller that
                // needs the capacity later must keep its own copy.
                static void ConvertDateToChar(const int16_t& in_year, const uint16_t& in_month, const uint16_t& in_day,
                                              void* io_target, int64_t& io_targetLength,
                                              IConversionListener& io_listener);
                static void ConvertDateToWChar(const int16_t& in_year, const uint16_t& in_month, const uint16_t& in_day,
                                               void* io_target, int64_t& io_targetLength, EncodingType in_encoding,
                                               IConversionListener& io_listener);
                // in_precision is the number of fraction digits to show, so it decides both the
                // length of the text and how much of it may be cut.
                static void ConvertTimeToChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                              const uint16_t& in_second, const uint32_t& in_fraction,
                                              int16_t in_precision, void* io_target, int64_t& io_targetLength,
                                              IConversionListener& io_listener);
                static void ConvertTimeToWChar(const uint16_t& in_hour, const uint16_t& in_minute,
                                               const uint16_t& in_second, const uint32_t& in_fraction,
                                               int16_t in_precision, void* io_target, int64_t& io_targetLength,
                                               EncodingType in_encoding, IConversionListener& io_listener);
                static void ConvertTimestampToChar(const TDWTimestamp& in_value, int16_t in_precision, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& io_listener);
                static void ConvertTimestampToWChar(const TDWTimestamp& in_value, int16_t in_precision, void* io_target,
                                                    int64_t& io_targetLength, EncodingType in_encoding,
                                                    IConversionListener& io_listener);

                // Without a listener this conversion has no way to report anything; every date has
                // a place in a timestamp.
                static void ConvertDateToTimestamp(const TDWDate& in_value, void* io_target, int64_t& io_targetLength);
                // The ODBC time structure holds only hour, minute and second, so the fraction of
                // in_value has no field to go to.
                static void ConvertTimeToTime(const TDWTime& in_value, void* io_target, int64_t& io_targetLength,
                                              IConversionListener& io_listener);
                /// Today's local date with the time, its fraction cut to in_precision digits.
                static void ConvertTimeToTimestamp(const TDWTime& in_value, int16_t in_precision, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& io_listener);
                // Only year, month and day have a field in the target; the time of day is lost.
                static void ConvertTimestampToDate(const TDWTimestamp& in_value, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& io_listener);
                // The date has no field in the target, and neither has the fraction of a second.
                static void ConvertTimestampToTime(const TDWTimestamp& in_value, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& io_listener);
                static void ConvertTimestampToTimestamp(const TDWTimestamp& in_value, int16_t in_precision,
                                                        void* io_target, int64_t& io_targetLength,
                                                        IConversionListener& io_listener);

                /// Text of each kind (no terminator); returns its length. out_cutFrom is where the
                /// fraction digits start (the length when none is shown).
                static size_t FormatDate(int16_t in_year, uint16_t in_month, uint16_t in_day,
                                         char (&out_text)[TEXT_SIZE]);
                // For 12:34:56.789 the length is 12 and out_cutFrom is 9, the index just after the
                // point. For 12:34:56 with no fraction shown both are 8, which leaves nothing to
                // cut.
                static size_t FormatTime(const TDWTime& in_value, int16_t in_precision, char (&out_text)[TEXT_SIZE],
                                         size_t& out_cutFrom);
                // For 2024-01-02 03:04:05.678 the length is 23 and out_cutFrom is 20. The longest
                // text, with a year such as -12345, takes 6 + 6 + 1 + 8 + 1 + 9 = 31 characters,
                // which fits in TEXT_SIZE.
                static size_t FormatTimestamp(const TDWTimestamp& in_value, int16_t in_precision,
                                              char (&out_text)[TEXT_SIZE], size_t& out_cutFrom);

            private:
                // Serves narrow and wide text alike, with in_isWide choosing between them. The
                // capacity is passed by value beside io_targetLength, so it stays known once the
                // length has been overwritten. Characters before in_cutFrom must all fit; only
                // those from there on may be dropped.
                static void PlaceText(const char* in_text, size_t in_length, size_t in_cutFrom, TextKind in_kind,
                                      uint32_t in_fraction, void* io_target, int64_t in_capacity,
                                      int64_t& io_targetLength, bool in_isWide, EncodingType in_encoding,
                                      IConversionListener& io_listener);
            };
        }

        template <>
        struct SqlToCFamilyBody<SqlToCFamily::DATETIME_SOURCES>
        {
            // The branches are if constexpr, so a functor needs only the members its own S and T
            // pair reads: m_targetEncoding for wide text, for example, or m_targetLength for C
            // BINARY. Reading a member outside its branch would stop the other functors from
            // compiling.
            template <TDWType S, TDWType T, typename F>
            static void Run(F& in_functor, const void* in_source, int64_t in_sourceLength, void* io_target,
                            int64_t& io_targetLength, IConversionListener& io_listener)
            {
                using SqlToC::DateTimeTypesConversion;
                typedef typename SqlToC::SqlValue<S>::type V;
                // The value is copied before anything is written, so the converters that take it
                // still read the original fields if the target overlaps the source. in_source must
                // hold a whole V.
                const V value = SqlToC::Load<V>(in_source);
                if constexpr (TDW_SQL_TYPE_DATE == S)
                {
                    if constexpr (TDW_C_CHAR == T)
                    {
                        DateTimeTypesConversion::ConvertDateToChar(value.m_year, value.m_month, value.m_day, io_target,
                                                                   io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_WCHAR == T)
                    {
                        DateTimeTypesConversion::ConvertDateToWChar(value.m_year, value.m_month, value.m_day, io_target,
                                                                    io_targetLength, in_functor.m_targetEncoding,
                                                                    io_listener);
                    }
                    else
                    {
                        // A pair with no branch of its own fails the build here instead of ending
                        // up in the timestamp converter.
                        static_assert(TDW_C_TYPE_TIMESTAMP == T, "DATE to C TIMESTAMP");
                        DateTimeTypesConversion::ConvertDateToTimestamp(value, io_target, io_targetLength);
                    }
                }
                else if constexpr (TDW_SQL_TYPE_TIME == S)
                {
                    if constexpr (TDW_C_CHAR == T)
                    {
                        // The digits shown follow the precision of the column, not one chosen for
                        // the target.
                        DateTimeTypesConversion::ConvertTimeToChar(value.m_hour, value.m_minute, value.m_second,
                                                                   value.m_fraction, in_functor.m_sourcePrecision,
                                                                   io_target, io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_WCHAR == T)
                    {
                        DateTimeTypesConversion::ConvertTimeToWChar(value.m_hour, value.m_minute, value.m_second,
                                                                    value.m_fraction, in_functor.m_sourcePrecision,
                                                                    io_target, io_targetLength,
                                                                    in_functor.m_targetEncoding, io_listener);
                    }
                    else if constexpr (TDW_C_TYPE_TIME == T)
                    {
                        DateTimeTypesConversion::ConvertTimeToTime(value, io_target, io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_TYPE_TIMESTAMP == T)
                    {
                        // Here the target's precision limits the fraction. Because the date comes
                        // from the clock, the same TIME value gives a different timestamp on
                        // another day.
                        DateTimeTypesConversion::ConvertTimeToTimestamp(value, in_functor.m_targetPrecision, io_target,
                                                                        io_targetLength, io_listener);
                    }
                    else
                    {
                        static_assert(TDW_C_BINARY == T, "TIME to C BINARY");
                        // ConvertToTDWTime reads the capacity from io_targetLength, so it must be
                        // set first; otherwise the check for 10 bytes would run against whatever
                        // length the caller passed in. A capacity of 9 is refused, 10 is enough.
                        io_targetLength = in_functor.m_targetLength;
                        // Takes the raw source and its length; the copy in value plays no part in
                        // this branch.
                        SqlToC::FixedTypesConversion::ConvertToTDWTime(in_source, in_sourceLength, io_target,
                                                                       io_targetLength, io_listener);
                    }
                }
                else
                {
                    // Any source type other than the three handled here stops the build.
                    static_assert(TDW_SQL_TYPE_TIMESTAMP == S, "TIMESTAMP is what is left");
                    if constexpr (TDW_C_CHAR == T)
                    {
                        DateTimeTypesConversion::ConvertTimestampToChar(value, in_functor.m_sourcePrecision, io_target,
                                                                        io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_WCHAR == T)
                    {
                        DateTimeTypesConversion::ConvertTimestampToWChar(value, in_functor.m_sourcePrecision, io_target,
                                                                         io_targetLength, in_functor.m_targetEncoding,
                                                                         io_listener);
                    }
                    else if constexpr (TDW_C_TYPE_DATE == T)
                    {
                        DateTimeTypesConversion::ConvertTimestampToDate(value, io_target, io_targetLength, io_listener);
                    }
                    else if constexpr (TDW_C_TYPE_TIME == T)
                    {
                        DateTimeTypesConversion::ConvertTimestampToTime(value, io_target, io_targetLength, io_listener);
                    }
                    else
                    {
                        static_assert(TDW_C_TYPE_TIMESTAMP == T, "TIMESTAMP to C TIMESTAMP");
                        // The fraction is limited by the source precision, unlike TIME to C
                        // TIMESTAMP above, which uses the target's.
                        DateTimeTypesConversion::ConvertTimestampToTimestamp(value, in_functor.m_sourcePrecision,
                                                                             io_target, io_targetLength, io_listener);
                    }
                }
            }
        };
    }
}

#endif
