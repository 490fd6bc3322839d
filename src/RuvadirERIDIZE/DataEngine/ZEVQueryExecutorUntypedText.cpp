#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVQueryExecutorDetail.h"

#include "Core/ZEVClient.h"
#include "DataEngine/ZEVServerTypes.h"
#include "Product/ZEVProductUtils.h"
#include "Support/KadroThrow.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace Kadro::Support;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // Text goes untyped, so the server reads it as its context needs, and so does a NULL of
        // any type; where nothing gives a parameter a type (`? IS NULL`, `format('%s', ?)`) the
        // server refuses the statement with 42P18, naming the parameter ("... parameter $2").
        // Outside a transaction the refusal left nothing behind, and the statement goes again
        // with that parameter named as text; inside one it aborted the transaction, and only the
        // statement can change.
        using namespace QueryExecutorDetail;

        namespace
        {
            bool IsUntypedRefusal(ErrorException const& in_error)
            {
                return 0 == std::strcmp("42P18", in_error.GetSQLState().c_str());
            }

            /// The parameter (from 1) the refusal's text names: the last "$<digits>" of its first
            /// line, which the server writes in every language; 0 when there is none.
            std::size_t UntypedParameterNamed(ErrorException const& in_refusal)
            {
                for (kadro_wstring const& parameter : in_refusal.GetMessageParams())
                {
                    std::string const text = parameter.GetAsAnsiString(ENC_UTF_8);
                    std::string const line = text.substr(0, text.find('\n'));
                    std::size_t number = 0;
                    for (std::size_t at = line.find('$'); std::string::npos != at; at = line.find('$', at + 1))
                    {
                        std::size_t end = at + 1;
                        std::size_t value = 0;
                        while ((end < line.size()) && (line[end] >= '0') && (line[end] <= '9') && (value < 100000))
                        {
                            value = value * 10 + static_cast<std::size_t>(line[end] - '0');
                            ++end;
                        }
                        if (end > at + 1)
                        {
                            number = value;
                        }
                    }
                    if (0 != number)
                    {
                        return number;
                    }
                }
                return 0;
            }

            /// Inside a transaction the statement cannot go again: the refusal, saying how to give
            /// the parameter a type.
            [[noreturn]] void RaiseUntypedInTransaction(ErrorException const& in_refusal)
            {
                std::vector<kadro_wstring> parameters = in_refusal.GetMessageParams();
                if (parameters.empty())
                {
                    parameters.push_back(in_refusal.GetMessageKeyOrText());
                }
                KDTHROW(ErrorException(SQLState("42P18"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                       kadro_wstring("ZEVUntypedParameterInTransaction"),
                                       std::vector<kadro_wstring>{parameters.front()}));
            }
        }

        bool ZEVQueryExecutor::NameUntypedParameter(ErrorException const& in_refusal)
        {
            std::vector<Oid> const& sent = m_bound.TypeList();
            std::size_t const named = UntypedParameterNamed(in_refusal);
            if ((named >= 1) && (named <= sent.size()))
            {
                // A parameter that went typed (or already as text) is not the server's to type.
                if (0 != sent[named - 1])
                {
                    return false;
                }
                m_textPositions.push_back(named - 1);
                return true;
            }
            bool added = false;
            for (std::size_t p = 0; p < sent.size(); ++p)
            {
                if (0 == sent[p])
                {
                    m_textPositions.push_back(p);
                    added = true;
                }
            }
            return added;
        }

        ZEVResultSet* ZEVQueryExecutor::SendRetryingUntyped(ZEVParameterSet const&,
                                                            std::function<ZEVResultSet*()> const& in_send)
        {
            bool const idle = (TRANS_IDLE == m_client->StatusForNextCommand());
            // The names belong to this send: the next set's values may give the server the types.
            struct Forget
            {
                std::vector<std::size_t>& m_positions;
                ~Forget() { m_positions.clear(); }
            } const forget{m_textPositions};
            m_textPositions.clear();
            // Each try names one more parameter, so the tries end.
            for (;;)
            {
                try
                {
                    return in_send();
                }
                catch (ErrorException const& e)
                {
                    if (!IsUntypedRefusal(e))
                    {
                        throw;
                    }
                    if (!idle)
                    {
                        RaiseUntypedInTransaction(e);
                    }
                    if (!NameUntypedParameter(e))
                    {
                        throw;
                    }
                }
            }
        }

        std::vector<Oid> ZEVQueryExecutor::ParseNamingUntyped(std::string const& in_text, std::string const& in_name)
        {
            bool const idle = (TRANS_IDLE == m_client->StatusForNextCommand());
            std::vector<Oid> types;
            std::unique_ptr<ErrorException> first;
            for (;;)
            {
                try
                {
                    m_client->ParseAndDescribe(in_text, in_name, static_cast<int>(types.size()),
                                               types.empty() ? nullptr : types.data(), m_executionNumber,
                                               "ZEVPrepareError");
                    return types;
                }
                catch (ErrorException const& e)
                {
                    bool const untyped = IsUntypedRefusal(e) && (0 != m_numParams);
                    if (untyped && !idle)
                    {
                        RaiseUntypedInTransaction(e);
                    }
                    if (!untyped)
                    {
                        if (first)
                        {
                            KDTHROW(ErrorException(*first));
                        }
                        throw;
                    }
                    if (!first)
                    {
                        first.reset(new ErrorException(e));
                        types.assign(m_numParams, 0);
                    }
                    std::size_t const named = UntypedParameterNamed(e);
                    bool added = false;
                    for (std::size_t p = 0; p < types.size(); ++p)
                    {
                        // The one named, or every one still untyped when the refusal names none.
                        if ((0 == types[p]) && ((0 == named) || (named == p + 1)))
                        {
                            types[p] = ZEV_OID_TEXT;
                            added = true;
                        }
                    }
                    if (!added)
                    {
                        KDTHROW(ErrorException(*first));
                    }
                }
            }
        }
    }
}
