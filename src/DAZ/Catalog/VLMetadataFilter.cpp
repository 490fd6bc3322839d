/*
 * Keeps the rows whose text equals one of the values in a comma-separated list such as
 * "TABLE,VIEW". The constructor parses the list once into m_values, and Filter compares each row's
 * text with them. An empty m_values lets every row pass unless m_matchesNothing is set. The text
 * as given stays in m_value, which GetStringFilterValue returns.
 */
#include "DAZ/VLMetadataFilter.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <string>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// Cuts the list at "," (one trailing "," dropped). Answers whether every value is
            /// asked for (null or "%"); an all-blank text gives no values and false.
            bool TrimBlanksAndParseCommaSeparatedStringForTableType(kadro_wstring in_text,
                                                                    std::vector<kadro_wstring>& out_values)
            {
                out_values.clear();
                if (in_text.IsNull() || (in_text == kadro_wstring("%")))
                {
                    return true;
                }
                // in_text is a copy, so trimming and cutting it leave the caller's text as it was.
                in_text.Trim();
                if (in_text.IsEmpty())
                {
                    return false;
                }
                kadro_wstring const comma(",");
                if (in_text.CodeUnitAt(in_text.GetLength() - 1) == u',')
                {
                    in_text.Remove(in_text.GetLength() - 1, 1);
                }
                int position = 0;
                // Tokenize moves position on and the loop ends once it is -1. As position starts
                // at 0, at least one value is stored.
                while (-1 != position)
                {
                    out_values.push_back(in_text.Tokenize(position, comma));
                }
                return false;
            }

            /// The text between the first two occurrences of the quote, when it occurs twice.
            bool TakeQuoted(kadro_wstring& io_value, kadro_wstring const& in_quote)
            {
                int const first = io_value.Find(in_quote);
                if (first < 0)
                {
                    return false;
                }
                // With a double quote as in_quote, x"TABLE"y has quotes at 1 and 7, so start is 2
                // and the 5 characters from there, TABLE, become the value.
                int const start = first + in_quote.GetLength();
                int const second = io_value.Find(in_quote, start);
                if (second < 0)
                {
                    return false;
                }
                io_value = io_value.Substr(start, second - start);
                return true;
            }
        }

        VLMetadataFilter::VLMetadataFilter(IConnection* in_connection, kadro_wstring const& in_value,
                                           kadro_wstring const& in_identifierQuote, DAZOutputMetadataColumnTag in_tag,
                                           bool in_wide) :
            StringMetadataFilter(in_connection, in_tag, in_wide),
            m_value(in_value), m_matchesNothing(false)
        {
            ParseFilter(in_identifierQuote);
        }

        // Takes over the parsed values and the flag instead of parsing again, since the identifier
        // quote that parsing needs is not passed in here.
        VLMetadataFilter::VLMetadataFilter(VLMetadataFilter const& in_other, bool in_wide) :
            StringMetadataFilter(in_other.GetConnection(), in_other.GetTag(), in_wide), m_value(in_other.m_value),
            m_values(in_other.m_values), m_matchesNothing(in_other.m_matchesNothing)
        {
        }

        VLMetadataFilter::~VLMetadataFilter() {}

        void VLMetadataFilter::ParseFilter(kadro_wstring const& in_identifierQuote)
        {
            bool const all = TrimBlanksAndParseCommaSeparatedStringForTableType(m_value, m_values);
            // An empty list has two meanings: null or "%" asks for every row, a blank text for
            // none. The flag keeps them apart for Filter.
            if (m_values.empty() && !all)
            {
                m_matchesNothing = true;
                return;
            }
            m_matchesNothing = false;
            bool const hasQuote = !in_identifierQuote.IsNull() && !in_identifierQuote.IsEmpty();
            for (kadro_wstring& value : m_values)
            {
                if (value.IsNull())
                {
                    KDTHROW(DAZException(kadro_wstring("InvalidFilterVal")));
                }
                // A failed try leaves the value unchanged, so the single quote can be tried next.
                // If the identifier quote is a double quote, 'VIEW' fails the first try and
                // becomes VIEW in the second.
                if (!(hasQuote && TakeQuoted(value, in_identifierQuote)))
                {
                    TakeQuoted(value, kadro_wstring("'"));
                }
                // Trimming after unquoting also drops blanks that stood inside the quotes: ' VIEW
                // ' ends as VIEW.
                value.Trim();
            }
        }

        DAZMetadataFilter* VLMetadataFilter::Clone() const
        {
            return new VLMetadataFilter(*this, IsWide());
        }

        bool VLMetadataFilter::Filter()
        {
            // Must come before the test for an empty list: a blank filter text leaves m_values
            // empty too and would otherwise let every row through.
            if (m_matchesNothing)
            {
                return false;
            }
            if (m_values.empty())
            {
                return true;
            }
            // A null row passes only the match-all case above; it has no text to compare with the
            // listed values.
            if (IsRowNull())
            {
                return false;
            }
            kadro_wstring const text = GetRowText();
            for (kadro_wstring const& value : m_values)
            {
                if (text.IsEqual(value, false))
                {
                    return true;
                }
            }
            return false;
        }

        void VLMetadataFilter::LogFilter(ILogger* in_log) const
        {
            KD_ASSERT(in_log);
            try
            {
                KD_TRACE(4, "Entering function");
                if (in_log->GetLogLevel() >= LOG_TRACE)
                {
                    std::string const text = kadro_wstring::Join(m_values.begin(), m_values.end(), kadro_wstring(", "))
                                                 .GetAsAnsiString(ENC_UTF_8);
                    in_log->LogTrace("Kadro::DAZ", "VLMetadataFilter", "LogFilter", "Filter strings are (in UTF-8): %s",
                                     text.c_str());
                }
            }
            catch (...)
            {
                ErrorException::LogCurrentException(*in_log, "Kadro::DAZ", "VLMetadataFilter", "LogFilter");
            }
        }

        void VLMetadataFilter::Accept(DAZMetadataRestrictionGenerator* in_generator) const
        {
            KD_ASSERT(in_generator);
            in_generator->Visit(this);
        }

        // Gives the text as it was passed in, with its quotes, blanks and commas, not the parsed
        // values.
        void VLMetadataFilter::GetStringFilterValue(kadro_wstring& out_value) const
        {
            out_value = m_value;
        }
    }
}
