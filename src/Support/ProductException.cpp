/*
 * Constructors for a family of exceptions that end in ErrorException with the state
 * DIAG_GENERAL_ERROR, so the concrete type, not the state, tells one failure from another. Each
 * derived constructor hands its argument unchanged to its direct base, and ProductException makes
 * the final call.
 */
#include "Support/ProductException.h"

namespace Kadro
{
    namespace Support
    {
        // A bare key is paired with SUPPORT_ERROR here, so callers supply only the key.
        ProductException::ProductException(kadro_wstring const& in_key) :
            ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, in_key, -1, -1)
        {
        }

        // Nothing is paired with the diagnostic here, unlike the key overload.
        ProductException::ProductException(LocalizableDiagnostic const& in_diagnostic) :
            ErrorException(DIAG_GENERAL_ERROR, in_diagnostic, -1, -1)
        {
        }

        StartupInitException::StartupInitException(kadro_wstring const& in_key) : ProductException(in_key) {}

        NumberConversionException::NumberConversionException(kadro_wstring const& in_key) : ProductException(in_key) {}

        NumberConversionException::NumberConversionException(LocalizableDiagnostic const& in_diagnostic) :
            ProductException(in_diagnostic)
        {
        }

        NumberConversionInvalidDataException::NumberConversionInvalidDataException(kadro_wstring const& in_key) :
            NumberConversionException(in_key)
        {
        }

        NumberConversionInvalidDataException::NumberConversionInvalidDataException(
            LocalizableDiagnostic const& in_diagnostic) :
            NumberConversionException(in_diagnostic)
        {
        }

        NumberConversionOutOfRangeException::NumberConversionOutOfRangeException(
            LocalizableDiagnostic const& in_diagnostic) :
            NumberConversionException(in_diagnostic)
        {
        }
    }
}
