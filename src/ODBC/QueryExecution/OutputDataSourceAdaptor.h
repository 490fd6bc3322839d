#ifndef KADRO_ODBC_QUERYEXECUTION_OUTPUTDATASOURCEADAPTOR_H
#define KADRO_ODBC_QUERYEXECUTION_OUTPUTDATASOURCEADAPTOR_H

#include "Support/TypedDataWrapper/SqlData.h"

#include <cstdint>
#include <memory>

namespace Kadro
{
    namespace DAZ
    {
        class IResult;
    }

    namespace ODBC
    {
        /// Where a multipart conversion takes its value from, piece by piece.
        class OutputDataSourceAdaptor
        {
        public:
            virtual ~OutputDataSourceAdaptor();

            /// At most in_maxSize bytes from in_offset (-1: all the rest); sets HasMoreData.
            virtual Support::SqlData* GetData(int64_t in_offset, int64_t in_maxSize) = 0;

            virtual void ResetSqlData(Support::SqlData* in_data) = 0;

            Support::SqlData* GetSqlData() const { return m_data; }
            Support::SqlTypeMetadata* GetMetadata() const { return m_metadata; }
            uint16_t GetColumn() const { return m_column; }
            bool HasMoreData() const { return m_hasMoreData; }
            void SetHasMoreData(bool in_hasMoreData) { m_hasMoreData = in_hasMoreData; }

        protected:
            OutputDataSourceAdaptor(Support::SqlData* in_data, uint16_t in_column);

            Support::SqlData* m_data;
            Support::SqlTypeMetadata* m_metadata;
            uint16_t m_column;
            bool m_hasMoreData;
        };

        /// A result-set column; owns its value object, which the result fills piece by piece.
        class ResultSetAdaptor : public OutputDataSourceAdaptor
        {
        public:
            /// in_columnIndex counts from 0.
            ResultSetAdaptor(DAZ::IResult* in_result, uint16_t in_columnIndex,
                             std::unique_ptr<Support::SqlData> in_data);
            ~ResultSetAdaptor() override;

            Support::SqlData* GetData(int64_t in_offset, int64_t in_maxSize) override;

            /// The result owns the value's source: a new value is an internal error.
            void ResetSqlData(Support::SqlData* in_data) override;

        private:
            DAZ::IResult* m_result;
            uint16_t m_columnIndex;
            std::unique_ptr<Support::SqlData> m_ownedData;
        };

        /// An output parameter's value, handed over whole, once per reset.
        class OutputParamAdaptor : public OutputDataSourceAdaptor
        {
        public:
            OutputParamAdaptor(Support::SqlData* in_data, uint16_t in_parameter);

            Support::SqlData* GetData(int64_t in_offset, int64_t in_maxSize) override;
            void ResetSqlData(Support::SqlData* in_data) override;
        };
    }
}

#endif
