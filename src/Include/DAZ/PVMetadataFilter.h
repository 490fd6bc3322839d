#ifndef KADRO_DAZ_PVMETADATAFILTER_H
#define KADRO_DAZ_PVMETADATAFILTER_H

#include "DAZ/ILikeMatcher.h"
#include "DAZ/StringMetadataFilter.h"

namespace Kadro
{
    namespace DAZ
    {
        /// A pattern argument: SQL LIKE on the row's bytes, "%" any run, "_" one character, the
        /// escape text makes the next character literal; case counts.
        class PVMetadataFilter : public StringMetadataFilter
        {
        public:
            /// Throws 22019 or 22025 for an escape the pattern misuses.
            PVMetadataFilter(IConnection* in_connection, Support::kadro_wstring const& in_value,
                             Support::kadro_wstring const& in_escape, DAZOutputMetadataColumnTag in_tag, bool in_wide);
            ~PVMetadataFilter() override;

            DAZMetadataFilter* Clone() const override;
            bool Filter() override;
            void LogFilter(Support::ILogger* in_log) const override;
            void Accept(DAZMetadataRestrictionGenerator* in_generator) const override;

            virtual void GetStringFilterValue(Support::kadro_wstring& out_value) const;

            /// Whether the value holds "%", "_" or the escape text (an empty escape is never found).
            virtual bool HasSearchPattern() const;

        private:
            Support::kadro_wstring m_value;
            Support::kadro_wstring m_escape;
            Support::AutoPtr<ILikeMatcher> m_matcher;
        };
    }
}

#endif
