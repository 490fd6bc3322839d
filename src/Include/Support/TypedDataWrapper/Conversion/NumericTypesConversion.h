#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_NUMERICTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_NUMERICTYPESCONVERSION_H

// Exact numbers: the one decimal text form of every conversion direction, numeric structures
// into exact numbers and single-field intervals, and the exact-number-to-bit rule. Problems are
// posted to the listener; nothing is thrown for bad data.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include <cstdint>
#include <sqltypes.h>

namespace Kadro
{
    namespace Support
    {
        class NumericTypesConversion
        {
        public:
            /// 0 and 1 store the bit; below 0 and from 2 up are out of range (nothing stored);
            /// between 0 and 2 the cut bit is stored with a fractional truncation.
            template <typename T>
            static void ConvertNumToBit(const T& in_value, unsigned char& out_bit, IConversionListener& in_listener);

            /// Decimal text of the value into io_target (io_targetLength: capacity in, text length
            /// out, terminator not counted). A room that cannot hold the sign and the integer digits
            /// (and the terminator) posts NUMERIC_OUT_OF_RANGE_INVALID, writes nothing and returns
            /// false; only fraction digits are ever cut (STRING_TRUNCATION).
            static bool ConvertExactNumericToChar(const TDWExactNumericType* in_value, int64_t in_unused,
                                                  char* io_target, int64_t& io_targetLength,
                                                  IConversionListener& in_listener, bool in_terminate);

            /// The same text in a wide encoding; io_targetLength in bytes. A null target asks for
            /// the length only.
            static void ConvertExactNumericToWChar(const TDWExactNumericType* in_value, int64_t in_unused,
                                                   char* io_target, int64_t& io_targetLength, EncodingType in_encoding,
                                                   IConversionListener& in_listener, bool in_terminate);

            /// An integer's decimal text (in_text, in_length bytes, its sign included) written as
            /// ConvertExactNumericToChar and ConvertExactNumericToWChar write the text of the same
            /// value of scale 0, unterminated, without a decimal number between.
            static void ConvertIntegerTextToChar(const char* in_text, int64_t in_length, char* io_target,
                                                 int64_t& io_targetLength, IConversionListener& in_listener);
            static void ConvertIntegerTextToWChar(const char* in_text, int64_t in_length, char* io_target,
                                                  int64_t& io_targetLength, EncodingType in_encoding,
                                                  IConversionListener& in_listener);

            /// A numeric structure (C scale applied) into a NUMERIC value fitted to the SQL scale; a
            /// value with more digits than the SQL precision (when one is given) is out of range.
            static void ConvertCExactNumericToSqlExactNumeric(const SQL_NUMERIC_STRUCT* in_source,
                                                              int16_t in_cPrecision, int16_t in_cScale,
                                                              TDWExactNumericType* io_target, int64_t& out_targetLength,
                                                              int16_t in_sqlScale, int16_t in_sqlPrecision,
                                                              IConversionListener& in_listener);

            /// The same for DECIMAL.
            static void ConvertCExactNumericToSqlDecimal(const SQL_NUMERIC_STRUCT* in_source, int16_t in_cScale,
                                                         TDWExactNumericType* io_target, int64_t& out_targetLength,
                                                         int16_t in_sqlScale, int16_t in_sqlPrecision,
                                                         IConversionListener& in_listener);

            /// An exact number into DAY, HOUR, MINUTE, MONTH or YEAR.
            static void ConvertCNumToSqlSingleFieldInterval(TDWExactNumericType in_value,
                                                            TDWSingleFieldInterval* io_target,
                                                            int64_t& out_targetLength, int16_t in_leadingPrecision,
                                                            IConversionListener& in_listener);

            /// A numeric structure into SECOND; a fractional-seconds precision outside 0..9 posts
            /// INTERVAL_FIELD_OVERFLOW_INVALID.
            static void ConvertCNumToSqlSecondInterval(const SQL_NUMERIC_STRUCT* in_source, int16_t in_cPrecision,
                                                       int16_t in_cScale, TDWSecondInterval* io_target,
                                                       int64_t& out_targetLength, uint64_t in_leadingPrecision,
                                                       int16_t in_fractionalPrecision,
                                                       IConversionListener& in_listener);
        };
    }
}

#endif
