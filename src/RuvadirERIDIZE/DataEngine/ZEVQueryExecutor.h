#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYEXECUTOR_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVQUERYEXECUTOR_H

#include "Core/ZEVStatement.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DAZ/IQueryExecutor.h"
#include "DataEngine/ZEVParameterBinding.h"
#include "DataEngine/ZEVParameterSources.h"
#include "DataEngine/ZEVParameterValue.h"
#include "DataEngine/ZEVQueryParser.h"
#include "DataEngine/ZEVResultSet.h"
#include "DataEngine/ZEVStatementSplitter.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ILogger;
        class IWarningListener;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVClient;
        class ZEVExecutionSettings;
        class ZEVStatement;

        /// The parameter modes of a procedure's signature (the ODBC numbering).
        enum ZEVParameterMode : int32_t
        {
            ZEV_PARAM_INPUT = 1,
            ZEV_PARAM_INPUT_OUTPUT = 2,
            ZEV_PARAM_OUTPUT = 4
        };

        /// The name of an executor's statement on the server: given, or "PGODBCStmt-" and a number,
        /// written out only when something is prepared under it (a direct text never is).
        class ZEVStatementName
        {
        public:
            ZEVStatementName(std::string in_name) : m_name(std::move(in_name)) {}

            static ZEVStatementName Numbered(uint64_t in_number)
            {
                ZEVStatementName name{std::string()};
                name.m_number = in_number;
                return name;
            }

            std::string const& Get() const
            {
                if (m_name.empty())
                {
                    m_name = "PGODBCStmt-" + std::to_string(m_number);
                }
                return m_name;
            }

        private:
            mutable std::string m_name;
            uint64_t m_number = 0;
        };

        /// One prepared statement text of one statement, as the data store's query executor: runs
        /// it once per parameter set on the road it needs (prepared on the server, direct, through
        /// a server cursor, or as multi-row inserts) and collects the server's answers as result
        /// sets. Parameter values always travel bound (Bind messages), never pasted into the
        /// statement text, and are never traced or logged.
        class ZEVQueryExecutor : public DAZ::IQueryExecutor
        {
        public:
            /// in_statementText: the application's text; in_serverText: it after escape
            /// replacement with numbered markers, in UTF-8. in_statement may be null (no row limit,
            /// no notices as the statement's warnings; otherwise the notices of its commands are its
            /// warnings while it owns the session). Analyses a procedure call and, unless
            /// in_directExecute, asks the server for the statement's description.
            ZEVQueryExecutor(Support::kadro_wstring const& in_statementText, std::string in_serverText,
                             bool in_directExecute, ZEVClient* in_client, ZEVStatement* in_statement,
                             uint16_t in_numMarkers, bool in_returnValueForm, bool in_backslashEscapes,
                             Support::ILogger* in_logger, ZEVStatementName in_statementName,
                             int32_t in_executionNumber);
            ~ZEVQueryExecutor() override;

            ZEVQueryExecutor(ZEVQueryExecutor const&) = delete;
            ZEVQueryExecutor& operator=(ZEVQueryExecutor const&) = delete;

            // ---- the data store's query executor ----

            void CancelExecute() override;
            void ClearCancel() override;

            /// The columns of the server's description, the same before and after executions; the
            /// text described first when that was deferred.
            DAZ::IColumns* GetPrepareMetadata() override;
            /// A query with markers that has no description yet (DefersDescription): it is
            /// described when asked, before or after its executions.
            bool IsDescriptionDeferred() override { return m_deferredPrepare && (nullptr == m_description); }

            /// Describes the parameters from the server's description of the prepared text (for a
            /// procedure call, from its signature); nothing after a direct preparation.
            void PopulateParameters(DAZ::IParameterManager* in_manager) override;

            /// A default value raises "DefaultParamNotAllowed"; other pieces are kept until the
            /// next execution reads them.
            void PushParamData(uint64_t in_parameterSet, DAZ::IParameterSource* in_source) override;
            void FinalizePushedParamData() override;

            /// False for a parameter whose type the server gave (described, or a procedure's
            /// signature): the server judges what fits it, and refuses with 22001 what does not fit
            /// its column. The application's column size is no column's (SQLDescribeParam gives
            /// MaxLongVarchar for text, which holds far more).
            bool LimitsByColumnSize(uint16_t in_parameter) override;

            /// Reads every input set through its parameter sources, runs them, gives each set the
            /// status the server's answer gave it (failures of single sets also go to the listener
            /// as errors of their row) and writes output values into the output sources. The query
            /// time-out counts from the start of the call (ContinuesCall), else from now.
            void Execute(Support::IWarningListener* in_listener, DAZ::IParameterSetIter* in_inputs,
                         DAZ::IParameterSetIter* in_outputs, DAZ::IParameterSetStatusSet* in_statuses) override;

            ZEVResults* GetResults() override { return &m_results; }
            uint16_t GetNumParams() override { return m_numParams; }

            // ---- the driver's own side ----

            /// The next execution belongs to the call that began at in_start (a direct execution
            /// runs in the call that prepared it), unless data pushed at execution shows that it
            /// runs in a later call: its query time-out counts from there.
            void ContinuesCall(std::chrono::steady_clock::time_point in_start)
            {
                m_callStart = in_start;
                m_callContinues = true;
            }

            /// Runs the statement for each set; out_statuses gets one status per set, taken from
            /// the server's answer to it. When some sets failed and others ran, the failures are in
            /// GetParameterSetErrors; when none ran, the first failure is raised.
            void Execute(std::vector<ZEVParameterSet> const& in_sets,
                         std::vector<DAZ::DAZParamSetStatus>& out_statuses);

            uint16_t GetNumOutputParams() const { return m_numOutputParams; }

            /// How each execution of one set sends the text.
            enum Road
            {
                /// Parsed again with each execution: a direct text, a batch, a text whose untyped
                /// values go named as text, a procedure call that returns rows.
                ROAD_DIRECT,
                /// Kept prepared under the executor's name, parsed first with the types the server
                /// inferred, then as ROAD_KEPT_ROWS: a prepared text that returns no rows.
                ROAD_KEPT,
                /// Kept prepared while its parameters take the values (RunPrepared): a prepared
                /// text that returns rows, unless a server cursor declares it.
                ROAD_KEPT_ROWS
            };

            std::string const& GetServerText() const { return m_serverText; }
            Road GetRoad() const { return m_road; }
            /// The parameter types the server described for a prepared statement.
            std::vector<Oid> const& GetDescribedParamTypes() const { return m_describedTypes; }
            std::vector<uint32_t> const& GetParamTypes() const { return m_paramTypes; }
            std::vector<ZEVParameterMode> const& GetParamModes() const { return m_paramModes; }
            std::vector<uint16_t> const& GetMarkerMap() const { return m_markerMap; }
            std::vector<std::string> const& GetArgumentTexts() const { return m_argumentTexts; }

            /// Per parameter set (from 0) that failed: its error.
            std::vector<std::pair<uint64_t, Support::ErrorException>> const& GetParameterSetErrors() const
            {
                return m_setErrors;
            }

            /// The procedure called by the text (its first word CALL): the name parts as written
            /// (quoted parts with their quotes) and as the server stores them; the text after the
            /// bracket that opens the arguments. False when the text calls nothing.
            struct CallName
            {
                std::vector<std::string> m_written;
                std::vector<std::string> m_stored;
            };
            static bool ParseProcedureCall(std::string const& in_query, CallName& out_name, std::string& out_rest);

            /// Strips white space and comments from the front of the text.
            static std::string RemoveLeadingComments(std::string const& in_text);

        private:
            /// The server's type of parameter in_index (from 0), 0 when it gave none.
            Oid ServerParameterType(std::size_t in_index) const;
            /// Parses and describes the text under the statement's name; with in_keep the statement
            /// stays prepared for the executions, else it is closed. While an execution's statement
            /// stands under the name, the text is described unnamed, and that statement stays.
            void Describe(std::string const& in_text, bool in_keep);
            void DescribeBatch();
            /// A query with markers (SELECT or VALUES first) waits for its first execution.
            bool DefersDescription() const;
            /// A change with markers (INSERT, UPDATE or DELETE first) is described in its first
            /// execution's flight (RunFirstFlight), unless rows may come through a server cursor.
            bool DescribesInFlight() const;
            /// The description the session holds as its current result, taken for the executor's
            /// (m_description, its columns and parameter types; in_named: the types ParseNamingUntyped
            /// gave). True when the text returns rows.
            bool TakeDescription(std::vector<Oid> const& in_named);
            /// The context's types from the described ones, each unlisted type as it is described.
            void KeepContext();
            /// The unlisted types of a description taken in a flight, looked up (a command of its own)
            /// once the flight's answer is read, and the context with them.
            void ResolvePending();
            /// Refuses (HY010) while the statement's own result is still streaming.
            void RefuseWhileOwnResultStreams() const;
            /// The first execution of a text described in its flight: the text described first as the
            /// server reads it, then parsed with the values' types and run, in one flight when no
            /// transaction is open or the flight's own BEGIN opens it; described first otherwise.
            ZEVResultSet* RunFirstFlight(ZEVParameterSet const& in_set, ZEVExecutionSettings& io_settings);
            /// After a send the server refused before anything of it ran (in_before: the transaction
            /// status it met): true when it may go again as if fresh, outside a transaction or in the
            /// one its own BEGIN opened, rolled back now (io_undone set: the caller owes the BEGIN again).
            bool TakeBackRefusal(TransactionStatusType in_before, bool& io_undone);
            /// Describes a text whose description was deferred, on the session; nothing otherwise.
            void DescribeDeferred();
            /// Describe(m_serverText, true) of a change described in its flight; in the transaction an
            /// earlier description of it aborted, answered with that description's error.
            void DescribeText();
            /// After a failed description: the session goes back (with in_dropUnread what the server
            /// still sends for it read away first), nothing of it stays prepared (an execution's
            /// statement stays when in_keepExecuted).
            void AbandonDescription(bool in_dropUnread, bool in_keepExecuted = false);
            uint64_t StatementHandle() const;
            /// The procedure's output values from the first row of the current result (in_outputs
            /// moved past the run already; m_numOutputParams not 0).
            void WriteOutputs(DAZ::IParameterSetIter* in_outputs);
            void AnalyseProcedureCall();
            bool LookUp(std::string const& in_sql, ZEVParameterSet const& in_values,
                        std::vector<std::vector<std::string>>& out_rows, Support::kadro_wstring& out_error);
            void ResolveUnlistedTypes();
            Oid DescribedAs(Oid in_type) const;
            /// Refuses outputs or warns when the procedure call's look-up failed (m_procedureLookup).
            void CheckProcedureLookup(Support::IWarningListener* in_listener, DAZ::IParameterSetIter* in_outputs);
            bool ParseParamValues(std::string const& in_rest);
            void SplitParamTypes(std::string const& in_modes, char in_separator);
            void SplitParamDataTypes(std::string const& in_types, char in_separator, bool in_stripBraces);
            void BuildProcedureCallQuery(CallName const& in_name);
            [[noreturn]] void FailPrepare(char const* in_message);

            bool ExecuteWithMultipleParamSetInsert(std::vector<ZEVParameterSet> const& in_sets,
                                                   std::vector<DAZ::DAZParamSetStatus>& out_statuses);
            /// The server text that inserts in_rows rows of the statement's VALUES row, made once
            /// per number of rows.
            struct InsertText
            {
                std::string m_sql;
                uint16_t m_markers;
            };
            InsertText const& InsertTextFor(uint64_t in_rows);
            /// Runs the text with the bound values as a statement the session keeps prepared.
            ZEVResultSet* ExecuteKept(std::string const& in_sql);
            /// Binds and executes the statement prepared under its name, preparing it (again) when
            /// it is not, or its parameters do not take the bound values (ZEVBoundParameters::FitIn).
            ZEVResultSet* RunPrepared(ZEVParameterSet const& in_set);
            /// The types a new Parse gives the bound values (m_parseTypes): their own.
            void ChooseBoundTypes();
            /// The values' types where the text's context (its description at the preparation) takes
            /// no value of their own type by assignment: left to the server, as it reads a literal.
            void LeaveToContext();
            /// The name the statement in use stands under: the executor's, or one of another Parse
            /// of the same text kept beside it (SetAside).
            std::string const& KeptName() const { return m_keptName.empty() ? m_statementName.Get() : m_keptName; }
            /// Keeps the statement in use beside the one the next Parse makes, under a name of its own.
            void SetAside();
            /// Takes the statement kept beside whose parameters take the bound values (FitIn) for the
            /// one in use, which goes aside in its place; false when none takes them.
            bool TakeAsideFitting(ZEVParameterSet const& in_set);
            /// Describes the text again (unnamed) and takes what its context needs now (a column
            /// retyped since the preparation); false when nothing changed or it could not be
            /// described (with in_raise, the description's error is raised instead).
            bool DescribeContextAgain(bool in_raise = false);
            /// Runs the kept statement with the bound values (RunKeptStatement): Bind and Execute
            /// while it stands prepared and in_parse is false, else RunParsed; one the server no
            /// longer holds is parsed again in the next try's flight when the execution may run once
            /// more.
            ZEVResultSet* RunKept(bool in_parse, std::unique_ptr<ZEVResultSet>* io_spare);
            /// One flight: the Close of what stands under the statement's name, its Parse (with the
            /// types ChooseBoundTypes gives, described when one is left to the server), Bind,
            /// Execute and Sync. The first result. Only a Parse the server took changes what the
            /// next execution reads (KeepParsed).
            ZEVResultSet* RunParsed(std::unique_ptr<ZEVResultSet>* io_spare, bool in_describeText = false);
            /// The statement stands parsed under its name since in_parsedAt (ZEVClient::ParsedAt),
            /// with m_parseTypes, whose parameters are of the types in_description gives (null:
            /// those types).
            void KeepParsed(pg_result const* in_description, uint64_t in_parsedAt);
            /// Sends one set on the road it needs; the first result.
            ZEVResultSet* SendOneSet(ZEVParameterSet const& in_set, ZEVExecutionSettings& io_settings);
            /// in_send's result. Outside a transaction, each parameter the server could not type
            /// (42P18 names it) is named as text, whatever its value, and in_send runs again; the
            /// others go as they were. Inside one the refusal stands, its text telling how to cast.
            ZEVResultSet* SendRetryingUntyped(ZEVParameterSet const& in_set,
                                              std::function<ZEVResultSet*()> const& in_send);
            /// Adds the parameter that in_refusal (42P18) names to those sent as text, when the
            /// last send gave it no type (every untyped one when the refusal names none); false
            /// when there is none to add.
            bool NameUntypedParameter(Support::ErrorException const& in_refusal);
            /// Prepares and describes in_text under in_name (the description is the session's
            /// current result), the server inferring every parameter's type. Outside a
            /// transaction each parameter it could not type (42P18) is named as text and the text
            /// prepared again: the types so given (empty when none was needed). When the server
            /// refuses the named text too, the first refusal stands.
            std::vector<Oid> ParseNamingUntyped(std::string const& in_text, std::string const& in_name);
            void ExecuteBatch(ZEVParameterSet const& in_set);
            ZEVResultSet* ExecuteThroughCursor(ZEVParameterSet const& in_set);
            /// Adds in_first and, when the session holds results, every later result of the
            /// command. With in_keepLaterErrors a later result's error becomes an error result, raised
            /// when the application reaches it, as the streaming modes report it.
            void CollectResults(ZEVResultSet* in_first, bool in_keepLaterErrors);
            void Bind(ZEVParameterSet const& in_set);
            /// Several calls per execution: the test whether anything is logged is inline.
            void Trace(char const* in_function) const
            {
                if ((0 != kadro_trace_mode) ||
                    ((nullptr != m_logger) && (m_logger->GetLogLevel() > Support::LOG_DEBUG)))
                {
                    TraceNow(in_function);
                }
            }
            void TraceNow(char const* in_function) const;

            Support::kadro_wstring m_statementText;
            std::string m_serverText;
            ZEVClient* m_client;
            ZEVStatement* m_statement;
            /// The server's description of the prepared text (owned; null after a direct one, and
            /// while a deferred one is still to come), and its columns.
            pg_result* m_description;
            std::unique_ptr<ZEVResultSet> m_describedColumns;
            ZEVParameterReader m_reader;
            std::unique_ptr<Support::IWarningListener> m_quietListener;
            Support::ILogger* m_logger;
            ZEVStatementName m_statementName;
            int32_t m_executionNumber;
            uint16_t m_numParams;
            uint16_t m_numOutputParams;
            Road m_road;
            bool m_returnValueForm;
            /// The text was read with backslash escapes in '...' (the server's
            /// standard_conforming_strings was off at its preparation): every later reading of it
            /// (its statements, its road, an array's insert) reads it so too.
            bool const m_backslashEscapes;
            /// The text stands prepared on the server under m_statementName (with m_preparedTypes,
            /// 0 where the server chose the type; m_preparedTextPositions: untyped values named as text).
            bool m_preparedOnServer;
            /// Parsed at its first execution, described when asked (DefersDescription) or in that
            /// execution's flight (m_describedInFlight): set at the preparation, never changed.
            bool m_deferredPrepare = false;
            /// A change described in its first execution's flight (DescribesInFlight): the values are
            /// weighed against its context from then on, as after a description at its preparation.
            bool m_describedInFlight = false;
            /// The flight's description named types the description table lacks (ResolvePending).
            bool m_resolvePending = false;
            /// The error of the description that aborted the application's transaction, and that
            /// transaction's number (PQtransactionsAborted): DescribeText.
            std::exception_ptr m_descriptionRefusal;
            uint64_t m_refusalAborted = 0;
            /// The positions (from 0) sent named as text (25) rather than as their values go: the
            /// parameters the server could not type in this send's earlier tries.
            std::vector<std::size_t> m_textPositions;
            std::vector<Oid> m_preparedTypes;
            /// The types of the Parse under way (ChooseBoundTypes), m_preparedTypes once it is taken.
            std::vector<Oid> m_parseTypes;
            /// The positions named as text when the statement was last parsed for RunPrepared.
            std::vector<std::size_t> m_preparedTextPositions;
            /// When the kept statement was parsed (ZEVClient::ParsedAt).
            uint64_t m_parsedAt = 0;
            /// The parameter types of the kept statement as the server described them (its own
            /// choice where m_preparedTypes left one to it).
            std::vector<Oid> m_keptTypes;
            /// The name of the statement in use when it is not the executor's (KeptName).
            std::string m_keptName;
            /// Other Parses of the text, for values of other types, kept beside the one in use
            /// (the oldest first): each with the fields above of its own.
            struct AsideStatement
            {
                std::string m_name;
                uint64_t m_parsedAt;
                std::vector<Oid> m_preparedTypes;
                std::vector<Oid> m_keptTypes;
                std::vector<std::size_t> m_textPositions;
            };
            std::vector<AsideStatement> m_aside;
            /// The types the text's context needs, by marker (LeaveToContext; empty: not known).
            std::vector<Oid> m_contextTypes;
            /// Whether a value was refused for its type inside a transaction (DescribeContextAgain
            /// at the next execution).
            bool m_contextStale = false;
            ZEVResults m_results;
            std::vector<Oid> m_describedTypes;
            ZEVQueryParser m_parser;
            ZEVBoundParameters m_bound;
            std::vector<uint32_t> m_paramTypes;
            std::vector<ZEVParameterMode> m_paramModes;
            std::vector<uint16_t> m_markerMap;
            std::vector<std::string> m_argumentTexts;
            /// The statements of a text that holds several (empty for one statement).
            std::vector<ZEVStatementPiece> m_batch;
            /// The procedure a call names, and why its parameters are unknown (null when the
            /// look-up found them, or the text calls nothing).
            std::string m_procedureName;
            Support::kadro_wstring m_procedureLookup;
            /// Described types the description table lacks, by the type they are described as.
            std::map<Oid, Oid> m_resolvedTypes;
            std::vector<std::pair<uint64_t, Support::ErrorException>> m_setErrors;
            /// The working vectors of Execute when there is no statement to keep them.
            ZEVExecuteScratch m_ownScratch;
            /// The statement as an insert of one row of values, around that row (analysed at the
            /// first execution with several sets); m_insertRow empty when it is not one.
            bool m_insertAnalysed;
            Support::kadro_wstring m_insertPrefix;
            Support::kadro_wstring m_insertRow;
            Support::kadro_wstring m_insertSuffix;
            std::map<uint64_t, InsertText> m_insertTexts;
            /// Statements this executor prepared for the session to keep.
            uint32_t m_keptCount;
            /// The start of the call the next execution belongs to, when m_callContinues.
            std::chrono::steady_clock::time_point m_callStart;
            bool m_callContinues = false;
        };
    }
}

#endif
