#ifndef KADRO_DAZ_DAZSQLTOCBULKCONVERTERFACTORY_H
#define KADRO_DAZ_DAZSQLTOCBULKCONVERTERFACTORY_H

// A connection's bulk converter factory over the table a generator fills once, when the
// factory is made; afterwards it is only read, so statements may ask at the same time.

#include "DAZ/ISqlToCBulkConverterFactory.h"
#include "DAZ/SqlToCBulkBuilders.h"

namespace Kadro
{
    namespace DAZ
    {
        template <class Generator>
        class DAZSqlToCBulkConverterFactory final : public ISqlToCBulkConverterFactory
        {
        public:
            explicit DAZSqlToCBulkConverterFactory(IConnection& in_connection) : m_connection(in_connection)
            {
                Generator::Initialize(m_table);
            }

            Support::AutoPtr<ISqlToCBulkConverter> Create(const Support::SqlTypeMetadata& in_source,
                                                          const Support::SqlCTypeMetadata& in_target,
                                                          Support::IWarningListener&) const override
            {
                return CreateSqlToCBulkConverter(m_table, m_connection, in_source, in_target);
            }

            const SqlToCBulkBuilderTable& GetTable() const { return m_table; }

        private:
            DAZSqlToCBulkConverterFactory(const DAZSqlToCBulkConverterFactory&) = delete;
            DAZSqlToCBulkConverterFactory& operator=(const DAZSqlToCBulkConverterFactory&) = delete;

            IConnection& m_connection;
            SqlToCBulkBuilderTable m_table;
        };
    }
}

#endif
