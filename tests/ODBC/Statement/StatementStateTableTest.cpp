/*
 * Checks which ODBC statement calls are allowed in the ten states S1 to S10, and how allowed calls
 * move a statement between them. The first tests ask CheckFunctionInState directly, through a full
 * grid of default answers and a list of cells whose answer depends on the facts of the call. The
 * later tests drive a StatementStateMachine: Run first checks the gate, then runs the supplied
 * work, then picks the next state from the WorkResult and the StatementFacts. A refusal reaches
 * the caller as an ErrorException, while a failure of the work is either raised or posted as a
 * diagnostic, depending on the state. ForceState puts a machine into a starting state without
 * playing the calls that lead there.
 */
#include "Statement/States/StatementStateTable.h"

#include "RecordingWarningListener.h"
#include "Support/EncodingType.h"
#include "Support/ErrorException.h"
#include "Support/SQLState.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kadro::ODBC;
using Kadro::Support::ErrorException;

namespace
{
    typedef StmtFunction F;

    // Expected answer of a cell: "" proceeds, else "SQLSTATE Key".
    std::string Answer(StateRefusal const& in_refusal)
    {
        if (!in_refusal.IsRefused())
        {
            return "";
        }
        // State and key are joined by one space so that a single string comparison covers both, as
        // in "HY010 FuncSeqErr".
        return std::string(Kadro::Support::SQLState::GetSQLStateText(in_refusal.state)) + " " + in_refusal.key;
    }

    // These texts must match the form that Answer and Raised build, character for character,
    // because both the table tests and the machine tests compare against them.
    char const* const OK = "";
    char const* const SEQ = "HY010 FuncSeqErr";
    char const* const CUR = "24000 InvalidCursorState";
    char const* const SPEC = "07005 PreparedStmtNotCursorSpec";

    struct GateRow
    {
        F function;
        // Index 0 belongs to S1 and index 9 to S10. A row needs all ten entries: a missing one
        // would be a null pointer, which cannot be compared with a std::string.
        char const* cells[10];
    };

