#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SINGLEROWCONVERSIONLISTENER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SINGLEROWCONVERSIONLISTENER_H

// Collects what a value parser or formatter posts while one value is converted. It lives on the
// converter's stack for one call; the converter takes the held result out when the parser
// returns and hands it to its caller.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/ConversionResult.h"

namespace Kadro
{
    namespace Support
    {
        class SingleRowConversionListener : public IConversionListener
        {
        public:
            SingleRowConversionListener() {}
            ~SingleRowConversionListener() override;

            /// Keeps a clone of the result. A warning never replaces an error already held, so
            /// the most severe outcome of the value survives; otherwise the last post wins.
            void Post(const ConversionResult& in_result) override;

            /// The held result, null when nothing was posted; the listener is empty afterwards.
            AutoPtr<ConversionResult> TakeResult();
            AutoPtr<ConversionResult> Take() { return TakeResult(); }

            bool HasResult() const { return !m_result.IsNull(); }

            /// The held result, still owned by the listener; null when none.
            const ConversionResult* Peek() const { return m_result.Get(); }

            /// Whether a result is only a warning (string or fractional truncation).
            static bool IsWarning(const ConversionResult& in_result);

        private:
            SingleRowConversionListener(const SingleRowConversionListener&) = delete;
            SingleRowConversionListener& operator=(const SingleRowConversionListener&) = delete;

            AutoPtr<ConversionResult> m_result;
        };
    }
}

#endif
