#ifndef KADRO_DAZ_SMALLINTMETADATAFILTER_H
#define KADRO_DAZ_SMALLINTMETADATAFILTER_H

#include "DAZ/DAZMetadataFilter.h"
#include "Support/AutoPtr.h"

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class IConnection;

        /// A 16-bit argument: the row's value must equal it; for SCOPE, be at least it (a NULL
        /// scope passes). A NULL value fails every other tag.
        class SmallIntMetadataFilter : public DAZMetadataFilter
        {
        public:
            SmallIntMetadataFilter(IConnection* in_connection, DAZOutputMetadataColumnTag in_tag, int16_t in_value);
            ~SmallIntMetadataFilter() override;

            DAZMetadataFilter* Clone() const override;
            bool Filter() override;
            Support::SqlData* GetSqlData() override;
            void LogFilter(Support::ILogger* in_log) const override;
            void Accept(DAZMetadataRestrictionGenerator* in_generator) const override;

            virtual int16_t GetInt16FilterValue() const;

        private:
            IConnection* m_connection;
            int16_t m_value;
            Support::AutoPtr<Support::SqlTypeMetadata> m_metadata;
            Support::AutoPtr<Support::SqlData> m_data;
        };
    }
}

#endif