    // Default facts: executed directly, no abandonment, an ordinary attribute, a field other than
    // SQL_DESC_COUNT, SQL_CLOSE, commit, a forward-only cursor not on a row.
    GateRow const s_gate[] = {
        {F::BindCol, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::BindParameter, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::Cancel, {OK, OK, OK, OK, OK, OK, OK, OK, OK, OK}},
        {F::CloseCursor, {CUR, CUR, CUR, CUR, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::ColAttribute, {SEQ, SPEC, OK, SPEC, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::DescribeCol, {SEQ, SPEC, OK, CUR, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::DescribeParam, {SEQ, OK, OK, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ}},
        {F::EndTran, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::ExecDirect, {OK, OK, OK, OK, CUR, CUR, CUR, SEQ, SEQ, SEQ}},
        {F::Execute, {SEQ, OK, OK, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ}},
        {F::ExtendedFetch, {SEQ, SEQ, SEQ, CUR, OK, SEQ, OK, SEQ, SEQ, SEQ}},
        {F::Fetch, {SEQ, SEQ, SEQ, CUR, OK, OK, SEQ, SEQ, SEQ, SEQ}},
        {F::FetchScroll, {SEQ, SEQ, SEQ, CUR, OK, OK, SEQ, SEQ, SEQ, SEQ}},
        {F::FreeStmt, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::GetCursorName, {OK, OK, OK, OK, OK, OK, OK, OK, OK, OK}},
        {F::GetData, {SEQ, SEQ, SEQ, CUR, CUR, OK, OK, SEQ, SEQ, SEQ}},
        {F::GetStmtAttr, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::MoreResults, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::NumParams, {SEQ, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::NumResultCols, {SEQ, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::ParamData, {SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, OK, SEQ, OK}},
        {F::Prepare, {OK, OK, OK, OK, CUR, CUR, CUR, SEQ, SEQ, SEQ}},
        {F::PutData, {SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, SEQ, OK, OK}},
        {F::RowCount, {SEQ, SEQ, SEQ, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::SetCursorName, {OK, OK, OK, CUR, CUR, CUR, CUR, SEQ, SEQ, SEQ}},
        {F::SetPos, {SEQ, SEQ, SEQ, CUR, CUR, "HY109 InvalidCursorPos", "HY109 InvalidCursorPos", SEQ, SEQ, SEQ}},
        {F::SetStmtAttr, {OK, OK, OK, OK, OK, OK, OK, SEQ, SEQ, SEQ}},
        {F::Catalog, {OK, OK, OK, OK, CUR, CUR, CUR, SEQ, SEQ, SEQ}},
    };

    // Turns a zero-based column into a state, so column 0 gives S1 and column 9 gives S10. This
    // relies on the enumerators having the consecutive values 1 to 10.
    StmtState State(int in_index)
    {
        return static_cast<StmtState>(in_index + 1);
    }
}

// Walks 28 rows of ten cells, so 280 answers are compared. A failure names the function and the
// state, since the row itself would not be visible in the output.
TEST(StatementStateTable, EveryFunctionInEveryStateWithDefaultFacts)
{
    // Compares the number of rows with F::Count, so a function added to the enumeration without a
    // row stops the test here. It checks the number only, so a row entered twice in place of
    // another would pass this line.
    ASSERT_EQ(static_cast<size_t>(F::Count), sizeof(s_gate) / sizeof(s_gate[0]));
    StatementFacts facts;
    for (GateRow const& row : s_gate)
    {
        for (int s = 0; s < 10; ++s)
        {
            // The last argument is canGetData. It is true here, which is why GetData proceeds in
            // S6 and S7 in the grid; the answers for false are in s_factCases.
            EXPECT_EQ(row.cells[s], Answer(CheckFunctionInState(State(s), row.function, facts, true)))
                << StmtFunctionName(row.function) << " in S" << (s + 1);
        }
    }
}

namespace
{
    // One call whose answer differs from, or deserves a check beside, the default grid. It starts
    // from default facts and states only what the setter changes.
    struct FactCase
    {
        char const* name;
        StmtState state;
        F function;
        // A plain function pointer is enough because the setters capture nothing; it is applied to
        // a fresh StatementFacts before the check.
        void (*set)(StatementFacts&);
        // Handed to CheckFunctionInState as its own argument, since it is not a member of the
        // facts that a setter could change.
        bool canGetData;
        char const* expected;
    };

    // Reading this attribute needs a cursor that has been fetched: S1, S3, S4 and S5 refuse it
    // with 24000 and S6 lets it through, while the ordinary attribute of the grid passes in all of
    // them.
    void RowNumber(StatementFacts& f)
    {
        f.attribute = SQL_ATTR_ROW_NUMBER;
    }
    // For such an attribute the answer depends on how far the statement has come: allowed in S1,
    // HY011 once prepared in S2, 24000 in S4 and S6.
    void CursorAttr(StatementFacts& f)
    {
        f.cursorDefiningAttribute = true;
    }
    // The prepared fact matters in the need-data states: in S9 the same call answers HY010 for a
    // direct execution and HY011 for a prepared one.
    void CursorAttrPrepared(StatementFacts& f)
    {
        f.cursorDefiningAttribute = true;
        f.preparedBySQLPrepare = true;
    }
    // Lets SQLExecute be repeated after an execution. In S4 the default HY010 becomes a pass; in
    // S5 it becomes 24000, because a cursor is still open.
    void Prepared(StatementFacts& f)
    {
        f.preparedBySQLPrepare = true;
    }
    // Both facts are needed to execute again over an open cursor. In S5, Execute answers HY010
    // with neither, 24000 with the prepared fact alone, and proceeds with both.
    void PreparedAbandon(StatementFacts& f)
    {
        f.preparedBySQLPrepare = true;
        f.allowCursorAbandonment = true;
    }
    // Opens S5 to S7 for ExecDirect, Prepare and Catalog, which the grid refuses with 24000. It
    // does not help Execute on a statement that was executed directly, which stays at HY010.
    void Abandon(StatementFacts& f)
    {
        f.allowCursorAbandonment = true;
    }
    // The column count can be asked for where other fields cannot: S2 and S4 answer 07005 by
    // default but proceed for this field. S1 still refuses, as nothing has been prepared there.
    void Count(StatementFacts& f)
    {
        f.field = SQL_DESC_COUNT;
    }
    // Option 4 is refused with HY092 in S1 as well as in S6, so the refusal does not depend on an
    // open cursor.
    void Drop(StatementFacts& f)
    {
        f.freeOption = 4;
    }
    // A valid option does not get past the need-data states: S8 still answers with the sequence
    // error.
    void Unbind(StatementFacts& f)
    {
        f.freeOption = SQL_UNBIND;
    }
    // A completion type of 7 is refused only once there is something to complete: S1 lets it pass,
    // S2 and S6 answer HY000.
    void BadTrans(StatementFacts& f)
    {
        f.completionType = 7;
    }
    // On a row, the position is no longer the objection. The cursor is still forward-only, so the
    // key changes from InvalidCursorPos to InvalidForwardSetPosOper under the same HY109.
    void OnRow(StatementFacts& f)
    {
        f.onValidRow = true;
    }
    // The cursor is not on a row here either, yet the answer is InvalidCursorType and not
    // InvalidCursorPos, so the cursor type is judged before the position.
    void Static(StatementFacts& f)
    {
        f.forwardOnlyCursor = false;
    }
    // Keeps the defaults, for cases in which canGetData alone makes the difference.
    void None(StatementFacts&) {}

    // Many entries come in groups that change one thing at a time, such as Execute in S5 with and
    // without abandonment. When a rule changes, look at the whole group and at the matching cell
    // of s_gate.
    FactCase const s_factCases[] = {
        {"row number in S1", StmtState::S1, F::GetStmtAttr, RowNumber, true, CUR},
        {"row number in S3", StmtState::S3, F::GetStmtAttr, RowNumber, true, CUR},
        {"row number in S4", StmtState::S4, F::GetStmtAttr, RowNumber, true, CUR},
        {"row number in S5", StmtState::S5, F::GetStmtAttr, RowNumber, true, CUR},
        {"row number in S6", StmtState::S6, F::GetStmtAttr, RowNumber, true, OK},
        {"cursor attribute in S1", StmtState::S1, F::SetStmtAttr, CursorAttr, true, OK},
        {"cursor attribute in S2", StmtState::S2, F::SetStmtAttr, CursorAttr, true, "HY011 AttrCantBeSetNow"},
        {"cursor attribute in S4", StmtState::S4, F::SetStmtAttr, CursorAttr, true, CUR},
        {"cursor attribute in S6", StmtState::S6, F::SetStmtAttr, CursorAttr, true, CUR},
        {"cursor attribute in S9, direct", StmtState::S9, F::SetStmtAttr, CursorAttr, true, SEQ},
        {"cursor attribute in S9, prepared", StmtState::S9, F::SetStmtAttr, CursorAttrPrepared, true,
         "HY011 AttrCantBeSetNow"},
        {"execute in S4, prepared", StmtState::S4, F::Execute, Prepared, true, OK},
        {"execute in S5, prepared", StmtState::S5, F::Execute, Prepared, true, CUR},
        {"execute in S5, prepared, abandon", StmtState::S5, F::Execute, PreparedAbandon, true, OK},
        {"execute in S6, direct, abandon", StmtState::S6, F::Execute, Abandon, true, SEQ},
        {"exec direct in S7, abandon", StmtState::S7, F::ExecDirect, Abandon, true, OK},
        {"prepare in S6, abandon", StmtState::S6, F::Prepare, Abandon, true, OK},
        {"catalog in S5, abandon", StmtState::S5, F::Catalog, Abandon, true, OK},
        {"count in S2", StmtState::S2, F::ColAttribute, Count, true, OK},
        {"count in S4", StmtState::S4, F::ColAttribute, Count, true, OK},
        {"count in S1", StmtState::S1, F::ColAttribute, Count, true, SEQ},
        {"free option 4 in S1", StmtState::S1, F::FreeStmt, Drop, true, "HY092 InvalidFreeStmtOptionIdent"},
        {"free option 4 in S6", StmtState::S6, F::FreeStmt, Drop, true, "HY092 InvalidFreeStmtOptionIdent"},
        {"unbind in S8", StmtState::S8, F::FreeStmt, Unbind, true, SEQ},
        {"bad transaction type in S1", StmtState::S1, F::EndTran, BadTrans, true, OK},
        {"bad transaction type in S2", StmtState::S2, F::EndTran, BadTrans, true, "HY000 InvalidTransType"},
        {"bad transaction type in S6", StmtState::S6, F::EndTran, BadTrans, true, "HY000 InvalidTransType"},
        {"get data after a failed fetch in S6", StmtState::S6, F::GetData, None, false, CUR},
        {"get data after a failed fetch in S7", StmtState::S7, F::GetData, None, false, CUR},
        {"set pos on a row", StmtState::S6, F::SetPos, OnRow, true, "HY109 InvalidForwardSetPosOper"},
        {"set pos with a static cursor", StmtState::S7, F::SetPos, Static, true, "HY000 InvalidCursorType"},
    };
}

TEST(StatementStateTable, CellsThatDependOnTheCall)
{
    for (FactCase const& c : s_factCases)
    {
        // Built anew for each case, so that what one setter changed cannot reach the next case.
        StatementFacts facts;
        c.set(facts);
        EXPECT_EQ(c.expected, Answer(CheckFunctionInState(c.state, c.function, facts, c.canGetData))) << c.name;
    }
}

namespace
{
    // Counts notifications, so that a test can tell one cursor opening from several, which the
    // state alone would not show.
    struct Counting : IStateChangeListener
    {
        int opened = 0, closed = 0, entered = 0, left = 0;
        void OnCursorOpened() override { ++opened; }
        void OnCursorClosed() override { ++closed; }
        void OnNeedDataEntered() override { ++entered; }
        void OnNeedDataLeft() override { ++left; }
    };

    // Bundles a machine with what it reports to. A new one starts in S1, which several tests rely
    // on by not calling ForceState.
    struct Machine
    {
        KadroFake::RecordingWarningListener diag;
        Counting listener;
        // Must stay the last member: members are initialised in declaration order, and the machine
        // is built from the listener objects above. They are also destroyed after it.
        StatementStateMachine machine{diag, &listener};
    };

    // Sets only the return code and the result set flag. Tests that need prepareMetadata,
    // nextResult or moreDataNeeded fill in a WorkResult themselves.
    WorkResult Rc(SQLRETURN in_rc, bool in_resultSet = false)
    {
        WorkResult r;
        r.returnCode = in_rc;
        r.resultSet = in_resultSet;
        return r;
    }

    StatementStateMachine::Work Returning(WorkResult in_result)
    {
        // Captures the result by value, because the work runs after this function has returned and
        // its parameter is gone.
        return [in_result]() { return in_result; };
    }

    StatementStateMachine::Work ThrowingError(char const* in_key)
    {
        // The return type is spelled out because the body only throws; without it the lambda would
        // be deduced as returning void. Only the pointer to the key is captured, so callers pass
        // string literals.
        return [in_key]() -> WorkResult
        {
            throw ErrorException(Kadro::Support::DIAG_42000, Kadro::Support::ODBC_ERROR,
                                 Kadro::Support::kadro_wstring(in_key), -1, -1);
        };
    }

    // Gives a raised error the same "SQLSTATE Key" form as Answer. Only ErrorException is caught;
    // another exception type leaves the function and fails the test.
    std::string Raised(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            return std::string(e.GetSQLState().c_str()) + " " +
                   e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
        // Matches none of the expected texts, so a call that wrongly proceeds shows up as a
        // readable mismatch.
        return "nothing raised";
    }
}

// The work would report success, so an unchanged S1 shows that the refusal came first. The empty
// diagnostics show that a refusal is raised to the caller and not posted by the machine.
TEST(StatementStateMachine, FetchInS1IsASequenceErrorAndChangesNothing)
{
    Machine m;
    EXPECT_EQ(SEQ, Raised([&] { m.machine.Run(F::Fetch, StatementFacts(), Returning(Rc(SQL_SUCCESS))); }));
    EXPECT_EQ(StmtState::S1, m.machine.GetState());
    EXPECT_TRUE(m.diag.Posted().empty());
}

// A flag captured by reference records whether the work ran. Looking at the state alone would not
// reveal work that ran before the refusal.
TEST(StatementStateMachine, RefusedCallsNeverRunTheirWork)
{
    Machine m;
    bool ran = false;
    auto work = [&ran]()
    {
        ran = true;
        return WorkResult();
    };
    // S5 refuses both calls for different reasons: ExecDirect because a cursor is open and may not
    // be abandoned, GetData because no row has been fetched.
    m.machine.ForceState(StmtState::S5);
    EXPECT_EQ(CUR, Raised([&] { m.machine.Run(F::ExecDirect, StatementFacts(), work); }));
    EXPECT_EQ(CUR, Raised([&] { m.machine.Run(F::GetData, StatementFacts(), work); }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(StmtState::S5, m.machine.GetState());
}

namespace
{
    // One execution: the starting state, the facts it runs with, the outcome its work reports and
    // the state that must follow.
    struct ExecCase
    {
        char const* name;
        StmtState from;
        F function;
        bool prepared;
        // Becomes executeFollowsResult. When false, Execute from S2 or S3 goes by what preparation
        // promised; when true, it goes by the result set flag.
        bool followResult;
        SQLRETURN rc;
        bool resultSet;
        StmtState expected;
    };

    // With a result set, Execute from S2 ends in S4, or in S5 when following the result. With a
    // row count, Execute from S3 ends in S5, or in S4 when following. SQL_NO_DATA leads from S3 to
    // S4 even with the result set flag on. A failed ExecDirect loses what S2 had prepared, while a
    // failed Execute keeps it.
    ExecCase const s_execCases[] = {
        {"direct in S1, result set", StmtState::S1, F::ExecDirect, false, false, SQL_SUCCESS, true, StmtState::S5},
        {"direct in S1, row count", StmtState::S1, F::ExecDirect, false, false, SQL_SUCCESS, false, StmtState::S4},
        {"direct in S1, no data", StmtState::S1, F::ExecDirect, false, false, SQL_NO_DATA, false, StmtState::S4},
        {"direct in S1, error stays", StmtState::S1, F::ExecDirect, false, false, SQL_ERROR, false, StmtState::S1},
        {"direct in S1, need data", StmtState::S1, F::ExecDirect, false, false, SQL_NEED_DATA, false, StmtState::S8},
        {"direct in S2, error", StmtState::S2, F::ExecDirect, true, false, SQL_ERROR, false, StmtState::S1},
        {"direct in S3, info", StmtState::S3, F::ExecDirect, true, false, SQL_SUCCESS_WITH_INFO, true, StmtState::S5},
        {"direct in S4, error", StmtState::S4, F::ExecDirect, false, false, SQL_ERROR, false, StmtState::S1},
        {"execute in S2, result set", StmtState::S2, F::Execute, true, false, SQL_SUCCESS, true, StmtState::S4},
        {"execute in S2, result set, follow", StmtState::S2, F::Execute, true, true, SQL_SUCCESS, true, StmtState::S5},
        {"execute in S3, row count", StmtState::S3, F::Execute, true, false, SQL_SUCCESS, false, StmtState::S5},
        {"execute in S3, row count, follow", StmtState::S3, F::Execute, true, true, SQL_SUCCESS, false, StmtState::S4},
        {"execute in S3, no data", StmtState::S3, F::Execute, true, false, SQL_NO_DATA, true, StmtState::S4},
        {"execute in S2, error stays", StmtState::S2, F::Execute, true, false, SQL_ERROR, false, StmtState::S2},
        {"execute in S3, need data", StmtState::S3, F::Execute, true, false, SQL_NEED_DATA, false, StmtState::S8},
        {"execute in S4, stays", StmtState::S4, F::Execute, true, false, SQL_SUCCESS, false, StmtState::S4},
        {"execute in S4, need data", StmtState::S4, F::Execute, true, false, SQL_NEED_DATA, false, StmtState::S8},
    };
}

TEST(StatementStateMachine, ExecutionsMoveByTheirOutcome)
{
    for (ExecCase const& c : s_execCases)
    {
        Machine m;
        m.machine.ForceState(c.from);
        StatementFacts facts;
        facts.preparedBySQLPrepare = c.prepared;
        facts.executeFollowsResult = c.followResult;
        EXPECT_EQ(c.rc, m.machine.Run(c.function, facts, Returning(Rc(c.rc, c.resultSet)))) << c.name;
        EXPECT_EQ(c.expected, m.machine.GetState()) << c.name;
        // The source is read only after entering S8, where it matters: it later decides which
        // state a cancelled or failed sequence returns to.
        if (StmtState::S8 == c.expected)
        {
            EXPECT_EQ(F::ExecDirect == c.function ? NEED_DATA_FROM_EXEC_DIRECT : NEED_DATA_FROM_EXECUTE,
                      m.machine.GetNeedDataSource())
                << c.name;
        }
    }
}

// Tries 50 combinations of state, return code and result set flag, each once with follow off and
// once with it on, and compares the prediction with whether the two runs ended apart.
TEST(StatementStateMachine, SQLExecuteReadsTheFollowFactExactlyWhereItDecides)
{
    // SQLExecute's work asks the driver for the fact only where ExecuteReadsFollowsResult says so:
    // everywhere else both answers must lead to the same state, and where it says so they must not.
    StmtState const froms[] = {StmtState::S2, StmtState::S3, StmtState::S4, StmtState::S5, StmtState::S6};
    SQLRETURN const codes[] = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA, SQL_ERROR, SQL_NEED_DATA};
    for (StmtState from : froms)
    {
        for (SQLRETURN rc : codes)
        {
            for (bool resultSet : {false, true})
            {
                // Slot 0 holds the state reached without following the result, slot 1 the state
                // reached with it.
                StmtState reached[2] = {};
                for (bool follow : {false, true})
                {
                    // Each run needs its own machine, since the first run may have left the
                    // starting state.
                    Machine m;
                    m.machine.ForceState(from);
                    StatementFacts facts;
                    facts.preparedBySQLPrepare = true;
                    // Without abandonment, S5 and S6 would refuse Execute with 24000 and the
                    // exception would end the test; S4 likewise needs the prepared fact set above.
                    facts.allowCursorAbandonment = true;
                    facts.executeFollowsResult = follow;
                    m.machine.Run(F::Execute, facts, Returning(Rc(rc, resultSet)));
                    reached[follow ? 1 : 0] = m.machine.GetState();
                }
                // Example: from S2 with SQL_SUCCESS and a result set, the runs end in S4 and S5,
                // so ExecuteReadsFollowsResult must say true.
                EXPECT_EQ(StatementStateMachine::ExecuteReadsFollowsResult(from, Rc(rc, resultSet)),
                          reached[0] != reached[1])
                    << "from S" << static_cast<int>(from) << ", rc " << rc << ", result set " << resultSet;
            }
        }
    }
}
// A failing work has two ways out of Run: the exception goes on to the caller, or it is turned
// into one posted diagnostic and SQL_ERROR. The starting state decides which, and exactly one of
// them must happen, or an error would be lost or reported twice.
TEST(StatementStateMachine, RaisedFailuresStayPostedFailuresMoveToS1)
{
    // S1: the failure passes to the frame, nothing posted, state kept.
    {
        Machine m;
        EXPECT_EQ("42000 Bad", Raised([&] { m.machine.Run(F::ExecDirect, StatementFacts(), ThrowingError("Bad")); }));
        EXPECT_EQ(StmtState::S1, m.machine.GetState());
        EXPECT_TRUE(m.diag.Posted().empty());
    }
    // S2, S3, S4 and abandoned cursors: the query is gone, so the state posts and moves to S1.
    StmtState const froms[] = {StmtState::S2, StmtState::S3, StmtState::S4, StmtState::S6};
    for (StmtState from : froms)
    {
        Machine m;
        m.machine.ForceState(from);
        StatementFacts facts;
        // Needed for S6, where ExecDirect would otherwise be refused before its work could fail.
        // S2, S3 and S4 let it through either way.
        facts.allowCursorAbandonment = true;
        EXPECT_EQ(SQL_ERROR, m.machine.Run(F::ExecDirect, facts, ThrowingError("Bad")));
        EXPECT_EQ(StmtState::S1, m.machine.GetState());
        std::vector<KadroFake::PostedDiagnostic> posted = m.diag.Posted();
        // An assertion, not an expectation, because the next lines index the first element.
        ASSERT_EQ(1u, posted.size());
        EXPECT_EQ("42000", posted[0].SqlState());
        EXPECT_EQ("Bad", posted[0].KeyOrText());
    }
}

// The kind of exception decides what is posted, but not where the statement goes. S4 is included
// as well, since Prepare is allowed there by default.
TEST(StatementStateMachine, FailedRePrepareInS2AndS3MovesToS1WhateverTheError)
{
    struct Failure
    {
        char const* name;
        StatementStateMachine::Work work;
        char const* state;
        char const* key;
    };
    // Exceptions other than ErrorException are translated: bad_alloc is posted as HY001
    // MemAllocErr, and a runtime_error as HY000 GenErr1, with its own text "boom" not used as the
    // key.
    Failure const failures[] = {
        {"syntax", ThrowingError("Syntax"), "42000", "Syntax"},
        {"HY090",
         []() -> WorkResult
         {
             throw ErrorException(Kadro::Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Kadro::Support::ODBC_ERROR,
                                  Kadro::Support::kadro_wstring("InvalidStrOrBuffLen"), -1, -1);
         },
         "HY090", "InvalidStrOrBuffLen"},
        {"out of memory", []() -> WorkResult { throw std::bad_alloc(); }, "HY001", "MemAllocErr"},
        {"other", []() -> WorkResult { throw std::runtime_error("boom"); }, "HY000", "GenErr1"},
    };
    for (StmtState from : {StmtState::S2, StmtState::S3, StmtState::S4})
    {
        for (Failure const& f : failures)
        {
            Machine m;
            m.machine.ForceState(from);
            EXPECT_EQ(SQL_ERROR, m.machine.Run(F::Prepare, StatementFacts(), f.work)) << f.name;
            EXPECT_EQ(StmtState::S1, m.machine.GetState()) << f.name;
            std::vector<KadroFake::PostedDiagnostic> posted = m.diag.Posted();
            ASSERT_EQ(1u, posted.size()) << f.name;
            EXPECT_EQ(f.state, posted[0].SqlState()) << f.name;
            EXPECT_EQ(f.key, posted[0].KeyOrText()) << f.name;
        }
    }
    // In S1 a failed preparation is raised and the state stays.
    Machine m;
    // Runs on a fresh machine, as the ones in the loop have already moved. There is no earlier
    // query to lose in S1, so the error goes to the caller.
    EXPECT_EQ("42000 Syntax", Raised([&] { m.machine.Run(F::Prepare, StatementFacts(), ThrowingError("Syntax")); }));
    EXPECT_EQ(StmtState::S1, m.machine.GetState());
}

// Metadata known after preparation leads to S3, none to S2. The second call starts in S3 and still
// ends in S2, so only the latest preparation counts.
TEST(StatementStateMachine, PrepareChoosesByMetadata)
{
    Machine m;
    WorkResult withMetadata;
    withMetadata.prepareMetadata = true;
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::Prepare, StatementFacts(), Returning(withMetadata)));
    EXPECT_EQ(StmtState::S3, m.machine.GetState());
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::Prepare, StatementFacts(), Returning(WorkResult())));
    EXPECT_EQ(StmtState::S2, m.machine.GetState());
}

// Follows one statement through a fetch sequence. CanGetData is kept beside the state: S6 can hold
// with the gate open or closed, so GetData may be refused although the state has not changed.
TEST(StatementStateMachine, FetchAndGetDataGates)
{
    Machine m;
    m.machine.ForceState(StmtState::S5);
    StatementFacts facts;
    EXPECT_EQ(CUR, Raised([&] { m.machine.Run(F::GetData, facts, Returning(Rc(SQL_SUCCESS))); }));
    // A first fetch with no data still moves to S6, whose new object may read.
    EXPECT_EQ(SQL_NO_DATA, m.machine.Run(F::Fetch, facts, Returning(Rc(SQL_NO_DATA))));
    EXPECT_EQ(StmtState::S6, m.machine.GetState());
    EXPECT_TRUE(m.machine.CanGetData());
    // A second fetch without data closes the gate.
    EXPECT_EQ(SQL_NO_DATA, m.machine.Run(F::Fetch, facts, Returning(Rc(SQL_NO_DATA))));
    EXPECT_EQ(StmtState::S6, m.machine.GetState());
    // Still S6, but now refused with 24000, because the last fetch found no row.
    EXPECT_EQ(CUR, Raised([&] { m.machine.Run(F::GetData, facts, Returning(Rc(SQL_SUCCESS))); }));
    // S6 was reached by SQLFetch, so SQLExtendedFetch may not continue on the same cursor.
    EXPECT_EQ(SEQ, Raised([&] { m.machine.Run(F::ExtendedFetch, facts, Returning(Rc(SQL_SUCCESS))); }));
    // A successful fetch opens the gate again, as the GetData after it shows. SQL_NO_DATA from
    // GetData itself is handed through as an ordinary outcome.
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::Fetch, facts, Returning(Rc(SQL_SUCCESS))));
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::GetData, facts, Returning(Rc(SQL_SUCCESS))));
    EXPECT_EQ(SQL_NO_DATA, m.machine.Run(F::GetData, facts, Returning(Rc(SQL_NO_DATA))));

    // The reverse mix: SQLExtendedFetch leads from S5 to S7, where SQLFetch is refused.
    Machine e;
    e.machine.ForceState(StmtState::S5);
    EXPECT_EQ(SQL_SUCCESS, e.machine.Run(F::ExtendedFetch, facts, Returning(Rc(SQL_SUCCESS))));
    EXPECT_EQ(StmtState::S7, e.machine.GetState());
    EXPECT_EQ(SEQ, Raised([&] { e.machine.Run(F::Fetch, facts, Returning(Rc(SQL_SUCCESS))); }));
}

