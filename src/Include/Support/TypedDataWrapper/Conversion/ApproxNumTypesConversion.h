#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_APPROXNUMTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_APPROXNUMTYPESCONVERSION_H

// Floating-point values: their text form, the words of the non-finite values, and their way into
// single-field intervals and exact numbers. NaN and infinities never reach a cast: they are posted
// as out of range (22003) or interval field overflow (22015).

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TDWType.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace Kadro
{
    namespace Support
    {
        class ApproxNumTypesConversion
        {
        public:
            /// The C value of T (TDW_C_FLOAT: 7 significant digits, TDW_C_DOUBLE: 15) as text into a
            /// narrow target of io_targetLength bytes. Only fraction digits are cut (fractional
            /// truncation); a text whose integer digits or exponent do not fit posts
            /// NUMERIC_OUT_OF_RANGE_INVALID and writes nothing. io_targetLength ends as the full
            /// text length (the written length when an exponent form was shortened).
            template <TDWType T, bool Terminate>
            static void ConvertToChar(const void* in_source, int64_t in_sourceLength, void* io_target,
                                      int64_t& io_targetLength, IConversionListener& in_listener);

            /// The same in a wide encoding; io_targetLength in bytes, the written length on exit.
            template <TDWType T, bool Terminate>
            static void ConvertToWChar(const void* in_source, int64_t in_sourceLength, void* io_target,
                                       int64_t& io_targetLength, EncodingType in_encoding,
                                       IConversionListener& in_listener);

            /// Copies the word of a special value; too little room posts NUMERIC_OUT_OF_RANGE_INVALID.
            static void ConvertSpecialToChar(const std::string& in_text, void* io_target, int64_t& io_targetLength,
                                             IConversionListener& in_listener, bool in_nullTerminate);
            static void ConvertSpecialToWChar(const kadro_wstring& in_text, void* io_target, int64_t& io_targetLength,
                                              EncodingType in_encoding, IConversionListener& in_listener,
                                              bool in_nullTerminate);

            /// C = TDW_C_FLOAT or TDW_C_DOUBLE; S = a single-field SQL interval. SECOND fills a
            /// TDWSecondInterval, the others a TDWSingleFieldInterval.
            template <TDWType C, TDWType S>
            static void ConvertCApproxNumToSqlSingleFieldInterval(
                typename std::conditional<TDW_C_FLOAT == C, float, double>::type in_value,
                typename std::conditional<TDW_SQL_INTERVAL_SECOND == S, TDWSecondInterval,
                                          TDWSingleFieldInterval>::type& io_interval,
                uint64_t in_leadingPrecision, int16_t in_fractionalPrecision, IConversionListener& in_listener);

            /// A float or double into an exact number: its shortest digits, padded to the given scale;
            /// digits past it are kept with 01S07 (rounded half away from zero with in_round), so
            /// the target's own type rounds them; its integer digits checked against the precision.
            template <typename T>
            static void ConvertCApproxNumToSqlNumeric(const T& in_value, TDWExactNumericType* io_target,
                                                      int64_t& out_targetLength, const int16_t& in_scale,
                                                      const int16_t& in_precision, IConversionListener& in_listener,
                                                      bool in_round);
        };
    }
}

#endif
