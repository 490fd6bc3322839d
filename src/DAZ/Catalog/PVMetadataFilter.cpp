/*
 * Filters metadata rows by matching a string column against a LIKE pattern. The constructor
 * converts the pattern and the escape to the column's encoding and builds the matcher once, so
 * Filter can compare the raw bytes of each row. A null pattern builds no matcher and lets all rows
 * through.
 */
#include "DAZ/PVMetadataFilter.h"

#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        PVMetadataFilter::PVMetadataFilter(IConnection* in_connection, kadro_wstring const& in_value,
                                           kadro_wstring const& in_escape, DAZOutputMetadataColumnTag in_tag,
                                           bool in_wide) :
            StringMetadataFilter(in_connection, in_tag, in_wide),
            m_value(in_value), m_escape(in_escape)
        {
            if (m_value.IsNull())
            {
                return;
            }
            std::vector<unsigned char> const pattern = ConvertToEncoding(m_value, GetEncoding());
            std::vector<unsigned char> const escape = ConvertToEncoding(m_escape, GetEncoding());
            m_matcher = DAZColumnMetadata::GetDefaultCollation()->CreateLikeMatcher(
                pattern.data(), static_cast<uint32_t>(pattern.size()), escape.data(),
                static_cast<uint32_t>(escape.size()), GetEncoding());
            KD_ASSERT(!m_matcher.IsNull());
        }

        PVMetadataFilter::~PVMetadataFilter() {}

        DAZMetadataFilter* PVMetadataFilter::Clone() const
        {
            // The copy builds its own matcher from the original strings, so the two filters share
            // none; the caller owns the copy.
            return new PVMetadataFilter(GetConnection(), m_value, m_escape, GetTag(), IsWide());
        }

        bool PVMetadataFilter::Filter()
        {
            // This test precedes the one for a NULL row, so a filter without a pattern also passes
            // rows whose column is NULL.
            if (m_matcher.IsNull())
            {
                return true;
            }
            // As with LIKE in SQL, NULL matches no pattern, not even "%".
            if (IsRowNull())
            {
                return false;
            }
            return m_matcher->Match(GetRowBytes(), GetRowLength());
        }

        void PVMetadataFilter::LogFilter(ILogger* in_log) const
        {
            LogStringValue(in_log, "PVMetadataFilter", m_value);
        }

        void PVMetadataFilter::Accept(DAZMetadataRestrictionGenerator* in_generator) const
        {
            KD_ASSERT(in_generator);
            in_generator->Visit(this);
        }

        void PVMetadataFilter::GetStringFilterValue(kadro_wstring& out_value) const
        {
            out_value = m_value;
        }

        bool PVMetadataFilter::HasSearchPattern() const
        {
            if (m_value.IsNull())
            {
                return false;
            }
            // Find gives a position, and 0 is a hit at the start, as in "%abc", hence the
            // comparison with >= 0.
            if ((m_value.Find(kadro_wstring("_")) >= 0) || (m_value.Find(kadro_wstring("%")) >= 0))
            {
                return true;
            }
            // An escape character counts as a pattern even without a wildcard, since the value
            // then isn't the literal text: with the escape "!", "a!!b" stands for "a!b".
            return !m_escape.IsNull() && !m_escape.IsEmpty() && (m_value.Find(m_escape) >= 0);
        }
    }
}
