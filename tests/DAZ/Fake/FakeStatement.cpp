/*
 * Makes data engines and keeps the cancel flag and cursor name for the code that runs on the
 * statement. OnCancel sets the flag, which stays set until ClearCancel.
 */
#include "FakeStatement.h"

#include "FakeConnection.h"
#include "FakeDataEngine.h"
#include "FakeScript.h"
#include "FakeText.h"

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    FakeStatement::FakeStatement(FakeConnection* in_connection) :
        DAZStatement(in_connection, true), m_connection(in_connection), m_canceled(false)
    {
    }

    FakeStatement::~FakeStatement() {}

    AutoPtr<IDataEngine> FakeStatement::CreateDataEngine()
    {
        // Comes first so that a scripted failure throws before an engine exists; without a cancel
        // check, its waits ignore OnCancel.
        Script().Enter("Statement::CreateDataEngine");
        return AutoPtr<IDataEngine>(new FakeDataEngine(this));
    }

    void FakeStatement::NotifyCursorNameChange(kadro_wstring const& in_cursorName)
    {
        Script().Record("Statement::NotifyCursorNameChange");
        m_cursorName = Narrow(in_cursorName);
    }

    void FakeStatement::OnCancel()
    {
        Script().Record("Statement::OnCancel");
        // Atomic, since the cancelling thread may differ from the one polling CanceledFlag.
        m_canceled = true;
    }

    void FakeStatement::ClearCancel()
    {
        Script().Record("Statement::ClearCancel");
        m_canceled = false;
    }
}
