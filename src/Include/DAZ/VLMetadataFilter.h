#ifndef KADRO_DAZ_VLMETADATAFILTER_H
#define KADRO_DAZ_VLMETADATAFILTER_H

#include "DAZ/StringMetadataFilter.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// A list of values separated by "," (SQLTables' table types): a row passes when its value
        /// equals one of them ignoring case. Null or "%" asks for every value; blanks only for none.
        class VLMetadataFilter : public StringMetadataFilter
        {
        public:
            /// Throws "InvalidFilterVal" for an empty place in the list (a lone ",", two trailing).
            VLMetadataFilter(IConnection* in_connection, Support::kadro_wstring const& in_value,
                             Support::kadro_wstring const& in_identifierQuote, DAZOutputMetadataColumnTag in_tag,
                             bool in_wide);
            ~VLMetadataFilter() override;

            DAZMetadataFilter* Clone() const override;
            bool Filter() override;
            void LogFilter(Support::ILogger* in_log) const override;
            void Accept(DAZMetadataRestrictionGenerator* in_generator) const override;

            /// The list text as the caller gave it.
            virtual void GetStringFilterValue(Support::kadro_wstring& out_value) const;

            /// The parsed values, quotes and blanks removed.
            std::vector<Support::kadro_wstring> const& GetValues() const { return m_values; }
            bool MatchesNothing() const { return m_matchesNothing; }

        private:
            VLMetadataFilter(VLMetadataFilter const& in_other, bool in_wide);

            void ParseFilter(Support::kadro_wstring const& in_identifierQuote);

            Support::kadro_wstring m_value;
            std::vector<Support::kadro_wstring> m_values;
            bool m_matchesNothing;
        };
    }
}

#endif
