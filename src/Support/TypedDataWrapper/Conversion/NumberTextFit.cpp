/*
 * Decides how the text of a number can be shortened to a given room without changing its
 * magnitude. FitNumberText copies nothing: it returns the lengths and positions of a head and a
 * tail to be joined, where the head is the sign, the integer digits and some fraction digits, and
 * the tail is the exponent. SkipDigits finds the end of each digit run during the scan.
 */
#include "Support/TypedDataWrapper/Conversion/NumberTextFit.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            bool IsDigit(char in_c)
            {
                return (in_c >= '0') && (in_c <= '9');
            }

            // Returns in_at itself when no digit stands there, which is how callers detect an
            // empty run.
            size_t SkipDigits(const char* in_text, size_t in_length, size_t in_at)
            {
                while ((in_at < in_length) && IsDigit(in_text[in_at]))
                {
                    ++in_at;
                }
                return in_at;
            }
        }

        NumberTextFit FitNumberText(const char* in_text, size_t in_length, size_t in_room)
        {
            // With room 7, "123.456e7" becomes "123.4" plus "e7"; with room 6 it becomes "123e7";
            // with room 4 it is out of range. Digits are cut, not rounded.
            NumberTextFit fit;
            fit.m_head = in_length;
            fit.m_tail = in_length;
            if (in_length <= in_room)
            {
                // Text that fits is passed whole, without checking that it is a number.
                return fit;
            }
            // Out of range is the assumed result from here, so each early return below rejects the
            // text.
            fit.m_kind = NumberTextFit::OUT_OF_RANGE;
            fit.m_head = 0;
            // [sign] digits [. digits] [e [sign] digits], nothing else.
            size_t at = 0;
            if ((at < in_length) && (('-' == in_text[at]) || ('+' == in_text[at])))
            {
                ++at;
            }
            const size_t integerEnd = SkipDigits(in_text, in_length, at);
            const bool hasInteger = integerEnd > at;
            at = integerEnd;
            size_t fractionEnd = at;
            if ((at < in_length) && ('.' == in_text[at]))
            {
                fractionEnd = SkipDigits(in_text, in_length, at + 1);
                // A point needs a digit on at least one side: "5." and ".5" pass, "." does not.
                if (!hasInteger && (fractionEnd == at + 1))
                {
                    return fit;
                }
                at = fractionEnd;
            }
            else if (!hasInteger)
            {
                return fit;
            }
            const size_t exponent = at;
            if ((at < in_length) && (('e' == in_text[at]) || ('E' == in_text[at])))
            {
                ++at;
                if ((at < in_length) && (('-' == in_text[at]) || ('+' == in_text[at])))
                {
                    ++at;
                }
                const size_t digitsEnd = SkipDigits(in_text, in_length, at);
                if (digitsEnd == at)
                {
                    return fit;
                }
                at = digitsEnd;
            }
            if (at != in_length)
            {
                return fit;
            }
            // Zero when there is no exponent, since exponent then equals in_length.
            const size_t tailLength = in_length - exponent;
            // The integer part and the exponent are the least that keeps the value.
            if ((integerEnd + tailLength > in_room) || (fractionEnd == integerEnd))
            {
                return fit;
            }
            // As the text is longer than the room, head ends before the exponent and at least one
            // character is dropped.
            size_t head = in_room - tailLength;
            if (integerEnd + 1 == head)
            {
                // A point with no digit after it goes too.
                head = integerEnd;
            }
            if (!hasInteger && (head < integerEnd + 2))
            {
                // ".5" keeps a digit or is not written.
                return fit;
            }
            fit.m_kind = NumberTextFit::FRACTION_CUT;
            fit.m_head = head;
            fit.m_tail = exponent;
            fit.m_tailLength = tailLength;
            return fit;
        }
    }
}
