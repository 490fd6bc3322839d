#ifndef KADRO_DAZ_IDMETADATAFILTER_H
#define KADRO_DAZ_IDMETADATAFILTER_H

#include "DAZ/StringMetadataFilter.h"

namespace Kadro
{
    namespace DAZ
    {
        /// An identifier argument (SQL_ATTR_METADATA_ID): the text between the first two identifier
        /// quotes, or the value without trailing blanks and tabs; compared ignoring case.
        class IDMetadataFilter : public StringMetadataFilter
        {
        public:
            IDMetadataFilter(IConnection* in_connection, Support::kadro_wstring const& in_value,
                             Support::kadro_wstring const& in_identifierQuote, DAZOutputMetadataColumnTag in_tag,
                             bool in_wide);
            ~IDMetadataFilter() override;

            DAZMetadataFilter* Clone() const override;
            bool Filter() override;
            void LogFilter(Support::ILogger* in_log) const override;
            void Accept(DAZMetadataRestrictionGenerator* in_generator) const override;

            /// The processed identifier.
            virtual void GetStringFilterValue(Support::kadro_wstring& out_value) const;

        private:
            struct Processed
            {
            };
            IDMetadataFilter(IConnection* in_connection, Support::kadro_wstring const& in_processedValue,
                             DAZOutputMetadataColumnTag in_tag, bool in_wide, Processed);

            Support::kadro_wstring m_value;
        };
    }
}

#endif
