#ifndef KADRO_SUPPORT_PLATFORMABSTRACTION_STATEMENTSPANS_H
#define KADRO_SUPPORT_PLATFORMABSTRACTION_STATEMENTSPANS_H

#include "Support/kadro_wstring.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace StatementLexer
        {
            /// A part of a text to hide: a whole constant shows as '***', a part inside a constant (a
            /// connection string's password) or a value that is no string (a number, a bare word) as
            /// ***.
            struct HiddenSpan
            {
                int m_start;
                int m_end;
                bool m_inside;

                bool operator<(HiddenSpan const& in_other) const
                {
                    // At one start, the longer span first: it hides the other.
                    return (m_start != in_other.m_start) ? (m_start < in_other.m_start) : (m_end > in_other.m_end);
                }
            };

            /// The text with each span hidden; overlapping spans count as one.
            kadro_wstring HideSpans(kadro_wstring const& in_text, std::vector<HiddenSpan> in_spans);
        }
    }
}

#endif
