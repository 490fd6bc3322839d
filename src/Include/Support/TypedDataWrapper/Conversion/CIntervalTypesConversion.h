#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_CINTERVALTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_CINTERVALTYPESCONVERSION_H

// Application intervals (the ODBC SQL_INTERVAL_STRUCT; its interval-type field is never read) into
// SQL intervals, interval text and exact numbers. Every problem is posted; nothing is thrown.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/Conversion/IntervalEngine.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWType.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class CIntervalTypesConversion
        {
        public:
            /// The interval of C type C into the SQL interval S (same ladder): leading field totalled
            /// or spread, lost data and a leading sum that does not fit post
            /// INTERVAL_FIELD_OVERFLOW_INVALID, a final leading field longer than the target leading
            /// precision the signed overflow. Target and length are always written.
            template <TDWType C, TDWType S>
            static void ConvertCIntervalToSqlInterval(const void* in_source, int16_t in_sourcePrecision,
                                                      uint64_t in_sourceLeadingPrecision,
                                                      typename SqlIntervalValue<S>::Type& out_target,
                                                      int16_t in_targetPrecision, uint64_t in_targetLeadingPrecision,
                                                      int64_t& out_targetLength, IConversionListener& in_listener);

            /// A fraction of 10^-p seconds in units of 10^-q; digits that would be dropped must be 0,
            /// else INTERVAL_FIELD_OVERFLOW_INVALID is posted and 0 returned.
            static uint32_t CTSConvertFractionalSeconds(uint32_t in_fraction, int16_t in_sourcePrecision,
                                                        int16_t in_targetPrecision, IConversionListener& in_listener);

            /// The largest text of a C interval kind plus one byte; 0 when the precisions cannot
            /// be written (a leading precision above 65533 or a negative fractional precision).
            static uint64_t ComputeCIntervalToSqlCharSize(TDWType in_cType, uint64_t in_leadingPrecision,
                                                          int16_t in_precision);

            /// Builds the text of the interval into io_buffer (resized to the text size); out_start
            /// points at its first character, the text ends before the buffer's last byte. False when
            /// a result made the text impossible (field out of range, leading precision).
            template <TDWType C>
            static bool ConvertCIntervalToAnsiCharArray(const void* in_source, uint64_t in_leadingPrecision,
                                                        int16_t in_precision, std::vector<char>& io_buffer,
                                                        char*& out_start, IConversionListener& in_listener);

            /// The text into a narrow target of io_targetLength bytes (no terminator); a text longer
            /// than that posts STRING_TRUNCATION_ERR and writes nothing.
            template <TDWType C>
            static void ConvertCIntervalToSqlChar(const void* in_source, uint64_t in_leadingPrecision,
                                                  int16_t in_precision, char* io_target, int64_t& io_targetLength,
                                                  IConversionListener& in_listener);

            /// The same as code units of in_encoding; io_targetLength in bytes.
            template <TDWType C>
            static void ConvertCIntervalToSqlWChar(const void* in_source, uint64_t in_leadingPrecision,
                                                   int16_t in_precision, void* io_target, EncodingType in_encoding,
                                                   int64_t& io_targetLength, IConversionListener& in_listener);

            /// SECOND {s, f} with source precision p into NUMERIC(P, S).
            static void ConvertCIntervalSecondToSqlExactNumeric(const void* in_source, int16_t in_sourcePrecision,
                                                                TDWExactNumericType& out_target,
                                                                int16_t in_targetPrecision, int16_t in_targetScale,
                                                                int64_t& out_targetLength,
                                                                IConversionListener& in_listener);

            // The kind-independent bodies of the templates above.
            static void MoveCInterval(const void* in_source, IntervalType in_sourceType, int16_t in_sourcePrecision,
                                      IntervalType in_targetType, int16_t in_targetPrecision,
                                      uint64_t in_targetLeadingPrecision, IntervalFields& out_target,
                                      IConversionListener& in_listener);
            static bool BuildCIntervalText(const void* in_source, IntervalType in_type, uint64_t in_leadingPrecision,
                                           int16_t in_precision, std::vector<char>& io_buffer, char*& out_start,
                                           IConversionListener& in_listener);
            static void CIntervalToChar(const void* in_source, IntervalType in_type, uint64_t in_leadingPrecision,
                                        int16_t in_precision, char* io_target, int64_t& io_targetLength,
                                        IConversionListener& in_listener);
            static void CIntervalToWChar(const void* in_source, IntervalType in_type, uint64_t in_leadingPrecision,
                                         int16_t in_precision, void* io_target, EncodingType in_encoding,
                                         int64_t& io_targetLength, IConversionListener& in_listener);
        };

        template <TDWType C, TDWType S>
        void CIntervalTypesConversion::ConvertCIntervalToSqlInterval(
            const void* in_source, int16_t in_sourcePrecision, uint64_t, typename SqlIntervalValue<S>::Type& out_target,
            int16_t in_targetPrecision, uint64_t in_targetLeadingPrecision, int64_t& out_targetLength,
            IConversionListener& in_listener)
        {
            IntervalFields fields;
            MoveCInterval(in_source, GetIntervalType(C), in_sourcePrecision, GetIntervalType(S), in_targetPrecision,
                          in_targetLeadingPrecision, fields, in_listener);
            FromIntervalFields(fields, GetIntervalType(S), out_target);
            out_targetLength = sizeof(out_target);
        }

        template <TDWType C>
        bool
        CIntervalTypesConversion::ConvertCIntervalToAnsiCharArray(const void* in_source, uint64_t in_leadingPrecision,
                                                                  int16_t in_precision, std::vector<char>& io_buffer,
                                                                  char*& out_start, IConversionListener& in_listener)
        {
            return BuildCIntervalText(in_source, GetIntervalType(C), in_leadingPrecision, in_precision, io_buffer,
                                      out_start, in_listener);
        }

        template <TDWType C>
        void CIntervalTypesConversion::ConvertCIntervalToSqlChar(const void* in_source, uint64_t in_leadingPrecision,
                                                                 int16_t in_precision, char* io_target,
                                                                 int64_t& io_targetLength,
                                                                 IConversionListener& in_listener)
        {
            CIntervalToChar(in_source, GetIntervalType(C), in_leadingPrecision, in_precision, io_target,
                            io_targetLength, in_listener);
        }

        template <TDWType C>
        void CIntervalTypesConversion::ConvertCIntervalToSqlWChar(const void* in_source, uint64_t in_leadingPrecision,
                                                                  int16_t in_precision, void* io_target,
                                                                  EncodingType in_encoding, int64_t& io_targetLength,
                                                                  IConversionListener& in_listener)
        {
            CIntervalToWChar(in_source, GetIntervalType(C), in_leadingPrecision, in_precision, io_target, in_encoding,
                             io_targetLength, in_listener);
        }
    }
}

#endif
