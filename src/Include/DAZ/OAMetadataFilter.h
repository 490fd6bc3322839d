/*
 * Declares the exact-match filter for character metadata columns; the base class holds the row
 * buffer, and Filter tests the value currently in it.
 */
#ifndef KADRO_DAZ_OAMETADATAFILTER_H
#define KADRO_DAZ_OAMETADATAFILTER_H

#include "DAZ/StringMetadataFilter.h"

namespace Kadro
{
    namespace DAZ
    {
        /// An ordinary argument: the row's bytes must equal the value's exactly (case, blanks and
        /// quotes count).
        class OAMetadataFilter : public StringMetadataFilter
        {
        public:
            // The connection is not owned, so it must outlive the filter.
            OAMetadataFilter(IConnection* in_connection, Support::kadro_wstring const& in_value,
                             DAZOutputMetadataColumnTag in_tag, bool in_wide);
            ~OAMetadataFilter() override;

            DAZMetadataFilter* Clone() const override;
            bool Filter() override;
            void LogFilter(Support::ILogger* in_log) const override;
            void Accept(DAZMetadataRestrictionGenerator* in_generator) const override;

            virtual void GetStringFilterValue(Support::kadro_wstring& out_value) const;

        private:
            Support::kadro_wstring m_value;
            // Null and empty text both encode to zero bytes, so only m_value can tell them apart.
            std::vector<unsigned char> m_bytes;
        };
    }
}

#endif