// Where a statement lands when its results end depends on preparedBySQLPrepare: a direct one
// returns to S1, a prepared one that had a cursor to S3.
TEST(StatementStateMachine, MoreResultsAndClosing)
{
    StatementFacts direct;
    StatementFacts prepared;
    prepared.preparedBySQLPrepare = true;
    WorkResult rowCount;
    rowCount.nextResult = NextResult::ROW_COUNT;
    WorkResult resultSet;
    resultSet.nextResult = NextResult::RESULT_SET;

    Machine m;
    m.machine.ForceState(StmtState::S6);
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::MoreResults, direct, Returning(rowCount)));
    EXPECT_EQ(StmtState::S4, m.machine.GetState());
    // A default WorkResult names no next result, and Run turns that into SQL_NO_DATA, although the
    // same value counts as success for other functions. Asking once more in S1 gives the same
    // answer and changes nothing.
    EXPECT_EQ(SQL_NO_DATA, m.machine.Run(F::MoreResults, direct, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S1, m.machine.GetState());
    EXPECT_EQ(SQL_NO_DATA, m.machine.Run(F::MoreResults, direct, Returning(WorkResult())));

    // From S4 a further result set opens a cursor in S5; when nothing follows it, the prepared
    // statement goes back to S3, ready to be executed again.
    Machine p;
    p.machine.ForceState(StmtState::S4);
    EXPECT_EQ(SQL_SUCCESS, p.machine.Run(F::MoreResults, prepared, Returning(resultSet)));
    EXPECT_EQ(StmtState::S5, p.machine.GetState());
    EXPECT_EQ(SQL_NO_DATA, p.machine.Run(F::MoreResults, prepared, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S3, p.machine.GetState());

    Machine c;
    c.machine.ForceState(StmtState::S7);
    EXPECT_EQ(SQL_SUCCESS, c.machine.Run(F::CloseCursor, prepared, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S3, c.machine.GetState());
    c.machine.ForceState(StmtState::S4);
    StatementFacts close = direct;
    // Closing is only one of the FreeStmt options, so the option is named here although it is also
    // the default fact.
    close.freeOption = SQL_CLOSE;
    EXPECT_EQ(SQL_SUCCESS, c.machine.Run(F::FreeStmt, close, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S1, c.machine.GetState());
}

// The state after a transaction follows from the cursor behaviour, the prepared fact and
// endTranFlag together with the starting state.
TEST(StatementStateMachine, EndOfTransactionByCursorBehaviour)
{
    struct Case
    {
        StmtState from;
        SQLUSMALLINT behavior;
        bool flag;
        bool prepared;
        StmtState expected;
    };
    // SQL_CB_DELETE drops the preparation too, so S2, S4 and S7 go to S1. SQL_CB_CLOSE keeps it:
    // prepared S4 goes to S2 and S6 to S3, but direct S4 goes to S1. With the flag set, closing
    // leaves S4 where it is and takes S6 to S4. SQL_CB_PRESERVE changes nothing.
    Case const cases[] = {
        {StmtState::S1, SQL_CB_DELETE, false, false, StmtState::S1},
        {StmtState::S2, SQL_CB_DELETE, false, true, StmtState::S1},
        {StmtState::S3, SQL_CB_PRESERVE, false, true, StmtState::S3},
        {StmtState::S3, SQL_CB_CLOSE, false, true, StmtState::S3},
        {StmtState::S4, SQL_CB_CLOSE, false, true, StmtState::S2},
        {StmtState::S4, SQL_CB_CLOSE, false, false, StmtState::S1},
        {StmtState::S4, SQL_CB_CLOSE, true, true, StmtState::S4},
        {StmtState::S4, SQL_CB_DELETE, false, true, StmtState::S1},
        {StmtState::S6, SQL_CB_CLOSE, false, true, StmtState::S3},
        {StmtState::S6, SQL_CB_CLOSE, true, true, StmtState::S4},
        {StmtState::S5, SQL_CB_PRESERVE, false, true, StmtState::S5},
        {StmtState::S7, SQL_CB_DELETE, false, true, StmtState::S1},
    };
    for (Case const& c : cases)
    {
        Machine m;
        m.machine.ForceState(c.from);
        StatementFacts facts;
        facts.cursorBehavior = c.behavior;
        facts.endTranFlag = c.flag;
        facts.preparedBySQLPrepare = c.prepared;
        // The Work passed is empty: this transition is decided by the facts alone, with nothing to
        // execute.
        EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::EndTran, facts, StatementStateMachine::Work()));
        EXPECT_EQ(c.expected, m.machine.GetState()) << static_cast<int>(c.from) << " " << c.behavior;
    }
}

// Plays a whole data-at-execution exchange: Execute enters S8, ParamData asks for a parameter in
// S9, PutData delivers it in S10, and ParamData either asks for the next one or completes the
// execution.
TEST(StatementStateMachine, DataAtExecutionSequence)
{
    Machine m;
    StatementFacts prepared;
    prepared.preparedBySQLPrepare = true;
    m.machine.ForceState(StmtState::S3);
    EXPECT_EQ(SQL_NEED_DATA, m.machine.Run(F::Execute, prepared, Returning(Rc(SQL_NEED_DATA))));
    EXPECT_EQ(StmtState::S8, m.machine.GetState());
    EXPECT_EQ(1, m.listener.entered);
    // In S8 no parameter has been asked for yet, so data may not be sent before ParamData.
    EXPECT_EQ(SEQ, Raised([&] { m.machine.Run(F::PutData, prepared, Returning(WorkResult())); }));
    EXPECT_EQ(SQL_NEED_DATA, m.machine.Run(F::ParamData, prepared, Returning(Rc(SQL_NEED_DATA))));
    EXPECT_EQ(StmtState::S9, m.machine.GetState());
    // The opposite error: S9 is waiting for data, so a second ParamData before any PutData is
    // refused and the state stays.
    EXPECT_EQ(SEQ, Raised([&] { m.machine.Run(F::ParamData, prepared, Returning(WorkResult())); }));
    EXPECT_EQ(StmtState::S9, m.machine.GetState());
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::PutData, prepared, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S10, m.machine.GetState());
    // A value may be sent in several pieces, so PutData is allowed again in S10.
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::PutData, prepared, Returning(WorkResult())));
    WorkResult another;
    another.returnCode = SQL_NEED_DATA;
    // After data has been sent, SQL_NEED_DATA together with this flag asks for another parameter
    // and leads from S10 back to S9.
    another.moreDataNeeded = true;
    EXPECT_EQ(SQL_NEED_DATA, m.machine.Run(F::ParamData, prepared, Returning(another)));
    EXPECT_EQ(StmtState::S9, m.machine.GetState());
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::PutData, prepared, Returning(WorkResult())));
    // The last ParamData carries the outcome of the execution itself; a success without a result
    // set ends in S4.
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::ParamData, prepared, Returning(Rc(SQL_SUCCESS, false))));
    EXPECT_EQ(StmtState::S4, m.machine.GetState());
    // Leaving is reported once for the whole exchange, not for each parameter. No cursor was
    // opened, because there was no result set.
    EXPECT_EQ(1, m.listener.left);
    EXPECT_EQ(0, m.listener.opened);
}

