/*
 * Filters catalog rows by one identifier, which is cleaned once when the filter is built and kept
 * in m_value. Cleaning keeps the text between the first pair of quotes, or else drops trailing
 * blanks. Filter compares row text with that stored result, and logging, cloning and
 * GetStringFilterValue use it too, so the raw argument is not needed after construction. A null
 * value means no restriction.
 */
#include "DAZ/IDMetadataFilter.h"

#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// The text between the first two quotes, else the value without trailing blanks.
            kadro_wstring ProcessIdentifier(kadro_wstring const& in_value, kadro_wstring const& in_quote)
            {
                // Null has to stay null, because Filter reads it as "let the row pass".
                if (in_value.IsNull())
                {
                    return in_value;
                }
                if (!in_quote.IsNull() && !in_quote.IsEmpty())
                {
                    int const first = in_value.Find(in_quote);
                    if (first >= 0)
                    {
                        int const start = first + in_quote.GetLength();
                        int const second = in_value.Find(in_quote, start);
                        if (second >= 0)
                        {
                            // With a double quote as in_quote, "My Col"x gives first 0, start 1
                            // and second 7, so six characters, My Col, are returned and the x is
                            // dropped. A lone quote finds no second one and falls through to the
                            // trimming.
                            return in_value.Substr(start, second - start);
                        }
                    }
                }
                kadro_wstring trimmed(in_value);
                trimmed.RTrim();
                return trimmed;
            }
        }

        IDMetadataFilter::IDMetadataFilter(IConnection* in_connection, kadro_wstring const& in_value,
                                           kadro_wstring const& in_identifierQuote, DAZOutputMetadataColumnTag in_tag,
                                           bool in_wide) :
            StringMetadataFilter(in_connection, in_tag, in_wide),
            m_value(ProcessIdentifier(in_value, in_identifierQuote))
        {
        }

        // Stores the value as it is. Cleaning twice could change it: a quoted " a " becomes a
        // blank, a and a blank, and a second pass would trim the last blank.
        IDMetadataFilter::IDMetadataFilter(IConnection* in_connection, kadro_wstring const& in_processedValue,
                                           DAZOutputMetadataColumnTag in_tag, bool in_wide, Processed) :
            StringMetadataFilter(in_connection, in_tag, in_wide),
            m_value(in_processedValue)
        {
        }

        IDMetadataFilter::~IDMetadataFilter() {}

        DAZMetadataFilter* IDMetadataFilter::Clone() const
        {
            return new IDMetadataFilter(GetConnection(), m_value, GetTag(), IsWide(), Processed());
        }

        bool IDMetadataFilter::Filter()
        {
            // Tested before the row, so that a null filter value lets null rows pass as well.
            if (m_value.IsNull())
            {
                return true;
            }
            if (IsRowNull())
            {
                return false;
            }
            return GetRowText().IsEqual(m_value, false);
        }

        void IDMetadataFilter::LogFilter(ILogger* in_log) const
        {
            LogStringValue(in_log, "IDMetadataFilter", m_value);
        }

        void IDMetadataFilter::Accept(DAZMetadataRestrictionGenerator* in_generator) const
        {
            KD_ASSERT(in_generator);
            in_generator->Visit(this);
        }

        void IDMetadataFilter::GetStringFilterValue(kadro_wstring& out_value) const
        {
            out_value = m_value;
        }
    }
}
