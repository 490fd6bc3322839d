/*
 * Holds one conversion result for a row as its own clone. A later result replaces the held one,
 * except that a warning never displaces a non-warning: an error followed by a truncation keeps the
 * error.
 */
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"

#include <utility>

namespace Kadro
{
    namespace Support
    {
        SingleRowConversionListener::~SingleRowConversionListener() {}

        void SingleRowConversionListener::Post(const ConversionResult& in_result)
        {
            // The null test must come first, because the next one dereferences m_result.
            if (!m_result.IsNull() && !IsWarning(*m_result) && IsWarning(in_result))
            {
                return;
            }
            // Cloned before the held one goes, so a failing clone leaves the listener as it was.
            AutoPtr<ConversionResult> clone = in_result.Clone();
            m_result = std::move(clone);
        }

        AutoPtr<ConversionResult> SingleRowConversionListener::TakeResult()
        {
            return AutoPtr<ConversionResult>(m_result.Detach());
        }

        // Just these two truncation states count as warnings; any other state is protected from
        // later warnings.
        bool SingleRowConversionListener::IsWarning(const ConversionResult& in_result)
        {
            const ConversionState state = in_result.GetConversionState();
            return (CONV_STRING_TRUNCATION == state) || (CONV_FRACTIONAL_TRUNCATION == state);
        }
    }
}