// The machine remembers which function entered the sequence, and goes by that when the sequence is
// cancelled or fails.
TEST(StatementStateMachine, CancelAndFailuresLeaveTheNeedDataSequenceBySource)
{
    StatementFacts facts;
    // Entered by SQLExecDirect: leaving goes to S1.
    {
        Machine m;
        m.machine.Run(F::ExecDirect, facts, Returning(Rc(SQL_NEED_DATA)));
        m.machine.Run(F::ParamData, facts, Returning(Rc(SQL_NEED_DATA)));
        // Stops the block if the setup went wrong, since cancelling from another state would prove
        // nothing about S9.
        ASSERT_EQ(StmtState::S9, m.machine.GetState());
        EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::Cancel, facts, Returning(WorkResult())));
        EXPECT_EQ(StmtState::S1, m.machine.GetState());
        EXPECT_EQ(1, m.listener.left);
    }
    // Entered by SQLExecute: back to the prepared state; a running function is only cancelled.
    {
        Machine m;
        m.machine.ForceState(StmtState::S2);
        m.machine.Run(F::Execute, facts, Returning(Rc(SQL_NEED_DATA)));
        StatementFacts running = facts;
        // With a function still running, Cancel concerns that function only, so the statement
        // remains in S8.
        running.functionRunning = true;
        m.machine.Run(F::Cancel, running, Returning(WorkResult()));
        EXPECT_EQ(StmtState::S8, m.machine.GetState());
        StatementFacts withMetadata = facts;
        // Chooses between the two prepared states on the way out: with metadata S3, without it S2,
        // as the next block shows.
        withMetadata.prepareMetadata = true;
        m.machine.Run(F::Cancel, withMetadata, Returning(WorkResult()));
        EXPECT_EQ(StmtState::S3, m.machine.GetState());
    }
    // A rejected piece posts its error and leaves; a completion that fails leaves too.
    {
        Machine m;
        m.machine.ForceState(StmtState::S2);
        m.machine.Run(F::Execute, facts, Returning(Rc(SQL_NEED_DATA)));
        m.machine.Run(F::ParamData, facts, Returning(Rc(SQL_NEED_DATA)));
        EXPECT_EQ(SQL_ERROR, m.machine.Run(F::PutData, facts, ThrowingError("Rejected")));
        EXPECT_EQ(StmtState::S2, m.machine.GetState());
        ASSERT_EQ(1u, m.diag.Posted().size());
        // The sequence is over after the rejected piece, so further data is out of order again.
        EXPECT_EQ(SEQ, Raised([&] { m.machine.Run(F::PutData, facts, Returning(WorkResult())); }));

        // Reuses the machine, which is back in S2, to show that the sequence can be entered again
        // after a failure.
        m.machine.Run(F::Execute, facts, Returning(Rc(SQL_NEED_DATA)));
        m.machine.Run(F::ParamData, facts, Returning(Rc(SQL_NEED_DATA)));
        m.machine.Run(F::PutData, facts, Returning(WorkResult()));
        // Here the work reports SQL_ERROR as a return code instead of throwing; the way out is the
        // same.
        EXPECT_EQ(SQL_ERROR, m.machine.Run(F::ParamData, facts, Returning(Rc(SQL_ERROR))));
        EXPECT_EQ(StmtState::S2, m.machine.GetState());
    }
}

