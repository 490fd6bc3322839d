/*
 * Answers catalog requests and prepares statements from the script instead of a database. Both
 * look up an entry, by table ID or by SQL text, fall back to an empty result or the default query
 * when there is none, and wrap it in a result set or an executor. The engine reaches the
 * connection, the environment and the cancel flag through the statement it was made for, which it
 * does not own and which must outlive it. Since results come complete from the script, the
 * operations that would lay out catalog columns abort.
 */
#include "FakeDataEngine.h"

#include "FakeConnection.h"
#include "FakeQueryExecutor.h"
#include "FakeResultSet.h"
#include "FakeScript.h"
#include "FakeStatement.h"
#include "FakeText.h"

#include "DAZ/IEnvironment.h"
#include "Support/AttributeData.h"
#include "Support/KadroAssert.h"

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    FakeDataEngine::FakeDataEngine(FakeStatement* in_statement) : m_statement(in_statement), m_isDirectExecute(false) {}

    FakeDataEngine::~FakeDataEngine() {}

    IResult* FakeDataEngine::MakeNewMetadataResult(DAZMetadataTableID in_tableID,
                                                   std::vector<Variant> const& in_restrictions, kadro_wstring const&,
                                                   kadro_wstring const&, bool)
    {
        Script().Enter("DataEngine::MakeNewMetadataResult");
        std::vector<std::string> restrictions;
        for (Variant const& restriction : in_restrictions)
        {
            // A null restriction is written as a marker, so a test can tell it from an empty text.
            restrictions.push_back((Variant::TYPE_NULL == restriction.GetValueType()) ? std::string("<null>")
                                                                                      : restriction.GetStringValue());
        }
        Script().lastCatalogRestrictions = restrictions;
        std::map<DAZMetadataTableID, FakeResult>::const_iterator found = Script().catalog.find(in_tableID);
        // A copy, not a reference, because the empty result made for a missing entry is a
        // temporary.
        FakeResult const script = (Script().catalog.end() == found) ? FakeResult::Rows({}, {}) : found->second;
        // The function below captures this local pointer and not the engine, so the result set can
        // outlive the engine, though not the statement.
        FakeStatement* statement = m_statement;
        return new FakeResultSet(*m_statement->GetFakeConnection(), script,
                                 [statement] { return statement->CanceledFlag().load(); });
    }

    AutoPtr<IQueryExecutor> FakeDataEngine::Prepare(kadro_wstring const& in_sql)
    {
        Script().Enter("DataEngine::Prepare");
        std::string const sql = Narrow(in_sql);
        std::map<std::string, FakeQuery>::const_iterator found = Script().queries.find(sql);
        // Both choices live in the script, so a reference is enough and nothing is copied here.
        FakeQuery const& query = (Script().queries.end() == found) ? Script().defaultQuery : found->second;
        return AutoPtr<IQueryExecutor>(new FakeQueryExecutor(*m_statement, query, sql));
    }

    void FakeDataEngine::SetDirectExecute()
    {
        Script().Record("DataEngine::SetDirectExecute");
        m_isDirectExecute = true;
    }

    DAZMetadataSource* FakeDataEngine::MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                            std::vector<DAZMetadataFilter*> const&,
                                                            kadro_wstring const&, kadro_wstring const&, bool)
    {
        Script().Record("DataEngine::MakeNewMetadataTable");
        return nullptr;
    }

    DAZMetadataSource* FakeDataEngine::MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                            kadro_wstring const&, kadro_wstring const&, bool)
    {
        // Both overloads record the same name, so the script's record does not show which one was
        // called.
        Script().Record("DataEngine::MakeNewMetadataTable");
        return nullptr;
    }

    IDataEngine::CatalogFunctionHelper const& FakeDataEngine::GetCatalogFunctionHelper() const
    {
        // There is no helper object that a reference could be returned to.
        KD_ABORT("The fake data engine builds no catalog layouts");
    }

    IResult* FakeDataEngine::GetMetadataResultImplementation(DAZMetadataTableID, DAZMetadataRestrictionMap&,
                                                             DAZMetadataSource*, std::vector<DAZOutputMetadataColumn*>&,
                                                             std::vector<DAZMetadataFilter*>&)
    {
        KD_ABORT("The fake data engine builds no catalog layouts");
    }

    bool FakeDataEngine::IsODBCVersion3()
    {
        IEnvironment* environment = m_statement->GetParentConnection()->GetParentEnvironment();
        // Every value other than 2 counts as version 3. The property must be present and held as a
        // signed 32-bit integer.
        return 2 != environment->GetProperty(DAZ_ENV_ODBC_VERSION)->GetInt32Value();
    }
}
