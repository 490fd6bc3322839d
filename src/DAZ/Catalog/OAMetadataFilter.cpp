/*
 * Filters catalog rows by an exact byte comparison with one value. The value is converted to the
 * filter's encoding once, at construction, so that Filter needs no conversion per row. The
 * original text is kept beside the bytes for logging, cloning and GetStringFilterValue, and a null
 * value lets every row pass.
 */
#include "DAZ/OAMetadataFilter.h"

#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "Support/KadroAssert.h"

#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        OAMetadataFilter::OAMetadataFilter(IConnection* in_connection, kadro_wstring const& in_value,
                                           DAZOutputMetadataColumnTag in_tag, bool in_wide) :
            StringMetadataFilter(in_connection, in_tag, in_wide),
            m_value(in_value), m_bytes(ConvertToEncoding(in_value, GetEncoding()))
        {
        }

        OAMetadataFilter::~OAMetadataFilter() {}

        DAZMetadataFilter* OAMetadataFilter::Clone() const
        {
            return new OAMetadataFilter(GetConnection(), m_value, GetTag(), IsWide());
        }

        bool OAMetadataFilter::Filter()
        {
            if (m_value.IsNull())
            {
                return true;
            }
            // Rows of another length are rejected first, so memcmp below never reads past the
            // row's bytes.
            if (IsRowNull() || (GetRowLength() != m_bytes.size()))
            {
                return false;
            }
            // Two empty values match without a memcmp call, whose pointers must be valid even for
            // size 0.
            return m_bytes.empty() || (0 == std::memcmp(GetRowBytes(), m_bytes.data(), m_bytes.size()));
        }

        void OAMetadataFilter::LogFilter(ILogger* in_log) const
        {
            LogStringValue(in_log, "OAMetadataFilter", m_value);
        }

        void OAMetadataFilter::Accept(DAZMetadataRestrictionGenerator* in_generator) const
        {
            KD_ASSERT(in_generator);
            in_generator->Visit(this);
        }

        void OAMetadataFilter::GetStringFilterValue(kadro_wstring& out_value) const
        {
            out_value = m_value;
        }
    }
}
