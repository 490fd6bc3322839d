/*
 * Supplies one value to a multipart conversion, either piece by piece from a result column or
 * whole from an output parameter. Both sources return the same SqlData pointer they hold and
 * record in m_hasMoreData whether another GetData call can bring more.
 */
#include "QueryExecution/OutputDataSourceAdaptor.h"

#include "DAZ/IResult.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;
        using Support::SqlData;

        OutputDataSourceAdaptor::OutputDataSourceAdaptor(SqlData* in_data, uint16_t in_column) :
            m_data(in_data), m_metadata((nullptr != in_data) ? in_data->GetMetadata() : nullptr), m_column(in_column),
            m_hasMoreData(true)
        {
        }

        OutputDataSourceAdaptor::~OutputDataSourceAdaptor() {}

        // The base takes the raw pointer before in_data is moved into m_ownedData, since bases are
        // initialized first. Index 0 is reported as column 1.
        ResultSetAdaptor::ResultSetAdaptor(DAZ::IResult* in_result, uint16_t in_columnIndex,
                                           std::unique_ptr<SqlData> in_data) :
            OutputDataSourceAdaptor(in_data.get(), static_cast<uint16_t>(in_columnIndex + 1)),
            m_result(in_result), m_columnIndex(in_columnIndex), m_ownedData(std::move(in_data))
        {
        }

        ResultSetAdaptor::~ResultSetAdaptor() {}

        SqlData* ResultSetAdaptor::GetData(int64_t in_offset, int64_t in_maxSize)
        {
            // The object is reused for each piece, so a null flag left by an earlier value must
            // not carry over.
            m_data->SetNull(false);
            m_hasMoreData = m_result->RetrieveData(m_columnIndex, m_data, in_offset, in_maxSize);
            return m_data;
        }

        void ResultSetAdaptor::ResetSqlData(SqlData*)
        {
            KDTHROW(ODBCInternalException(kadro_wstring("InvalidSrcData")));
        }

        OutputParamAdaptor::OutputParamAdaptor(SqlData* in_data, uint16_t in_parameter) :
            OutputDataSourceAdaptor(in_data, in_parameter)
        {
        }

        // Ignores offset and size, so the caller must accept a piece larger than it asked for.
        SqlData* OutputParamAdaptor::GetData(int64_t, int64_t)
        {
            if (!m_hasMoreData)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("NoMoreDataToGet")));
            }
            m_hasMoreData = false;
            return m_data;
        }

        void OutputParamAdaptor::ResetSqlData(SqlData* in_data)
        {
            // m_hasMoreData stays as it was: after a GetData, SetHasMoreData(true) is needed
            // before the new value can be fetched.
            m_data = in_data;
            m_metadata = (nullptr != in_data) ? in_data->GetMetadata() : nullptr;
        }
    }
}
