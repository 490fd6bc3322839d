/*
 * Runs a statement's parameter sets through the data store's executor and asks the application for
 * the values it gives at execution time. Values collected before the run go into a store; the
 * others are pushed piece by piece once the execution context exists. The common base checks the
 * descriptors, drives that dialogue and turns the outcome into a return code, while two strategies
 * decide when the run starts. The classic one asks for every pushed value and then executes; the
 * streaming one executes first and asks in the order the data store requests.
 */
#include "QueryExecution/Execution/Execution.h"

#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/Execution/ExecutionResults.h"
#include "QueryExecution/Parameters/PushParamSource.h"
#include "Statement/Statement.h"

#include "CInterface/ODBCExports.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZException.h"
#include "DAZ/IConnection.h"
#include "DAZ/IQueryExecutor.h"
#include "DAZ/IResults.h"
#include "DAZ/IStatement.h"
#include "Support/AttributeData.h"
#include "Support/CriticalSection.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"
#include "Tools/KadroTrace.h"

#include <algorithm>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AutoPtr;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            /// Keeps the parameter sets registered as the diagnostics' row mapper for a scope.
            class ScopedParameterSetMapper
            {
            public:
                ScopedParameterSetMapper(DiagManager& io_diagnostics, ParameterSets const& in_sets) :
                    m_diagnostics(io_diagnostics), m_sets(in_sets)
                {
                    m_diagnostics.RegisterParameterSetMapper(m_sets);
                }
                // Runs when the scope is left by an exception too, so a failed call leaves no
                // registration behind. Only references are held, so the diagnostics and the sets
                // must outlive this object.
                ~ScopedParameterSetMapper() { m_diagnostics.UnregisterParameterSetMapper(m_sets); }

                ScopedParameterSetMapper(ScopedParameterSetMapper const&) = delete;
                ScopedParameterSetMapper& operator=(ScopedParameterSetMapper const&) = delete;

            private:
                DiagManager& m_diagnostics;
                ParameterSets const& m_sets;
            };

            /// The execution phase's target: each piece goes to the data store executor.
            class Target : public PushedParamConverter::ConversionTarget
            {
            public:
                Target(DAZ::IQueryExecutor& in_executor, uint64_t in_parameterSet, PushParamSource& in_source) :
                    m_executor(in_executor), m_parameterSet(in_parameterSet), m_source(in_source)
                {
                }

                // The executor gets the source, not the value passed in. A null value stands for
                // the parameter's default, and the flag is set anew at each delivery, so that a
                // default given earlier does not stick to the next value.
                void Process(Support::SqlData* in_value) override
                {
                    m_source.SetInputDefault(nullptr == in_value);
                    m_executor.PushParamData(m_parameterSet, &m_source);
                }

            private:
                DAZ::IQueryExecutor& m_executor;
                // Fixed for the target's life. The callers build a new target for each call, with
                // the set the converter stands on at that moment.
                uint64_t const m_parameterSet;
                PushParamSource& m_source;
            };

            /// The collecting phase's first delivery of a value: a new entry in the store.
            class NewTarget : public PushedParamConverter::ConversionTarget
            {
            public:
                NewTarget(PreConvertedPushedParameterData& io_store, uint16_t in_parameter) :
                    m_store(io_store), m_parameter(in_parameter)
                {
                }

                void Process(Support::SqlData* in_value) override { m_store.AddConvertedValue(m_parameter, in_value); }

            private:
                PreConvertedPushedParameterData& m_store;
                uint16_t const m_parameter;
            };

            /// The collecting phase's later deliveries of the same value: joined to it.
            class AppendTarget : public PushedParamConverter::ConversionTarget
            {
            public:
                AppendTarget(PreConvertedPushedParameterData& io_store, uint16_t in_parameter) :
                    m_store(io_store), m_parameter(in_parameter)
                {
                }

                void Process(Support::SqlData* in_value) override
                {
                    // A null value has no data to join to an entry, so it can only come as the
                    // first delivery, which makes the entry instead.
                    KD_ASSERT(nullptr != in_value);
                    m_store.AppendDataToPreviouslyAddedConvertedValue(m_parameter, *in_value);
                }

            private:
                PreConvertedPushedParameterData& m_store;
                uint16_t const m_parameter;
            };

            /// A value collected before the run may arrive in several deliveries (pieces, or a
            /// piece longer than one chunk): the first one makes the entry, the others join it.
            class CollectingTarget : public PushedParamConverter::ConversionTarget
            {
            public:
                CollectingTarget(PushedParamConverter& in_converter, PreConvertedPushedParameterData& io_store,
                                 uint16_t in_parameter) :
                    m_converter(in_converter),
                    m_new(io_store, in_parameter), m_append(io_store, in_parameter)
                {
                }

                // The converter's count is read at each call, so the converter must raise it only
                // after a delivery has returned. A value that comes in three deliveries sees
                // counts 0, 1 and 2: the first makes the entry, the other two are appended.
                void Process(Support::SqlData* in_value) override
                {
                    if (0 == m_converter.GetDeliveryCount())
                    {
                        m_new.Process(in_value);
                    }
                    else
                    {
                        m_append.Process(in_value);
                    }
                }

            private:
                PushedParamConverter& m_converter;
                NewTarget m_new;
                AppendTarget m_append;
            };

            void LogError(Statement& in_statement, char const* in_className, char const* in_function,
                          char const* in_message)
            {
                // The text goes through a "%s" format here and below, so a percent sign inside it
                // is not taken for a format directive. The trace gets the message even when the
                // statement has no log.
                KD_TRACE(1, "%s", in_message);
                if (nullptr != in_statement.GetLog())
                {
                    in_statement.GetLog()->LogError("Kadro::ODBC", in_className, in_function, "%s", in_message);
                }
            }

            uint32_t ReadConnectionMask(Statement& in_statement, DAZ::DAZConnPropertyKey in_key)
            {
                Support::AttributeData* value =
                    in_statement.GetParentConnection()->GetDAZConnection()->GetProperty(in_key);
                // A property the connection does not have reads as a mask with no bit set.
                return (nullptr == value) ? 0 : value->GetUInt32Value();
            }
        }

        Execution::Execution(Statement& in_statement, DAZ::IQueryExecutor& in_executor) :
            m_statement(in_statement), m_dazExecutor(in_executor), m_converter(in_statement, in_executor),
            m_factory(in_statement, in_executor, m_converter)
        {
            // Nothing has been checked yet, so the full check runs. If it refuses a parameter, the
            // exception leaves the constructor and no execution comes into being.
            CheckDescriptors(false);
        }

        Execution::~Execution() {}

        // Verifies that each parameter has a record in both descriptors and a legal conversion
        // between its C and SQL type, and gives the converter the parameter count. The count comes
        // from the factory, so on a restart the factory has to be restarted first.
        void Execution::CheckDescriptors(bool in_unchanged)
        {
            // Reset before anything can throw, so a refused execution does not leave the count of
            // the run before in the application's view.
            StoreParamsProcessed(m_statement, 0);

            uint16_t const count = m_factory.GetNumParams();
            if (in_unchanged)
            {
                // The descriptors the last checks passed, unchanged: they pass again.
                m_converter.SetNumParams(count);
                return;
            }
            // Cleared ahead of the checks: if one of them throws, no snapshot remains that would
            // let the next restart skip them.
            m_checked.Clear();
            AppDescriptor* apd = m_statement.GetAPD();
            ImplParamDescriptor* ipd = m_statement.GetIPD();
            apd->CheckSequentialRecords(count);
            ipd->CheckSequentialRecords(count);

            Support::TypeConversionInfo* typeInfo =
                m_statement.GetParentConnection()->GetDAZConnection()->GetTypeConversionInfo();
            if (nullptr == typeInfo)
            {
                typeInfo = &Support::TypeConversionInfo::s_instance;
            }
            // A default C type takes its encoding from the connection at each execution.
            bool defaultCType = false;
            // The counter is wider than the 16-bit record number. With 65535 parameters a 16-bit
            // counter would wrap to 0 after the last one and the loop would not end.
            for (uint32_t parameter = 1; parameter <= count; ++parameter)
            {
                uint16_t const number = static_cast<uint16_t>(parameter);
                AppDescriptorRecord* appRecord = apd->GetRecordIfAny(number);
                if (nullptr == appRecord)
                {
                    KDRAISE(ErrorException, Support::DIAG_WRONG_COUNT_FIELD, Support::ODBC_ERROR,
                            kadro_wstring("DescRecNotSeq"));
                }
                ImplParamDescriptorRecord* implRecord = ipd->GetRecordIfAny(number);
                if (nullptr == implRecord)
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("DescRecNotFound"));
                }
                Support::SqlTypeMetadata const& sqlMetadata = *implRecord->GetMetadata();
                // Stands before the C type is read and before the shortcut for known conversions,
                // so it runs for each parameter whenever the descriptors are checked in full.
                appRecord->OverrideEncodingIfNeeded(sqlMetadata);

                int16_t const sqlType = sqlMetadata.GetSqlType();
                int16_t const cType = appRecord->GetCType();
                defaultCType = defaultCType || (SQL_C_DEFAULT == cType);
                DAZ::DAZParameterType const ioType = implRecord->GetParameterType();
                // The remembered result of an earlier check, if there is a slot for this
                // parameter. Without a slot the conversion is simply looked up each time.
                LegalConversion* const known =
                    (parameter <= m_legalConversions.size()) ? &m_legalConversions[parameter - 1] : nullptr;
                // The direction is part of the comparison because it decides which conversion is
                // asked for: a pair that is legal as input says nothing about the same pair as
                // output.
                if ((nullptr != known) && known->known && (sqlType == known->sqlType) && (cType == known->cType) &&
                    (ioType == known->ioType))
                {
                    continue;
                }
                bool convertible = true;
                // Output values travel from SQL to C, input values from C to SQL; an input/output
                // parameter is judged by its input side. Other parameter types pass without a
                // check.
                switch (ioType)
                {
                case SQL_PARAM_OUTPUT:
                    convertible = typeInfo->CanConvertSqlToC(sqlType, cType);
                    break;
                case SQL_PARAM_INPUT:
                case SQL_PARAM_INPUT_OUTPUT:
                    convertible = typeInfo->CanConvertCToSql(cType, sqlType);
                    break;
                default:
                    break;
                }
                if (!convertible)
                {
                    KDRAISE(ErrorException, Support::DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, Support::ODBC_ERROR,
                            kadro_wstring("DataConvNotSupported"), 0, number);
                }
                // Only legal conversions get here, as a refused one has thrown above. A refusal is
                // therefore looked up again next time.
                if (nullptr != known)
                {
                    *known = LegalConversion{true, sqlType, cType, ioType};
                }
            }
            m_converter.SetNumParams(count);
            // With a default C type in play no snapshot is kept, so the next restart goes through
            // the whole loop again, including the encoding override.
            if (!defaultCType)
            {
                m_checked.Take(*apd, *ipd);
            }
        }

        // Prepares the same object for another run. The remembered conversions and the results
        // object are kept, so a changed descriptor costs a new lookup only for parameters whose
        // types or direction differ.
        void Execution::Restart()
        {
            KD_ASSERT(CanRestart());
            m_finished = false;
            m_askedForData = false;
            RestartStrategy();
            // Compared before the check below, which clears the snapshot when it runs in full.
            // Both the factory and the check get the same answer.
            bool const unchanged = m_checked.Matches(*m_statement.GetAPD(), *m_statement.GetIPD());
            m_factory.Restart(unchanged);
            CheckDescriptors(unchanged);
        }

        bool Execution::IsODBC2() const
        {
            return 2 == m_statement.GetDiagManager().GetODBCVersion();
        }

        // A null result means that the application must first supply values collected before the
        // run. That is noted as having asked for data.
        ExecutionContext* Execution::TryGetExecutionContext()
        {
            ExecutionContext* context = m_factory.GetExecutionContext(m_converter.GetParamValueConverter());
            if (nullptr == context)
            {
                m_askedForData = true;
            }
            return context;
        }

        ExecutionContext& Execution::GetExecutionContext()
        {
            // May be called only once the factory has built the context; this method does not
            // build one itself.
            ExecutionContext* result = m_factory.GetContextIfBuilt();
            KD_ASSERT(result);
            return *result;
        }

        // Settles which parameter and row the application is asked for next and points the
        // converter at it. Returns false when nothing is left to ask. The choice itself belongs to
        // the strategy's LocateNextNeedDataParam.
        bool Execution::FindNextNeedDataParam()
        {
            if ((0 == m_factory.GetNumParams()) || (0 == m_factory.GetParameterSets().GetNumParameterSets()))
            {
                return false;
            }
            // A parameter already chosen and still in the ready state is offered again. Asking the
            // strategy once more would move its walk on and lose that parameter's turn.
            if (m_converter.IsActive() && (PushedParamConverter::STATE_READY == m_converter.GetState()))
            {
                m_askedForData = true;
                return true;
            }
            std::optional<PushedParamCoord> coord;
            int const answer = LocateNextNeedDataParam(coord);
            switch (answer)
            {
            case NEED_DATA_PUSH:
            case NEED_DATA_DISCARD:
            {
                KD_ASSERT(coord);
                ParameterSets& sets = m_factory.GetParameterSets();
                PushedParamCoord target = *coord;
                // The strategies name the row as the application counts it, from 1, while the
                // mapping takes it from 0: row 1 goes in as 0. The converter then works with the
                // data store's own set number.
                target.ParameterSet = sets.MapApplicationParameterSetToDAZIParameterSet(coord->ParameterSet - 1);
                m_askedForData = true;
                // The last argument tells the converter to drop the value: the application has to
                // give it, but the data store did not ask for it.
                m_converter.OnNewPushedParam(target, sets, NEED_DATA_DISCARD == answer);
                return true;
            }
            case NEED_DATA_NONE:
                return false;
            default:
                KD_ABORT("Invalid enum %d", answer);
            }
        }

        // Completes the value the application has just finished and returns the address that
        // identifies the next one. The address can be null for a parameter that was found, so
        // callers must go by out_found and not by the pointer.
        void* Execution::GetNextNeedDataPtr(bool& out_found)
        {
            out_found = false;
            if (nullptr == m_factory.GetContextIfBuilt())
            {
                bool collecting = true;
                // On the first call nothing has been received, so the current parameter is offered
                // as it stands. Later calls first complete the value in the store and then move
                // on.
                if (m_converter.HasReceivedData())
                {
                    CollectingTarget target(m_converter, *m_factory.GetPreConvertedData(),
                                            m_factory.GetCachingParameter());
                    m_converter.CompleteValue(target);
                    collecting = m_factory.MoveToNextPushedParamToCache(true, m_converter.GetParamValueConverter());
                }
                // When the move finds nothing more to collect, control falls through to the search
                // below, which looks for values to push during the run.
                if (collecting)
                {
                    out_found = true;
                    StoreParamsProcessed(m_statement, m_factory.GetCachingRow());
                    return ApplicationAddress(m_factory.GetCachingParameter(), m_factory.GetCachingRow());
                }
            }
            else if (m_converter.HasReceivedData())
            {
                // The value has to be completed before the search, since finding the next
                // parameter points the converter at a new target.
                Target target(m_dazExecutor, m_converter.GetParameterSet(), *m_converter.GetPushSource());
                m_converter.CompleteValue(target);
            }

            if (!FindNextNeedDataParam())
            {
                return nullptr;
            }
            out_found = true;
            StoreParamsProcessed(m_statement, m_converter.GetParameterSet());
            // The processed count above uses the data store's set number, but the application
            // finds its buffer by its own row, so the number is mapped back. A result that is not
            // positive becomes row 0, which yields the bound pointer without any offset.
            int64_t const row = m_factory.GetParameterSets().MapDAZIParameterSetToApplicationParameterSet(
                static_cast<int64_t>(m_converter.GetParameterSet()));
            return ApplicationAddress(m_converter.GetParameterNumber(), (row > 0) ? static_cast<uint64_t>(row) : 0);
        }

        void* Execution::ApplicationAddress(uint16_t in_parameter, uint64_t in_row)
        {
            // The address the driver reads the row's value at: the bound pointer, the bind offset
            // and the row's place (its row-wise size or the element's), as the application finds
            // its own buffer by it.
            AppDescriptor* const apd = m_statement.GetAPD();
            void* data = nullptr;
            apd->GetNonStringField(in_parameter, SQL_DESC_DATA_PTR, &data);
            AppDescriptorRecord* const record = apd->GetRecordIfAny(in_parameter);
            // Without a bound address, a record or a row there is nothing to add an offset to, so
            // the pointer goes back as it was bound, possibly null.
            if ((nullptr == data) || (nullptr == record) || (0 == in_row))
            {
                return data;
            }
            // Leaves the computed offset in the record's C data, where the next line reads it. It
            // counts bytes, hence the cast to unsigned char.
            record->SetOffset(apd->GetHeader().GetBindType(), apd->GetBindOffsetValue(), in_row);
            return static_cast<unsigned char*>(data) + record->GetCData()->GetOffset();
        }

        void Execution::PutData(void* in_data, int64_t in_lengthOrIndicator)
        {
            // Both descriptors stay locked until the method returns or throws. The order is APD,
            // then IPD; other code that takes both locks must follow it, or two threads could wait
            // for each other forever.
            Support::CriticalSectionGuard apdLock(m_statement.GetAPD()->GetLock());
            Support::CriticalSectionGuard ipdLock(m_statement.GetIPD()->GetLock());
            if (nullptr != m_factory.GetContextIfBuilt())
            {
                // The run's context exists but no parameter has been chosen, so the piece belongs
                // to no value and is refused.
                if (!m_converter.IsActive())
                {
                    KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
                }
                Target target(m_dazExecutor, m_converter.GetParameterSet(), *m_converter.GetPushSource());
                m_converter.PutData(in_data, in_lengthOrIndicator, target);
                return;
            }
            PreConvertedPushedParameterData* store = m_factory.GetPreConvertedData();
            // With neither a context nor a store, no value is being collected either.
            if (nullptr == store)
            {
                KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
            }
            // Before the run a piece goes into the store, under the parameter the factory is
            // collecting at the moment.
            CollectingTarget target(m_converter, *store, m_factory.GetCachingParameter());
            m_converter.PutData(in_data, in_lengthOrIndicator, target);
        }

        void Execution::CallExecute(ExecutionContext& io_context)
        {
            DiagManager& diagnostics = m_statement.GetDiagManager();
            try
            {
                m_dazExecutor.Execute(&diagnostics, &io_context.GetInputs(), &io_context.GetOutputs(),
                                      &io_context.GetStatusSet());
            }
            catch (DAZ::BadDefaultParamException const& e)
            {
                // A default value the data store cannot apply gets its own diagnostic state, with
                // the row and column it reported. Other exceptions pass through unchanged.
                KDRAISE(ErrorException, Support::DIAG_INVALID_DFLT_PARAM, e.GetDiagnostic(), e.GetRowNumber(),
                        e.GetColumnNumber());
            }
        }

        // Logs a failed run and publishes how many sets were processed. Must be called from inside
        // a catch handler, because it reads the exception in flight. The context may be null when
        // the failure came before it was built.
        void Execution::OnExecuteFailure(ExecutionContext* in_context, char const* in_className,
                                         char const* in_function)
        {
            try
            {
                // What the server quotes back of the statement or of a value never shows.
                std::string text = ErrorException::GetCurrentExceptionLogText();
                // The first line says what failed; a server's further lines (DETAIL) may hold row values.
                std::string::size_type const lineEnd = text.find('\n');
                if (std::string::npos != lineEnd)
                {
                    // For "ERROR: duplicate key\nDETAIL: Key (id)=(7)" only "ERROR: duplicate key"
                    // goes to the trace and the log.
                    text.erase(lineEnd);
                }
                KD_TRACE(1, "%s", text.c_str());
                if (nullptr != m_statement.GetLog())
                {
                    m_statement.GetLog()->LogError("Kadro::ODBC", in_className, in_function, "%s", text.c_str());
                }
                if (nullptr != in_context)
                {
                    StoreParamsProcessed(m_statement, in_context->GetStatusSet().GetParamsProcessed());
                }
            }
            catch (...)
            {
                // The original failure is what the caller reports.
            }
        }

        // Decides from the parameter sets' statuses whether the run counts as executed. Despite
        // its name it returns true when it does, with the return code in out_code, and false when
        // the caller must report an error.
        bool Execution::CheckExecutionFailed(ExecutionContext& io_context, int16_t& out_code)
        {
            ParameterSetStatusSet& statuses = io_context.GetStatusSet();
            StoreParamsProcessed(m_statement, statuses.GetParamsProcessed());

            // Towards an ODBC 2.x application a single failed set makes the whole run an error,
            // even if others succeeded.
            if (IsODBC2() && statuses.AnyFailed())
            {
                LogError(m_statement, "QueryExecutor", "CheckExecutionFailed",
                         "One or more parameter sets failed in ODBC 2.x mode, considering an error...");
                return false;
            }
            if ((0 == statuses.GetStatusSetCount()) || statuses.AnySucceeded())
            {
                // Some sets done and some refused is partial success: the refused sets' records
                // are the diagnostics the application is pointed at.
                out_code = statuses.AnyFailed() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
                return true;
            }
            // From here on there are status sets and none succeeded. The connection's mask decides
            // whether that may still pass: bit 2 for runs that count as multiple, bit 4 for the
            // others.
            uint32_t const behaviour =
                ReadConnectionMask(m_statement, DAZ::DAZ_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR);
            // Example with five sets but one status: with mask 0 the run does not count as
            // multiple, so bit 4 decides. Mask 1 makes it multiple and an error, and mask 3 makes
            // it multiple and a success. With two or more statuses bit 1 is not needed.
            bool const multiple = ((0 != (behaviour & 1)) || (statuses.GetStatusSetCount() >= 2)) &&
                                  (m_factory.GetParameterSets().GetTotalNumParameterSets() > 1);
            if (multiple)
            {
                if (0 != (behaviour & 2))
                {
                    out_code = SQL_SUCCESS;
                    return true;
                }
                LogError(m_statement, "QueryExecutor", "CheckExecutionFailed",
                         "No parameter sets succeeded for multi-parameter-set execution, considering an error...");
                return false;
            }
            if (0 != (behaviour & 4))
            {
                out_code = SQL_SUCCESS;
                return true;
            }
            LogError(m_statement, "QueryExecutor", "CheckExecutionFailed",
                     "No parameter sets succeeded for non-multi-parameter-set execution, considering an error...");
            return false;
        }

        // Fetches the data store's results, finds the return code and hands the results to the
        // caller. An explicit verdict gives the code directly; without one the statuses of the
        // parameter sets decide.
        int16_t Execution::FinishExecution(ExecutionContext& io_context, DAZ::IResults*& out_results, bool in_byExecute)
        {
            // A new run's results take the place of the last one's, which nobody reads any more.
            if (m_results)
            {
                m_results->Restart();
            }
            else
            {
                m_results.emplace(m_statement);
            }
            // Points into this object, which keeps the ownership. The pointer handed out serves
            // until the next run restarts these results.
            ExecutionResults* const results = &*m_results;
            DAZ::IQueryExecutor::Result verdict = DAZ::IQueryExecutor::RESULT_NONE;
            AutoPtr<DAZ::IQueryExecutor::Results> dataStoreResults = m_dazExecutor.GetResults(verdict);
            OutputParamSetIter& outputs = io_context.GetOutputs();
            ParameterSetStatusSet& statuses = io_context.GetStatusSet();

            int16_t code = SQL_SUCCESS;
            switch (verdict)
            {
            case DAZ::IQueryExecutor::RESULT_SUCCESS:
                code = SQL_SUCCESS;
                results->SetPublishOnExhaustion(true);
                break;
            case DAZ::IQueryExecutor::RESULT_SUCCESS_WITH_INFO:
                code = SQL_SUCCESS_WITH_INFO;
                results->SetPublishOnExhaustion(true);
                break;
            case DAZ::IQueryExecutor::RESULT_NONE:
                if (!CheckExecutionFailed(io_context, code))
                {
                    // A failed run hands out nothing: the data store's results are dropped, the
                    // cached ones restarted, and out_results and the finished flag stay untouched.
                    dataStoreResults.Attach(nullptr);
                    results->Restart();
                    outputs.UpdateAPD(nullptr);
                    return SQL_ERROR;
                }
                break;
            default:
                KD_ABORT("Invalid enum value %ld", static_cast<long>(verdict));
            }

            Support::IWarningListener* listener = m_statement.GetDAZStatement().GetWarningListener();
            if (nullptr == listener)
            {
                // Warnings met while caching reach the application through the statement's
                // diagnostics when the data store's statement has no listener of its own.
                listener = &m_statement.GetDiagManager();
            }
            bool current = false;
            try
            {
                current = results->CacheRowcountResults(std::move(dataStoreResults), *listener, statuses, outputs,
                                                        in_byExecute);
            }
            catch (...)
            {
                // Results cached before the failure are discarded, so that a half-filled list is
                // not taken for the outcome of this run.
                results->Restart();
                outputs.UpdateAPD(nullptr);
                throw;
            }
            if (!current)
            {
                results->PublishProcessedCount(statuses.GetParamsProcessed());
                // No result is current, so the run ends with no data, except in two cases that
                // keep the code found above: some set failed, or an ODBC 2.x application has
                // cached results to go through.
                if (!statuses.AnyFailed() && (!IsODBC2() || !results->HasCachedResults()))
                {
                    code = SQL_NO_DATA;
                }
            }
            outputs.UpdateAPD(nullptr);
            out_results = results;
            // Reached only when the results have been handed out; an error return or an exception
            // leaves the execution unfinished.
            m_finished = true;
            return code;
        }

        ClassicExecution::ClassicExecution(Statement& in_statement, DAZ::IQueryExecutor& in_executor) :
            Execution(in_statement, in_executor), m_parameter(1)
        {
        }

        ClassicExecution::~ClassicExecution() {}

        void ClassicExecution::RestartStrategy()
        {
            // The next search starts again at the first parameter with a fresh walk. A walk left
            // over from the last run would resume at that run's row.
            m_walk.reset();
            m_parameter = 1;
        }

        void ClassicExecution::CancelExecute()
        {
            // Sent whether or not a run is under way, and an exception from the data store reaches
            // the caller. The streaming strategy handles both differently.
            m_dazExecutor.CancelExecute();
        }

        int16_t ClassicExecution::DoExecute(ExecutionContext& io_context, DAZ::IResults*& out_results)
        {
            // Nothing has been executed at this point: as long as a value is missing, the
            // application is asked for it. Once none is left, or none was needed, the run starts
            // at once.
            if (FindNextNeedDataParam())
            {
                return SQL_NEED_DATA;
            }
            return DoCompleteExecution(io_context, out_results, true);
        }

        int16_t ClassicExecution::DoCompleteExecution(ExecutionContext& io_context, DAZ::IResults*& out_results,
                                                      bool in_byExecute)
        {
            try
            {
                {
                    // The inner block limits the registration to the two data store calls; it ends
                    // before the results are processed.
                    ScopedParameterSetMapper mapper(m_statement.GetDiagManager(), m_factory.GetParameterSets());
                    // All pushed values are in by now, so the pushing is closed before the run
                    // starts. The streaming strategy does these two in the opposite order.
                    m_dazExecutor.FinalizePushedParamData();
                    CallExecute(io_context);
                }
                return FinishExecution(io_context, out_results, in_byExecute);
            }
            catch (...)
            {
                OnExecuteFailure(&io_context, "ClassicQueryExecutor", "DoCompleteExecution");
                throw;
            }
        }

        // Goes parameter by parameter, and through all rows of one before the next. With two
        // pushed parameters and two rows the application is asked for parameter 1 in rows 1 and 2,
        // then for parameter 2 in rows 1 and 2. The position is kept between calls in m_walk and
        // m_parameter.
        int ClassicExecution::LocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord)
        {
            // A parameter with an entry in the store was collected before the run: with every one
            // there, none is left to push.
            PreConvertedPushedParameterData const* store = m_factory.GetPreConvertedData();
            if ((nullptr != store) && store->HasEveryEntry())
            {
                return NEED_DATA_NONE;
            }
            ParameterSets& sets = m_factory.GetParameterSets();
            uint32_t const count = m_factory.GetNumParams();
            // The walk still stands on the row answered last time, so it must step off it first or
            // the same row would be found again. When it has no further row, the next parameter's
            // turn comes.
            if (m_walk && !m_walk->Advance())
            {
                m_walk.reset();
                ++m_parameter;
            }
            AppDescriptor& apd = *m_statement.GetAPD();
            ImplParamDescriptor& ipd = *m_statement.GetIPD();
            for (; m_parameter <= count; ++m_parameter)
            {
                uint16_t const number = static_cast<uint16_t>(m_parameter);
                AppDescriptorRecord* appRecord = apd.GetRecordIfAny(number);
                ImplParamDescriptorRecord* implRecord = ipd.GetRecordIfAny(number);
                if ((nullptr == appRecord) || (nullptr == implRecord) ||
                    m_statement.ShouldKDNHandlePushedParamsFor(*implRecord->GetMetadata(), *appRecord))
                {
                    // Collected before the run.
                    m_walk.reset();
                    continue;
                }
                if (!m_walk)
                {
                    m_walk.emplace(sets);
                }
                // The search starts at the walk's current row. On success the walk is kept, so
                // that the next call can go on from there.
                if (m_walk->FindNextDataAtExecParam(apd, number))
                {
                    PushedParamCoord coord;
                    coord.ParameterSet = m_walk->GetRow();
                    coord.ParameterNumber = number;
                    out_coord = coord;
                    return NEED_DATA_PUSH;
                }
                // This parameter has no such row left; the next one needs a walk that begins at
                // the first row.
                m_walk.reset();
            }
            return NEED_DATA_NONE;
        }

        StreamingExecution::StreamingExecution(Statement& in_statement, DAZ::IQueryExecutor& in_executor) :
            Execution(in_statement, in_executor), m_begun(false)
        {
        }

        StreamingExecution::~StreamingExecution()
        {
            // An execution destroyed between two pieces of data would otherwise leave the data
            // store waiting for values that will not come.
            StopExecution();
        }

        void StreamingExecution::CancelExecute()
        {
            StopExecution();
        }

        // Cancels a run that has begun and does nothing otherwise, so it can be called repeatedly.
        // A failure of the data store's cancel is logged and not passed on, which matters because
        // the destructor calls this too.
        void StreamingExecution::StopExecution()
        {
            if (!m_begun)
            {
                return;
            }
            try
            {
                m_dazExecutor.CancelExecute();
            }
            catch (...)
            {
                // A cancel the data store could not send (a lost connection) leaves nothing to stop;
                // it is no reason to end the application's process.
                std::string text = ErrorException::GetCurrentExceptionLogText();
                // Without a line break find returns npos, and erase would throw for a position
                // past the end. The minimum turns that into the text's length: 20 characters
                // without a break give erase(20), which removes nothing.
                text.erase(std::min(text.size(), text.find('\n')));
                KD_TRACE(1, "The data store's cancel failed: %s", text.c_str());
                if (nullptr != m_statement.GetLog())
                {
                    m_statement.GetLog()->LogError("Kadro::ODBC", "StreamingQueryExecutor", "CancelExecute",
                                                   "The data store's cancel failed: %s", text.c_str());
                }
            }
            // Cleared even if the cancel failed, so a later call or the destructor does not send
            // it again.
            m_begun = false;
        }

        // Places one walk per parameter on its first row with data given at execution time and
        // then starts the run. The walks have to be ready beforehand, as the data store may ask
        // for any of these parameters once it is running.
        void StreamingExecution::BeginExecution(ExecutionContext& io_context)
        {
            try
            {
                ParameterSets& sets = m_factory.GetParameterSets();
                ScopedParameterSetMapper mapper(m_statement.GetDiagManager(), sets);
                if (0 < sets.GetNumParameterSets())
                {
                    uint16_t const count = m_factory.GetNumParams();
                    m_collectedBeforeRun.assign(count, 0);
                    // Cleared before resizing, because resize alone would keep the walks an
                    // earlier run left in the first elements.
                    m_walks.clear();
                    m_walks.resize(count);
                    AppDescriptor& apd = *m_statement.GetAPD();
                    ImplParamDescriptor& ipd = *m_statement.GetIPD();
                    for (uint32_t parameter = 1; parameter <= count; ++parameter)
                    {
                        uint16_t const number = static_cast<uint16_t>(parameter);
                        AppDescriptorRecord* appRecord = apd.GetRecordIfAny(number);
                        ImplParamDescriptorRecord* implRecord = ipd.GetRecordIfAny(number);
                        if ((nullptr == appRecord) || (nullptr == implRecord) ||
                            m_statement.ShouldKDNHandlePushedParamsFor(*implRecord->GetMetadata(), *appRecord))
                        {
                            // Marks a parameter the data store must not request during the run; a
                            // request for it is refused later.
                            m_collectedBeforeRun[parameter - 1] = 1;
                            continue;
                        }
                        std::optional<DataAtExecWalk>& walk = m_walks[parameter - 1];
                        walk.emplace(sets);
                        if (!walk->FindNextDataAtExecParam(apd, number))
                        {
                            // An empty walk means that the parameter has no row left to ask for.
                            walk.reset();
                        }
                    }
                }
                CallExecute(io_context);
                // Set only after the executor has returned: a run that failed to start leaves
                // nothing to cancel.
                m_begun = true;
            }
            catch (...)
            {
                OnExecuteFailure(&io_context, "StreamingQueryExecutor", "Execute");
                throw;
            }
        }

        // Starts the run before the first value is requested, so SQL_NEED_DATA here means that the
        // data store is already executing and waiting for it.
        int16_t StreamingExecution::DoExecute(ExecutionContext& io_context, DAZ::IResults*& out_results)
        {
            if (!m_begun)
            {
                BeginExecution(io_context);
            }
            if (FindNextNeedDataParam())
            {
                return SQL_NEED_DATA;
            }
            return DoCompleteExecution(io_context, out_results, true);
        }

        int16_t StreamingExecution::DoCompleteExecution(ExecutionContext& io_context, DAZ::IResults*& out_results,
                                                        bool in_byExecute)
        {
            m_dazExecutor.FinalizePushedParamData();
            // The run has ended, so the destructor must not cancel it. If finalizing throws, the
            // flag stays set and the run can still be cancelled.
            m_begun = false;
            return FinishExecution(io_context, out_results, in_byExecute);
        }

        int StreamingExecution::LocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord)
        {
            try
            {
                // When values had to be collected first, the run has not started by the time the
                // search comes here, so it is started now with the finished context.
                if (!m_begun)
                {
                    BeginExecution(GetExecutionContext());
                }
                return DoLocateNextNeedDataParam(out_coord);
            }
            catch (...)
            {
                ExecutionContext* context = m_factory.GetContextIfBuilt();
                OnExecuteFailure(context, "StreamingQueryExecutor", "LocateNextNeedDataParam");
                try
                {
                    // The data store is stopped, since the dialogue cannot continue after an
                    // error. Anything thrown on the way is swallowed, so that the rethrow below
                    // reports the original failure.
                    StopExecution();
                }
                catch (...)
                {
                }
                throw;
            }
        }

        // Answers the data store's request for a parameter and row. Suppose it asks for row 3
        // while the parameter's walk stands on row 1 and rows 1 to 3 are all given at execution
        // time: three calls then return row 1 to discard, row 2 to discard and row 3 to push. The
        // wanted position is remembered in m_skipPosition in between.
        int StreamingExecution::DoLocateNextNeedDataParam(std::optional<PushedParamCoord>& out_coord)
        {
            AppDescriptor& apd = *m_statement.GetAPD();
            ParameterSets& sets = m_factory.GetParameterSets();

            int answer = NEED_DATA_PUSH;
            uint16_t parameter = 0;
            if (m_skipPosition)
            {
                // An earlier request is still being worked towards. The data store is not asked
                // again until its row is reached.
                parameter = m_skipPosition->ParameterNumber;
            }
            else
            {
                uint64_t requestedSet = 0;
                uint16_t requestedParameter = 0;
                bool requested = false;
                {
                    ScopedParameterSetMapper mapper(m_statement.GetDiagManager(), sets);
                    requested = m_dazExecutor.GetNextPushedParamRequested(requestedSet, requestedParameter);
                }
                if (!requested)
                {
                    return NEED_DATA_NONE;
                }
                // Set numbers count from 1, so 0 is as invalid as a number beyond the last set.
                if ((0 == requestedSet) || (requestedSet > sets.GetNumParameterSets()))
                {
                    LogError(m_statement, "StreamingQueryExecutor", "LocateNextNeedDataParam",
                             ("An invalid parameter set number (" + std::to_string(requestedSet) +
                              ") was returned from IQueryExecutor::GetNextPushedParamRequested.")
                                 .c_str());
                    KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
                }
                // The size test comes before the lookup, so the flag is read only for a valid
                // index. Both vectors were given the same length when the run began.
                if ((0 == requestedParameter) || (requestedParameter > m_walks.size()) ||
                    (0 != m_collectedBeforeRun[requestedParameter - 1]))
                {
                    LogError(m_statement, "StreamingQueryExecutor", "LocateNextNeedDataParam",
                             ("An invalid parameter number (" + std::to_string(requestedParameter) +
                              ") was returned from IQueryExecutor::GetNextPushedParamRequested.")
                                 .c_str());
                    KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
                }
                // The walks count in application rows, so the data store's set number has to be
                // translated before the two can be compared.
                uint64_t const requestedRow = sets.MapDAZIParameterSetToApplicationParameterSetStrict(requestedSet);
                std::optional<DataAtExecWalk>& walk = m_walks[requestedParameter - 1];
                // A walk only moves forward. Once it is used up or stands past the requested row,
                // that value can no longer be supplied, so a request for row 2 after row 5 was
                // reached is refused.
                if (!walk || (walk->GetRow() > requestedRow))
                {
                    LogError(
                        m_statement, "StreamingQueryExecutor", "LocateNextNeedDataParam",
                        ("DAZI requested a param set out of order for parameter " + std::to_string(requestedParameter))
                            .c_str());
                    KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
                }
                parameter = requestedParameter;
                if (walk->GetRow() < requestedRow)
                {
                    // The application is still behind: the rows before are asked and dropped.
                    PushedParamCoord skip;
                    skip.ParameterSet = requestedRow;
                    skip.ParameterNumber = requestedParameter;
                    m_skipPosition = skip;
                }
            }

            std::optional<DataAtExecWalk>& walk = m_walks[parameter - 1];
            // Discarding may have used up the walk or carried it beyond the wanted row. The skip
            // position is dropped before the error, so a later call asks the data store again.
            if (!walk || (m_skipPosition && (walk->GetRow() > m_skipPosition->ParameterSet)))
            {
                // The row the data store asked for is not one given at execution time.
                m_skipPosition.reset();
                KDRAISE(ODBCInternalException, kadro_wstring("NoDataAtExecParameter"));
            }
            // The position is copied before the walk moves on below, because the caller needs the
            // current row and not the following one.
            PushedParamCoord coord;
            coord.ParameterSet = walk->GetRow();
            coord.ParameterNumber = parameter;
            if (m_skipPosition)
            {
                if (coord.ParameterSet != m_skipPosition->ParameterSet)
                {
                    // The application is asked for this row only to get past it; the skip position
                    // stays for the next call.
                    answer = NEED_DATA_DISCARD;
                }
                else
                {
                    m_skipPosition.reset();
                }
            }
            // The walk moves on to the parameter's next data-at-execution row.
            if (!walk->Advance() || !walk->FindNextDataAtExecParam(apd, parameter))
            {
                // Marks the parameter as used up, so a further request for it fails the check
                // above.
                walk.reset();
            }
            out_coord = coord;
            return answer;
        }
    }
}
