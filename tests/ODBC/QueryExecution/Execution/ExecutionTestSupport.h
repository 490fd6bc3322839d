/*
 * Lets a test drive the ODBC layer's query manager on one connected statement, over either of two
 * data engines. PrepareRecorded builds an engine whose executors write into the fixture's
 * Recording, while PrepareScripted builds the fake's own engine. Execute then runs the executor
 * reached through the manager, and a test compares the logged calls and the "set:parameter=value"
 * texts afterwards. Engine and executors hold the Recording by reference, so it has to outlive
 * them. One of the two Prepare calls must come before Executor, Execute or ParamData, which go
 * through the manager without checking for null.
 */
#ifndef KADRO_TESTS_ODBC_QUERYEXECUTION_EXECUTION_EXECUTIONTESTSUPPORT_H
#define KADRO_TESTS_ODBC_QUERYEXECUTION_EXECUTION_EXECUTIONTESTSUPPORT_H

// A connected statement over the fake data store, and a data engine whose executor records what
// the ODBC layer hands it: pushed pieces, the input values of every set, and the order of calls.

#include "FakeDataEngine.h"
#include "FakeResultSet.h"
#include "FakeScript.h"
#include "FakeStatement.h"
#include "HandlesTestSupport.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZResults.h"
#include "DAZ/DAZSimpleRowCountResult.h"
#include "DAZ/IParameterManager.h"
#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DAZ/IParameterSource.h"
#include "DAZ/IQueryExecutor.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/Descriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "QueryExecution/Execution/QueryExecutor.h"
#include "QueryExecution/Execution/QueryManager.h"
#include "Statement/Statement.h"
#include "Support/ErrorException.h"
#include "Support/IWarningListener.h"
#include "Support/TypedDataWrapper/SqlData.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ExecutionTest
{
    using Kadro::ODBC::AppDescriptor;
    using Kadro::ODBC::ImplParamDescriptor;
    using Kadro::ODBC::QueryExecutor;
    using Kadro::ODBC::SQLQueryManager;
    using Kadro::ODBC::Statement;
    using Kadro::Support::kadro_wstring;

    /// "<SQLSTATE> <key> row col" of an exception.
    inline std::string Describe(Kadro::Support::ErrorException const& in_error)
    {
        // Row and column are appended as the exception holds them. An error raised without a
        // position therefore ends in -1 -1, as in "HY000 NoQueryExecutor -1 -1".
        return std::string(in_error.GetSQLState().c_str()) + " " +
               in_error.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8) + " " +
               std::to_string(in_error.GetRowNumber()) + " " + std::to_string(in_error.GetColumnNumber());
    }

    /// What the call raised as "<SQLSTATE> <key> row col", or "ok".
    template <class F>
    std::string Outcome(F&& in_call)
    {
        // Only ErrorException becomes text; another exception type passes on to the caller. The
        // call's return value is dropped, so "ok" means that nothing was thrown, not that the call
        // returned SQL_SUCCESS.
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& error)
        {
            return Describe(error);
        }
        return "ok";
    }

    /// One value as the data store saw it.
    struct SeenValue
    {
        uint64_t set = 0;
        uint16_t parameter = 0;
        bool isNull = false;
        bool isDefault = false;
        // Stays empty for a null or default value, and also when the source hands back no data
        // pointer.
        std::string bytes;
        /// The source's SQL type and binding-changed mark, and the source itself (not in Text).
        int16_t sqlType = 0;
        bool bindingChanged = false;
        // Kept as an address to compare. It is not owned, and nothing in this header dereferences
        // it.
        void const* source = nullptr;

        std::string Text() const
        {
            // The prefix keeps values of different sets apart: bytes "ab" for parameter 1 of set 2
            // read "2:1=ab".
            std::string text = std::to_string(set) + ":" + std::to_string(parameter) + "=";
            // Default is tested before null, so a value that carries both marks reads "<default>".
            if (isDefault)
            {
                return text + "<default>";
            }
            if (isNull)
            {
                return text + "<null>";
            }
            // The bytes go in raw. A binary integer shows up as its memory bytes, not as decimal
            // digits.
            return text + bytes;
        }
    };

    /// What a recording executor does and what it saw.
    struct Recording
    {
        // Serves both as the number of parameters PopulateParameters registers and as the answer
        // of GetNumParams, so the two agree.
        uint16_t numParams = 0;
        Kadro::DAZ::DAZPushedParamMode mode = Kadro::DAZ::DAZ_PUSHED_PARAM_MODE_NONE;
        /// Sets not named here succeed.
        std::map<uint64_t, Kadro::DAZ::DAZParamSetStatus> statuses;
        /// Each output source of set n receives the 32-bit integer outputBase + n.
        int32_t outputBase = 1000;
        /// Row counts of the results, in order.
        std::vector<uint64_t> rowCounts = {1};
        /// What GetNextPushedParamRequested answers in turn (streaming mode).
        std::vector<std::pair<uint64_t, uint16_t>> requests;
        // The position lives here and not in the executor, so a second executor over the same
        // recording goes on where the first one stopped.
        size_t nextRequest = 0;
        /// Execute refuses a default value at (set 2, parameter 1).
        bool badDefault = false;

        // Engine and executor append to this one list, which makes the order between their calls
        // visible. Nothing in this header clears it, so entries pile up over several executions.
        std::vector<std::string> calls;
        std::vector<SeenValue> pieces;
        std::vector<SeenValue> inputs;
    };

    // Copies the value out of the source at once, so the record stays comparable after the source
    // has moved on to another value.
    inline SeenValue See(uint64_t in_set, Kadro::DAZ::IParameterSource& io_source)
    {
        SeenValue value;
        value.set = in_set;
        value.parameter = io_source.GetParameterNumber();
        value.isDefault = io_source.IsInputDefaultValue();
        value.isNull = io_source.IsNull();
        value.sqlType = io_source.GetSqlType();
        value.bindingChanged = io_source.HasBindingChanged();
        value.source = &io_source;
        // Data is asked for only when there is a value to read; for null and default the two marks
        // say everything.
        if (!value.isNull && !value.isDefault)
        {
            uint32_t length = 0;
            void const* data = io_source.GetInputData(length);
            // A null pointer must not reach assign. Such a value reads like one of length zero in
            // Text.
            if (nullptr != data)
            {
                // The explicit length keeps zero bytes inside the value, which a plain C string
                // copy would cut off.
                value.bytes.assign(static_cast<char const*>(data), length);
            }
        }
        return value;
    }

    // Answers from the Recording and logs the calls whose order matters. GetResults, GetNumParams
    // and GetPushedParamMode leave no entry, so the ODBC layer may ask them any number of times
    // without upsetting an expected call list.
    class RecordingExecutor : public Kadro::DAZ::IQueryExecutor
    {
    public:
        explicit RecordingExecutor(Recording& io_recording) : m_recording(io_recording) {}

        void CancelExecute() override { m_recording.calls.push_back("CancelExecute"); }
        void ClearCancel() override { m_recording.calls.push_back("ClearCancel"); }
        /// Every parameter an integer input.
        void PopulateParameters(Kadro::DAZ::IParameterManager* in_manager) override
        {
            m_recording.calls.push_back("PopulateParameters");
            // Parameter numbers start at 1: with numParams 2 the loop registers 1 and 2, and with
            // 0 it registers none.
            for (uint16_t parameter = 1; parameter <= m_recording.numParams; ++parameter)
            {
                Kadro::DAZ::IParameterSource* source = in_manager->RegisterParameter(parameter);
                source->SetSQLType(SQL_INTEGER);
                source->SetParameterType(Kadro::DAZ::DAZ_PARAM_INPUT);
            }
        }
        void PushParamData(uint64_t in_parameterSet, Kadro::DAZ::IParameterSource* in_source) override
        {
            m_recording.calls.push_back("PushParamData");
            // One entry per push: a value sent in three pieces gives three entries with the same
            // set and parameter.
            m_recording.pieces.push_back(See(in_parameterSet, *in_source));
        }
        void FinalizePushedParamData() override { m_recording.calls.push_back("FinalizePushedParamData"); }

        void Execute(Kadro::Support::IWarningListener*, Kadro::DAZ::IParameterSetIter* in_inputs,
                     Kadro::DAZ::IParameterSetIter* in_outputs,
                     Kadro::DAZ::IParameterSetStatusSet* in_statuses) override
        {
            m_recording.calls.push_back("Execute");
            // Thrown before an input is read or a status is set, and MakeResults is not reached
            // either.
            if (m_recording.badDefault)
            {
                throw Kadro::DAZ::BadDefaultParamException(kadro_wstring("NoDefaultHere"), 2, 1);
            }
            // The outputs are walked in step with the inputs: one step here, ahead of the loop,
            // and one at the end of each turn. A missing step would write a set's output into
            // another set's buffers.
            bool const hasOutputs = !in_outputs->IsEmpty();
            if (hasOutputs)
            {
                in_outputs->Next();
            }
            while (in_inputs->Next())
            {
                uint64_t const set = in_inputs->GetParameterSetIndex();
                std::vector<Kadro::DAZ::IParameterSource*> sources;
                in_inputs->GetParameterSet()->GetParamSources(sources);
                for (Kadro::DAZ::IParameterSource* source : sources)
                {
                    // A pushed value has already come in through PushParamData and stands in
                    // pieces, so it is left out of inputs.
                    if (!source->IsPushedValue())
                    {
                        m_recording.inputs.push_back(See(set, *source));
                    }
                }
                if (hasOutputs)
                {
                    in_outputs->GetParameterSet()->GetParamSources(sources);
                    for (Kadro::DAZ::IParameterSource* source : sources)
                    {
                        Kadro::Support::SqlData* output = source->GetSqlDataForOutput();
                        // With outputBase 1000, set 2 receives 1002. The value is written as four
                        // bytes, so an output parameter's buffer must have room for an int32_t.
                        int32_t const value = m_recording.outputBase + static_cast<int32_t>(set);
                        *static_cast<int32_t*>(output->GetBuffer()) = value;
                        // Marks the output as holding a value; a null mark left from before would
                        // otherwise hide the integer just written.
                        output->SetNull(false);
                    }
                    // The result is not looked at, because the inputs decide when the loop ends.
                    in_outputs->Next();
                }
                // Uses find and not the subscript operator, which would insert an entry for each
                // set that the test did not name.
                std::map<uint64_t, Kadro::DAZ::DAZParamSetStatus>::const_iterator found =
                    m_recording.statuses.find(set);
                in_statuses->SetStatus(set, (m_recording.statuses.end() == found) ? Kadro::DAZ::DAZ_PARAMSET_SUCCESS
                                                                                  : found->second);
            }
            // Runs after the last set whatever the statuses were, so a set marked as failed does
            // not keep the results from appearing.
            MakeResults();
        }

        // Null until the first Execute has run to its end. The executor keeps ownership of what it
        // returns.
        Kadro::DAZ::IResults* GetResults() override { return m_results.get(); }
        using Kadro::DAZ::IQueryExecutor::GetResults;
        uint16_t GetNumParams() override { return m_recording.numParams; }
        Kadro::DAZ::DAZPushedParamMode GetPushedParamMode() override { return m_recording.mode; }

        bool GetNextPushedParamRequested(uint64_t& out_set, uint16_t& out_parameter) override
        {
            m_recording.calls.push_back("GetNextPushedParamRequested");
            // Once the list is used up the answer is false and both output arguments stay
            // untouched.
            if (m_recording.nextRequest >= m_recording.requests.size())
            {
                return false;
            }
            out_set = m_recording.requests[m_recording.nextRequest].first;
            out_parameter = m_recording.requests[m_recording.nextRequest].second;
            ++m_recording.nextRequest;
            return true;
        }

    private:
        void MakeResults()
        {
            // Replaces the results of the execution before, so a pointer taken from GetResults
            // does not survive the next completed Execute.
            m_results.reset(new Kadro::DAZ::DAZResults());
            for (uint64_t count : m_recording.rowCounts)
            {
                m_results->AddResult(new Kadro::DAZ::DAZSimpleRowCountResult(count));
            }
        }

        Recording& m_recording;
        std::unique_ptr<Kadro::DAZ::DAZResults> m_results;
    };

    /// The fake's engine, preparing recording executors.
    class RecordingEngine : public KadroFake::FakeDataEngine
    {
    public:
        RecordingEngine(KadroFake::FakeStatement* in_statement, Recording& io_recording) :
            FakeDataEngine(in_statement), m_recording(io_recording)
        {
        }

        using FakeDataEngine::Prepare;
        Kadro::Support::AutoPtr<Kadro::DAZ::IQueryExecutor> Prepare(kadro_wstring const&) override
        {
            // The query text is ignored. Executors prepared by this engine share one Recording,
            // and the caller takes ownership of the one returned.
            m_recording.calls.push_back("Prepare");
            return Kadro::Support::AutoPtr<Kadro::DAZ::IQueryExecutor>(new RecordingExecutor(m_recording));
        }

    private:
        Recording& m_recording;
    };

    /// A connected statement of its own.
    class ExecutionFixture : public HandlesTest::DriverTest
    {
    protected:
        void SetUp() override
        {
            // The base has to go first, since the connection and the driver used below come from
            // it.
            DriverTest::SetUp();
            Connect(m_connection);
            SQLHANDLE handle = nullptr;
            ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            // The handle is only a key: the driver's map turns it into the Statement object that
            // the helpers work on.
            m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
            ASSERT_NE(nullptr, m_statement);
        }

        void TearDown() override
        {
            // The manager was built with a reference to the engine and in storage obtained through
            // the statement. It therefore goes before the engine, and both go before the base
            // takes the driver down.
            m_manager.reset();
            m_engine.reset();
            DriverTest::TearDown();
        }

        AppDescriptor& Apd() { return *m_statement->GetAPD(); }
        ImplParamDescriptor& Ipd() { return *m_statement->GetIPD(); }

        KadroFake::FakeStatement* FakeStatement()
        {
            // The cast is unchecked. It holds because the driver under test runs over the fake
            // data store.
            return static_cast<KadroFake::FakeStatement*>(m_statement->GetDAZStatementPtr());
        }

        /// The statement's query, prepared (or executed directly) by the recording engine.
        SQLQueryManager& PrepareRecorded(QueryExecutor::Mode in_mode = QueryExecutor::MODE_PREPARE)
        {
            // The old manager is destroyed before the engine it refers to is replaced. The
            // returned reference is good until the next Prepare call or TearDown.
            m_manager.reset();
            m_engine.reset(new RecordingEngine(FakeStatement(), m_recording));
            m_manager.reset(new (*m_statement)
                                SQLQueryManager(in_mode, *m_engine, kadro_wstring("INSERT"), *m_statement));
            return *m_manager;
        }

        /// The statement's query, prepared by the fake's own engine from the script.
        SQLQueryManager& PrepareScripted(std::string const& in_sql,
                                         QueryExecutor::Mode in_mode = QueryExecutor::MODE_EXECUTE_DIRECT)
        {
            // Same order as in PrepareRecorded. Calls made here land in the fake's script and not
            // in m_recording.
            m_manager.reset();
            m_engine.reset(new KadroFake::FakeDataEngine(FakeStatement()));
            m_manager.reset(new (*m_statement)
                                SQLQueryManager(in_mode, *m_engine, kadro_wstring(in_sql.c_str()), *m_statement));
            return *m_manager;
        }

        QueryExecutor& Executor() { return *m_manager->GetQueryExecutor(); }

        /// What a statement's execute does: a new execution, the bind offset cached, the run.
        int16_t Execute()
        {
            // Must come first, as it gives the run a fresh execution. Failures may surface as
            // exceptions, so tests that expect one wrap this helper in Outcome.
            Executor().ResetAndCheckExecuteErrors();
            Apd().CacheBindOffsetValue();
            return Executor().Execute();
        }

        void SetParamsetSize(SQLULEN in_size)
        {
            // Record 0 is the descriptor header, and integer fields travel inside the pointer
            // argument. A failing ASSERT leaves only this helper, not the calling test.
            ASSERT_EQ(SQL_SUCCESS,
                      Apd().SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(in_size), 0));
        }

        void SetOperations(SQLUSMALLINT* in_operations)
        {
            // In the APD this field points to the per-set operations that the application
            // supplies. The array must live until the execution is over.
            ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_operations, 0));
        }

        void SetStatusArray(SQLUSMALLINT* in_statuses)
        {
            // The same field in the IPD is an output: the driver writes one status per set through
            // it.
            ASSERT_EQ(SQL_SUCCESS, Ipd().SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_statuses, 0));
        }

        void SetProcessed(SQLULEN* in_processed)
        {
            ASSERT_EQ(SQL_SUCCESS, Ipd().SQLSetDescFieldW(0, SQL_DESC_ROWS_PROCESSED_PTR, in_processed, 0));
        }

        /// What SQLBindParameter leaves in the APD and the IPD, written field by field.
        void Bind(SQLUSMALLINT in_number, SQLSMALLINT in_ioType, SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                  SQLULEN in_columnSize, SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_lengthOrIndicator)
        {
            // ASSERT_TRUE needs a void function and returns only from this lambda, so after a
            // failed field the remaining ones are still set.
            auto set = [](Kadro::ODBC::Descriptor& io_descriptor, SQLSMALLINT in_record, SQLSMALLINT in_field,
                          SQLPOINTER in_fieldValue)
            {
                SQLRETURN const rc = io_descriptor.SQLSetDescFieldW(in_record, in_field, in_fieldValue, 0);
                ASSERT_TRUE(SQL_SUCCEEDED(rc))
                    << "field " << in_field << " "
                    << ::testing::PrintToString(HandlesTest::States(io_descriptor.GetDiagManager()));
            };
            // The calls below keep the order ODBC asks for: the type goes first because setting it
            // resets dependent fields, and the data pointer goes last because setting most other
            // APD fields unbinds the record.
            auto integer = [](SQLLEN in_integer) { return reinterpret_cast<SQLPOINTER>(in_integer); };
            set(Ipd(), in_number, SQL_DESC_CONCISE_TYPE, integer(in_sqlType));
            set(Ipd(), in_number, SQL_DESC_PARAMETER_TYPE, integer(in_ioType));
            // The column size counts only for character and binary types. For SQL_INTEGER, for
            // example, in_columnSize is ignored.
            if ((SQL_CHAR == in_sqlType) || (SQL_VARCHAR == in_sqlType) || (SQL_WVARCHAR == in_sqlType) ||
                (SQL_WCHAR == in_sqlType) || (SQL_BINARY == in_sqlType) || (SQL_VARBINARY == in_sqlType))
            {
                set(Ipd(), in_number, SQL_DESC_LENGTH, integer(static_cast<SQLLEN>(in_columnSize)));
            }
            set(Apd(), in_number, SQL_DESC_CONCISE_TYPE, integer(in_cType));
            set(Apd(), in_number, SQL_DESC_OCTET_LENGTH, integer(in_bufferLength));
            set(Apd(), in_number, SQL_DESC_OCTET_LENGTH_PTR, in_lengthOrIndicator);
            set(Apd(), in_number, SQL_DESC_INDICATOR_PTR, in_lengthOrIndicator);
            set(Apd(), in_number, SQL_DESC_DATA_PTR, in_value);
        }

        /// SQLParamData: the token of the parameter asked for, or null with found false.
        void* ParamData(bool& out_found) { return Executor().GetNextNeedDataPtr(out_found); }

        // Texts in order of arrival: "ab" and then "cd" pushed for parameter 1 of set 1 give
        // "1:1=ab" and "1:1=cd".
        std::vector<std::string> Pieces() const
        {
            std::vector<std::string> texts;
            for (SeenValue const& value : m_recording.pieces)
            {
                texts.push_back(value.Text());
            }
            return texts;
        }

        // Covers what Execute read itself, over every execution since the recording was created.
        std::vector<std::string> Inputs() const
        {
            std::vector<std::string> texts;
            for (SeenValue const& value : m_recording.inputs)
            {
                texts.push_back(value.Text());
            }
            return texts;
        }

        Statement* m_statement = nullptr;
        // Declared ahead of the engine and the manager. Members are destroyed in reverse order, so
        // the recording outlives both even if TearDown has not reset them.
        Recording m_recording;
        std::unique_ptr<Kadro::DAZ::IDataEngine> m_engine;
        std::unique_ptr<SQLQueryManager> m_manager;
    };
}

#endif
