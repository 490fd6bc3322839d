#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCONVERTERUTILITIES_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVCONVERTERUTILITIES_H

#include "DataEngine/ZEVDateStyle.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// Parsers of the server's own text forms of dates, timestamps and money. The text is
        /// read at fixed positions and never past the given length (it need not be terminated).
        /// Stateless; any thread.
        ///
        /// Dates and timestamps take an error flag: true raises a SupportException (SQLSTATE
        /// 22007) for bad text, false writes the invalid marker instead (year 32767, every other
        /// field all ones) and returns normally.
        class ZEVConverterUtilities
        {
        public:
            /// The invalid marker's year; its other fields have all bits set.
            static const int16_t INVALID_YEAR = 32767;

            /// YYYY-MM-DD, an optional trailing "BC"; a five-digit year (up to 32767) too.
            /// Months and days are not range-checked.
            static void ConvertStringToDate(const char* in_value, uint64_t in_length, Support::TDWDate& out_date,
                                            bool in_throwOnError);

            /// YYYY-MM-DD HH:MM:SS[.f{1,9}] with an optional zone offset (+hh, +hh:mm or
            /// +hh:mm:ss, dropped without adjusting the time) and an optional " BC".
            static void ConvertStringToTimestamp(const char* in_value, uint64_t in_length,
                                                 Support::TDWTimestamp& out_timestamp, bool in_throwOnError);

            /// A timestamp with time zone's text without its offset, as its character form: the
            /// first m_head characters, then m_tailLength characters from m_tail (the era that
            /// follows the offset, " BC"; none otherwise, so the text is simply shortened).
            struct ZonelessText
            {
                uint64_t m_head;
                uint64_t m_tail;
                uint64_t m_tailLength;
            };

            /// Where the offset (+hh, +hh:mm or +hh:mm:ss) of the server's text of a timestamp
            /// with time zone sits. Text without one is kept whole.
            static ZonelessText DropTimestampZone(const char* in_text, uint64_t in_length);

            /// The same for the server's text of a time with time zone ("14:49:18.5+02"), which
            /// has no era: only the head.
            static ZonelessText DropTimeZone(const char* in_text, uint64_t in_length);

            /// The most RestyleDateTime writes.
            static const size_t RESTYLED_MAX = 48;

            /// The server's text of a date, or of a timestamp with or without time zone, written in
            /// the SQL, German or Postgres DateStyle, as the ISO text the readers above take:
            /// "yyyy-mm-dd", " hh:mm:ss" and the fraction as written when it has a time, " BC" for
            /// an era; a zone is dropped, as the readers drop an ISO one. in_dayFirst says which of
            /// the two numbers of the SQL and Postgres forms is the day (German puts it first, the
            /// Postgres timestamp names its month). Writes at most RESTYLED_MAX bytes into
            /// out_text and returns their count; 0, and nothing written, for text in none of these
            /// forms (ISO text among them). Every field is checked for its digits, not its range.
            static size_t RestyleDateTime(char const* in_text, size_t in_length, bool in_dayFirst, char* out_text);

            /// Whether the text begins as the ISO DateStyle writes a date: four or five digits of
            /// year and a hyphen. A date or timestamp of the server's that does not was written in
            /// another DateStyle.
            static bool BeginsAsIsoDate(char const* in_text, size_t in_length);

            /// Whether the text begins as the SQL, German or Postgres DateStyle writes a date
            /// ("02/29/2024", "29.02.2024", "02-29-2024", "Thu Feb 29", "Thu 29 Feb").
            static bool BeginsAsOtherStyleDate(char const* in_text, size_t in_length);

            /// Money text (symbol, group separators, sign of its own) as an exact numeric. The
            /// flag goes to the exact-numeric text parser. The caller's text is not changed.
            /// in_fractionDigits: the currency's fraction digits when known (the last run of that
            /// many digits after a decimal separator is the fraction), -1 to tell them from the
            /// text's grouping.
            static Support::TDWExactNumericType ConvertCurrencyStringToNumeric(const char* in_text, uint64_t in_length,
                                                                               bool in_throwOnError,
                                                                               int16_t in_fractionDigits = -1);

            /// Rewrites money text in place into plain decimal text ("-", the digits, "." and
            /// the fraction digits) and sets the length to the rewritten one. Never fails; the
            /// rewritten text is never longer than the original.
            static void ConvertCurrencyStringToDecimal(char* io_text, uint64_t& io_length,
                                                       int16_t in_fractionDigits = -1);

        private:
            /// The rewrite into a separate buffer of at least in_length bytes; returns its length.
            static uint64_t RewriteCurrency(const char* in_text, uint64_t in_length, char* out_buffer,
                                            int16_t in_fractionDigits);
        };
    }
}

#endif
