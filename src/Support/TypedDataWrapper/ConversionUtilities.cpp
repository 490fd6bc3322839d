/*
 * Passes a conversion result to its own Check with throwing switched on, so conversion errors
 * leave as exceptions while truncation warnings go to the listener. One entry point borrows the
 * result; the other takes it over and calls the first. The static flags are shared by the whole
 * process.
 */
#include "Support/ConversionUtilities.h"

#include "Support/AutoPtr.h"
#include "Support/IWarningListener.h"
#include "Support/KadroAssert.h"
#include "Support/TypedDataWrapper/ConversionResult.h"

namespace Kadro
{
    namespace Support
    {
        bool ConversionUtilities::s_keepNumstringLeadingZero = false;
        bool ConversionUtilities::s_numstringTruncateZero = true;
        bool ConversionUtilities::s_keepZeroTimeFraction = false;
        bool ConversionUtilities::s_keepZeroTimestampFraction = false;
        bool ConversionUtilities::s_padIntervalLeadingField = false;

        bool ConversionUtilities::CheckConversionResultUnsafe(IWarningListener* in_warningListener,
                                                              const ConversionResult* in_conversionResult,
                                                              short in_column, long long in_row)
        {
            KD_ASSERT(in_warningListener);
            KD_ASSERT(in_conversionResult);
            return in_conversionResult->Check(*in_warningListener, in_column, in_row, true);
        }

        void ConversionUtilities::CheckConversionResult(IWarningListener* in_warningListener,
                                                        ConversionResult* in_conversionResult, short in_column,
                                                        long long in_row)
        {
            KD_ASSERT(in_conversionResult);
            // Ownership moves before the check because the check can throw; the AutoPtr then
            // releases the result on either way out.
            AutoPtr<ConversionResult> owned(in_conversionResult);
            CheckConversionResultUnsafe(in_warningListener, owned.Get(), in_column, in_row);
        }
    }
}
