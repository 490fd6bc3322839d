#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_STRINGTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_STRINGTYPESCONVERSION_H

// Parsing of application and server text into typed values, and character copies. Shared by the
// C-to-SQL, SQL-to-C and SQL-to-SQL conversions. Nothing here throws for bad data: every problem is
// posted to the listener. Text is trimmed of blanks (0x20) only; wide text is narrowed to 8-bit
// text first and a code unit above 0xFF makes it an invalid character value.

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"
#include "Support/IWStreamConverter.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class StringTypesConversion
        {
        public:
            /// Text to an integer type (signed/unsigned char, short, int, long long). Posts at most
            /// one result; the integer part is stored when the value fits. A dropped fraction posts
            /// STRING_TRUNCATION_ERR with in_fractionIsError, else a fractional truncation by sign.
            template <typename T>
            static void StringToInteger(const char* in_text, size_t in_length, bool in_fractionIsError, T& out_value,
                                        IConversionListener& in_listener);

            /// Wide text to an integer type; writes sizeof(T) to io_targetLength first. A null target
            /// runs every check and stores nothing.
            template <typename T>
            static void ConvertWCharToSqlNum(const void* in_text, int64_t in_byteLength, void* io_target,
                                             int64_t& io_targetLength, EncodingType in_encoding,
                                             IConversionListener& in_listener);

            /// Text to a float (in_isDouble false) or a double. A null target stores nothing.
            static void ConvertCharToApproxNum(const char* in_text, size_t in_length, void* io_target,
                                               int64_t& io_targetLength, IConversionListener& in_listener,
                                               bool in_isDouble);
            static void ConvertWCharToApproxNum(const void* in_text, int64_t in_byteLength, void* io_target,
                                                int64_t& io_targetLength, EncodingType in_encoding,
                                                IConversionListener& in_listener, bool in_isDouble);

            /// Parses trimmed text into an exact number; false (with a result posted) when it is not one.
            static bool DoConvertCharToSqlExactNumeric(const char* in_text, size_t in_length,
                                                       TDWExactNumericType& out_value, IConversionListener& in_listener,
                                                       const char*& out_first, const char*& out_last);

            /// T = TDW_SQL_NUMERIC (precision and scale fitted) or TDW_SQL_DECIMAL (scale only).
            template <TDWType T>
            static bool ConvertCCharToSqlExactNumeric(const char* in_text, size_t in_length, uint16_t in_precision,
                                                      int16_t in_scale, TDWExactNumericType& out_value,
                                                      IConversionListener& in_listener);
            template <TDWType T>
            static bool ConvertCWCharToSqlExactNumeric(const void* in_text, int64_t in_byteLength,
                                                       EncodingType in_encoding, uint16_t in_precision,
                                                       int16_t in_scale, TDWExactNumericType& out_value,
                                                       IConversionListener& in_listener);

            static void ConvertCharToBit(const char* in_text, size_t in_length, unsigned char& out_bit,
                                         IConversionListener& in_listener);
            static void ConvertWCharToBit(const void* in_text, int64_t in_byteLength, unsigned char& out_bit,
                                          EncodingType in_encoding, IConversionListener& in_listener);

            /// Hexadecimal digit pairs (an optional 0x prefix, trailing blanks dropped) to bytes. The
            /// capacity is io_targetLength on entry. Pairs beyond it post STRING_TRUNCATION_ERR; an odd
            /// digit count, a blank or any other non-hex character posts INVALID_CHAR_VAL_FOR_CAST.
            /// A null target only checks the digits.
            static void ConvertHexaStringToBinary(const char* in_text, size_t in_length, void* io_target,
                                                  int64_t& io_targetLength, bool in_fullLength,
                                                  IConversionListener& in_listener);
            static void ConvertCWCharToSqlBinary(const void* in_text, int64_t in_byteLength, void* io_target,
                                                 int64_t& io_targetLength, EncodingType in_encoding,
                                                 IConversionListener& in_listener);

            /// The 36-character form, in braces, or the escape {guid '...'}.
            static void ConvertCharToSqlGuid(const char* in_text, size_t in_length, TDWGuid& out_guid,
                                             int64_t& out_targetLength, IConversionListener& in_listener);
            static void ConvertWCharToSqlGuid(const void* in_text, int64_t in_byteLength, TDWGuid& out_guid,
                                              int64_t& out_targetLength, EncodingType in_encoding,
                                              IConversionListener& in_listener);

            /// Dates, times and timestamps, plain or in ODBC escapes. in_isCToSql selects the strict
            /// results of parameter conversion (datetime field overflow instead of truncation).
            /// A precision outside 0..9 posts INVALID_FRACTIONAL_PRECISION and stores nothing.
            static void StringToDate(const char* in_text, size_t in_length, bool in_isCToSql, int16_t& out_year,
                                     uint16_t& out_month, uint16_t& out_day, IConversionListener& in_listener);
            static void StringToTime(const char* in_text, size_t in_length, bool in_isCToSql, int16_t in_precision,
                                     uint16_t& out_hour, uint16_t& out_minute, uint16_t& out_second,
                                     uint32_t& out_fraction, IConversionListener& in_listener);
            static void StringToTimestamp(const char* in_text, size_t in_length, bool in_isCToSql, int16_t in_precision,
                                          TDWTimestamp* out_value, IConversionListener& in_listener);
            static void ConvertWCharToSqlDate(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                              TDWDate* io_target, int64_t& io_targetLength,
                                              IConversionListener& in_listener);
            static void ConvertWCharToSqlTime(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                              TDWTime* io_target, int64_t& io_targetLength, int16_t in_precision,
                                              IConversionListener& in_listener);
            static void ConvertWCharToSqlTimestamp(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                                   TDWTimestamp* io_target, int64_t& io_targetLength,
                                                   int16_t in_precision, IConversionListener& in_listener);

            /// Byte copy of text in one encoding (N bytes per code unit).
            /// <N, false, true> (parameters): a source longer than the capacity posts
            /// STRING_TRUNCATION_ERR and copies nothing; no terminator.
            /// <N, true, false> (results): copies what fits below a terminator of N zero bytes and
            /// posts STRING_TRUNCATION when cut; a capacity below N writes nothing.
            /// io_targetLength ends as the source length (the capacity after a strict refusal).
            template <int N, bool Terminate, bool TruncationIsError>
            static void CharIdenticalHelper(const void* in_source, int64_t in_sourceLength, void* io_target,
                                            int64_t& io_targetLength, int64_t in_capacity,
                                            IConversionListener& in_listener);

            /// Transcodes through io_converter (reused when it converts the pair, else replaced).
            /// out_written is the bytes written (0 without a target); out_total, when given, the byte
            /// length of the whole converted text without terminators. A cut posts
            /// STRING_TRUNCATION_ERR and returns at once with in_truncationIsError, else STRING_TRUNCATION.
            static void ConvertCharHelper(const void* in_source, int64_t in_sourceLength,
                                          EncodingType in_sourceEncoding, void* io_target, int64_t in_capacity,
                                          EncodingType in_targetEncoding, int64_t& out_written, int64_t* out_total,
                                          bool in_terminate, bool in_truncationIsError,
                                          AutoPtr<IWStreamConverter>& io_converter, IConversionListener& in_listener);

            /// Narrows wide text to 8-bit text (each code unit's low byte) in out_buffer of
            /// units + 1 bytes; false when a code unit is above 0xFF.
            static bool NarrowWideText(const void* in_text, int64_t in_byteLength, EncodingType in_encoding,
                                       char* out_buffer, size_t& out_length);
        };
    }
}

#endif
