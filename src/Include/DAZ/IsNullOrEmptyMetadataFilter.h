/*
 * Declares the filter for a test that needs no comparison value, so only a connection, a column
 * tag and a width are passed in.
 */
#ifndef KADRO_DAZ_ISNULLOREMPTYMETADATAFILTER_H
#define KADRO_DAZ_ISNULLOREMPTYMETADATAFILTER_H

#include "DAZ/StringMetadataFilter.h"

namespace Kadro
{
    namespace DAZ
    {
        /// An empty catalog argument: passes rows whose value is NULL or empty.
        class IsNullOrEmptyMetadataFilter : public StringMetadataFilter
        {
        public:
            IsNullOrEmptyMetadataFilter(IConnection* in_connection, DAZOutputMetadataColumnTag in_tag, bool in_wide);
            ~IsNullOrEmptyMetadataFilter() override;

            DAZMetadataFilter* Clone() const override;
            // Not const, unlike Clone, LogFilter and Accept, so it cannot be called through a
            // const filter.
            bool Filter() override;
            void LogFilter(Support::ILogger* in_log) const override;
            void Accept(DAZMetadataRestrictionGenerator* in_generator) const override;
        };
    }
}

#endif
