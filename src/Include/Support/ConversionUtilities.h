#ifndef KADRO_SUPPORT_CONVERSIONUTILITIES_H
#define KADRO_SUPPORT_CONVERSIONUTILITIES_H

namespace Kadro
{
    namespace Support
    {
        class ConversionResult;
        class IWarningListener;

        class ConversionUtilities
        {
        public:
            /// Set once at start-up of the ODBC layer, read afterwards. True selects the correctly
            /// rounded kadro_strtod, false the fast parser atod.
            static bool s_UseStdlibStrtod;

            /// Set once at driver start-up, read afterwards: exact numeric text keeps a zero before
            /// the decimal point.
            static bool s_keepNumstringLeadingZero;

            /// Set once at driver start-up, read afterwards: exact numeric zero is written "0"
            /// whatever its scale (true unless cleared).
            static bool s_numstringTruncateZero;

            /// Set once at driver start-up, read afterwards: time and timestamp text keeps a zero
            /// fraction when fraction digits are asked for.
            static bool s_keepZeroTimeFraction;
            static bool s_keepZeroTimestampFraction;

            /// Set once at driver start-up, read afterwards: interval text pads the leading field
            /// with zeros to the leading precision.
            static bool s_padIntervalLeadingField;

            /// Posts a warning result to the listener, throws an error result; true for an error.
            /// Both pointers must be set; the result stays the caller's.
            static bool CheckConversionResultUnsafe(IWarningListener* in_warningListener,
                                                    const ConversionResult* in_conversionResult, short in_column,
                                                    long long in_row);

            /// The same, taking ownership of the result: it is deleted also when the check throws.
            static void CheckConversionResult(IWarningListener* in_warningListener,
                                              ConversionResult* in_conversionResult, short in_column, long long in_row);
        };
    }
}

#endif
