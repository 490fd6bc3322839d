#ifndef KADRO_DAZ_DAZMETADATAFILTER_H
#define KADRO_DAZ_DAZMETADATAFILTER_H

#include "DAZ/DAZMetadataTypes.h"

namespace Kadro
{
    namespace Support
    {
        class ILogger;
        class SqlData;
    }

    namespace DAZ
    {
        class DAZMetadataRestrictionGenerator;

        /// One restricting argument of a catalog call: it tests the value of one column of the
        /// current row. The result has the source write that value into GetSqlData(), then asks
        /// Filter(). Belongs to one catalog result, used on one thread.
        class DAZMetadataFilter
        {
        public:
            explicit DAZMetadataFilter(DAZOutputMetadataColumnTag in_tag);
            virtual ~DAZMetadataFilter();

            DAZMetadataFilter(DAZMetadataFilter const&) = delete;
            DAZMetadataFilter& operator=(DAZMetadataFilter const&) = delete;

            /// A new filter of the same kind and value, owned by the caller; the base throws
            /// InvalidOperationException.
            virtual DAZMetadataFilter* Clone() const;

            /// Whether the value now in the buffer passes.
            virtual bool Filter() = 0;

            /// The buffer the row's value is written into, owned by the filter.
            virtual Support::SqlData* GetSqlData() = 0;

            /// in_log must not be null; an exception inside is logged, not passed on.
            virtual void LogFilter(Support::ILogger* in_log) const = 0;

            /// Calls the generator's Visit for the filter's class; the generator must not be null.
            virtual void Accept(DAZMetadataRestrictionGenerator* in_generator) const = 0;

            DAZOutputMetadataColumnTag GetTag() const { return m_tag; }

        private:
            DAZOutputMetadataColumnTag m_tag;
        };
    }
}

#endif