// The same call in S6 is harmless for one application and closes the cursor for another, depending
// on odbc2Application.
TEST(StatementStateMachine, Odbc2CancelClosesTheCursorWithAWarning)
{
    Machine m;
    m.machine.ForceState(StmtState::S6);
    StatementFacts odbc3;
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::Cancel, odbc3, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S6, m.machine.GetState());
    StatementFacts odbc2;
    odbc2.odbc2Application = true;
    odbc2.preparedBySQLPrepare = true;
    // The work itself succeeds; the result becomes SQL_SUCCESS_WITH_INFO because a warning is
    // posted along with the close. The prepared fact sends the statement to S3.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, m.machine.Run(F::Cancel, odbc2, Returning(WorkResult())));
    EXPECT_EQ(StmtState::S3, m.machine.GetState());
    std::vector<KadroFake::PostedDiagnostic> posted = m.diag.Posted();
    ASSERT_EQ(1u, posted.size());
    EXPECT_FALSE(posted[0].isError);
    EXPECT_EQ("01S05", posted[0].SqlState());
    EXPECT_EQ("CancelTreatedAsCloseWarn", posted[0].KeyOrText());
}

// Openings and closings must balance, or a count kept from these notifications would drift. A
// successful catalog call opens a cursor just as a query does.
TEST(StatementStateMachine, CatalogFunctionsAndTheConnectionsCursorCount)
{
    Machine m;
    EXPECT_EQ(SQL_SUCCESS, m.machine.Run(F::Catalog, StatementFacts(), Returning(WorkResult())));
    EXPECT_EQ(StmtState::S5, m.machine.GetState());
    EXPECT_EQ(1, m.listener.opened);
    m.machine.Run(F::Fetch, StatementFacts(), Returning(Rc(SQL_SUCCESS)));
    // Moving on from S5 by a fetch stays within the same cursor, so neither counter changes.
    EXPECT_EQ(1, m.listener.opened);
    EXPECT_EQ(0, m.listener.closed);
    m.machine.Run(F::CloseCursor, StatementFacts(), Returning(WorkResult()));
    EXPECT_EQ(1, m.listener.closed);

    // A failed catalog call in a prepared state has lost the prepared query.
    Machine p;
    p.machine.ForceState(StmtState::S3);
    EXPECT_EQ(SQL_ERROR, p.machine.Run(F::Catalog, StatementFacts(), ThrowingError("Bad")));
    EXPECT_EQ(StmtState::S1, p.machine.GetState());
    EXPECT_EQ(1u, p.diag.Posted().size());
}
