#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_NUMBERTEXTFIT_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSION_NUMBERTEXTFIT_H

// How a number's text that is already written (the server's, say) goes into a text buffer that
// may be too small: whole, with fraction digits dropped, or not at all. A number is never cut to
// another number: its sign, integer digits and exponent are kept or the value is out of range.

#include <cstddef>

namespace Kadro
{
    namespace Support
    {
        struct NumberTextFit
        {
            enum Kind
            {
                WHOLE,        ///< the text fits as it is
                FRACTION_CUT, ///< m_head characters, then the exponent from m_tail (fraction truncation)
                OUT_OF_RANGE, ///< the integer digits or the exponent do not fit: write nothing
            };

            Kind m_kind = WHOLE;
            size_t m_head = 0;       ///< characters kept from the start
            size_t m_tail = 0;       ///< where the exponent starts (the text's length when it has none)
            size_t m_tailLength = 0; ///< the exponent's characters

            size_t Written() const { return m_head + m_tailLength; }
        };

        /// The fit of in_text (in_length characters: an optional sign, digits, an optional point
        /// with fraction digits, an optional exponent) into in_room characters, the terminator not
        /// counted. Fraction digits are dropped from the right; a point left last goes too. Text
        /// of another form (words, currency) fits whole or not at all.
        NumberTextFit FitNumberText(const char* in_text, size_t in_length, size_t in_room);
    }
}

#endif
