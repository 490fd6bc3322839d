#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVQueryExecutorDetail.h"

#include "Core/ZEVClient.h"

#include <algorithm>
#include <cstring>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // Text goes untyped, so the server reads it as its context needs; where nothing gives it a
        // type (`? IS NULL`, `format('%s', ?)`) the server refuses the statement with 42P18.
        using namespace QueryExecutorDetail;

        ZEVResultSet* ZEVQueryExecutor::SendRetryingUntyped(ZEVParameterSet const& in_set,
                                                            std::function<ZEVResultSet*()> const& in_send)
        {
            bool const idle = (TRANS_IDLE == PQtransactionStatus(m_client->GetPGConn()));
            try
            {
                return in_send();
            }
            catch (ErrorException const& e)
            {
                bool const text = std::any_of(in_set.begin(), in_set.end(),
                                              [](ZEVParameterValue const& in_value)
                                              { return !in_value.m_isNull && IsCharacterType(in_value.m_sqlType); });
                // Outside a transaction nothing of the refused statement stayed, so it runs again
                // with its text named as text; inside one the refusal has aborted the transaction,
                // and the error stands.
                if (!idle || !text || (0 != std::strcmp("42P18", e.GetSQLState().c_str())))
                {
                    throw;
                }
            }
            struct NameText
            {
                bool& m_flag;
                explicit NameText(bool& io_flag) : m_flag(io_flag) { m_flag = true; }
                ~NameText() { m_flag = false; }
            } const nameText(m_nameText);
            return in_send();
        }
    }
}
