/*
 * Turns a CALL statement into the text and parameter types the server is given.
 * AnalyseProcedureCall drives the work: it takes the name from m_serverText, looks up the
 * parameter modes and types in the catalog, matches the written arguments to them and, where modes
 * are known, replaces m_serverText with a call without the pure output parameters. The steps share
 * m_argumentTexts, m_markerMap, m_paramModes and m_paramTypes, so arguments and modes must both be
 * read before the call is built. A look-up that yields nothing usable leaves its reason in
 * m_procedureLookup, while a call the executor refuses raises an error.
 */
#include "DataEngine/ZEVQueryExecutor.h"
#include "DataEngine/ZEVQueryExecutorDetail.h"

#include "Core/ZEVAutoNotificationProcessor.h"
#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVDelegatedWarningListener.h"
#include "Core/ZEVError.h"
#include "Core/ZEVStatement.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZSimpleRowCountResult.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IParameterManager.h"
#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSource.h"
#include "DataEngine/ZEVCallArguments.h"
#include "DataEngine/ZEVReplacer.h"
#include "DataEngine/ZEVStatementSplitter.h"
#include "Support/AttributeData.h"
#include "Support/ILogger.h"
#include "Support/IWarningListener.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ODBCEscaper.h"
#include "Support/SingletonWrapperT.h"
#include "Support/StatementLexer.h"
#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

#include "Product/ZEVProductUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        // The executor's procedure calls: the call text parsed, the procedure's parameters looked up
        // in the catalog, and the call rewritten into the server's form.
        using namespace QueryExecutorDetail;

        namespace
        {
            /// False when the text's first word is plainly not CALL: most texts begin with their
            /// first word, read in place without the lexer or a copy. A comment first, or CALL, is
            /// left to the full reading.
            bool MayBeginWithCall(std::string const& in_query)
            {
                std::size_t first = 0;
                while ((first < in_query.size()) && IsSpace(in_query[first]))
                {
                    ++first;
                }
                // True here means only "perhaps". A single minus or slash is enough, and empty
                // text passes too; ParseProcedureCall settles these cases after removing the
                // comments.
                if ((first == in_query.size()) || ('-' == in_query[first]) || ('/' == in_query[first]))
                {
                    return true;
                }
                return WordAt(in_query, first, "call");
            }
        }

        // Raises a refusal made by the executor itself. It must not return, because callers go on
        // without a check of their own after calling it.
        [[noreturn]] void ZEVQueryExecutor::FailPrepare(char const* in_message)
        {
            ZEVError(kadro_wstring(in_message), std::string(), CONNECTION_OK, std::string(), false)
                .Raise("ZEVPrepareError");
        }

        // Returns the text from its first byte that is neither space nor comment, with later
        // comments left in place. Text of nothing but comments and spaces gives an empty string.
        std::string ZEVQueryExecutor::RemoveLeadingComments(std::string const& in_text)
        {
            // Comments read as the server reads them (block comments nest); no constant stands
            // before the first word, so the setting for backslashes changes nothing here.
            namespace Lexer = Support::StatementLexer;
            Lexer::Utf8Reader reader(in_text, false);
            Lexer::Token token{};
            while (reader.Next(token))
            {
                if (Lexer::Kind::COMMENT == token.m_kind)
                {
                    continue;
                }
                std::size_t at = static_cast<std::size_t>(token.m_start);
                // A token of this kind can begin with spaces, or consist of them: its spaces are
                // stepped over, and a token with nothing else is passed by like a comment.
                if (Lexer::Kind::OTHER == token.m_kind)
                {
                    while ((at < static_cast<std::size_t>(token.m_end)) && IsSpace(in_text[at]))
                    {
                        ++at;
                    }
                    if (at == static_cast<std::size_t>(token.m_end))
                    {
                        continue;
                    }
                }
                return in_text.substr(at);
            }
            return std::string();
        }

        // Splits a call into its name parts and the text after the opening bracket. The parts are
        // appended, so out_name must come in empty, and after false it may hold some of them. For
        // CALL s."P"(1) the written parts are s and "P" with its quotes, the stored ones s and P,
        // and out_rest is "1)".
        bool ZEVQueryExecutor::ParseProcedureCall(std::string const& in_query, CallName& out_name,
                                                  std::string& out_rest)
        {
            // Only a statement whose first word is CALL calls a procedure: "recall" or a column
            // named call elsewhere in a statement does not.
            if (!MayBeginWithCall(in_query))
            {
                return false;
            }
            std::string text = RemoveLeadingComments(in_query);
            // The length test comes first because text[4] is read: the shortest text let through
            // has one byte after the word, and that byte must not continue it.
            if ((text.size() < 5) || ("call" != Lower(text.substr(0, 4))) || IsIdentifierByte(text[4]))
            {
                return false;
            }
            // Comments may also stand between CALL and the name.
            text = RemoveLeadingComments(text.substr(4));
            std::size_t i = 0;
            // Each round reads one name part. A dot starts another round, an opening bracket ends
            // the name, and anything else means the text is not treated as a call.
            for (;;)
            {
                if (i >= text.size())
                {
                    return false;
                }
                // A quoted part keeps its case and may hold dots, brackets and spaces, so it is
                // read up to its closing quote; text that ends before that quote is refused.
                if ('"' == text[i])
                {
                    std::string stored;
                    std::size_t j = i + 1;
                    for (;;)
                    {
                        if (j >= text.size())
                        {
                            return false;
                        }
                        if ('"' == text[j])
                        {
                            // Two quotes in a row stand for one inside the name: "a""b" is stored
                            // as a"b, while the written form keeps both.
                            if ((j + 1 < text.size()) && ('"' == text[j + 1]))
                            {
                                stored += '"';
                                j += 2;
                                continue;
                            }
                            break;
                        }
                        stored += text[j++];
                    }
                    // The written form goes back into the rebuilt call, the stored form is what
                    // the catalog is searched for. Both lists grow together, so an index means the
                    // same part in each.
                    out_name.m_written.push_back(text.substr(i, j + 1 - i));
                    out_name.m_stored.push_back(stored);
                    i = j + 1;
                }
                else if (IsIdentifierByte(text[i]))
                {
                    std::size_t j = i;
                    while ((j < text.size()) && IsIdentifierByte(text[j]))
                    {
                        ++j;
                    }
                    // The server folds an unquoted name to lower case.
                    out_name.m_written.push_back(text.substr(i, j - i));
                    out_name.m_stored.push_back(Lower(text.substr(i, j - i)));
                    i = j;
                }
                else
                {
                    return false;
                }
                while ((i < text.size()) && IsSpace(text[i]))
                {
                    ++i;
                }
                if ((i < text.size()) && ('.' == text[i]))
                {
                    ++i;
                    while ((i < text.size()) && IsSpace(text[i]))
                    {
                        ++i;
                    }
                    continue;
                }
                // At most three parts are accepted, as in database.schema.procedure. The bracket
                // is required: a bare CALL p is not handled here.
                if ((i < text.size()) && ('(' == text[i]) && (out_name.m_stored.size() <= 3))
                {
                    out_rest = text.substr(i + 1);
                    return true;
                }
                return false;
            }
        }

        // Fills two lists from the arguments. m_argumentTexts has one entry for each argument,
        // empty where a lone marker stands; m_markerMap gives for each marker its position in that
        // list. For ($1), 5, ($2) they become {"", "5", ""} and {0, 2}. False means the arguments
        // could not be matched, and the lists may then be partly filled.
        bool ZEVQueryExecutor::ParseParamValues(std::string const& in_rest)
        {
            m_argumentTexts.clear();
            m_markerMap.clear();
            // The returned value takes position 0 as if it were a first argument, which moves the
            // written ones up by one: the example above becomes {"", "", "5", ""} with the map {0,
            // 1, 3}.
            if (m_returnValueForm)
            {
                m_argumentTexts.emplace_back();
                m_markerMap.push_back(0);
            }
            // Read with the setting the text was prepared under, as every other reading of it.
            std::vector<ZEVCallArgument> arguments;
            if (!ZEVReadCallArguments(in_rest, m_backslashEscapes, arguments))
            {
                return false;
            }
            uint16_t markers = 0;
            for (ZEVCallArgument const& argument : arguments)
            {
                // An empty text later means "marker", so an omitted argument cannot be stored as
                // one and is refused here.
                if (argument.m_text.empty())
                {
                    FailPrepare("Default parameter is not yet supported in procedure calls.");
                }
                // Only the next marker in order, alone in its brackets, counts as a plain
                // parameter. With one marker already read, that is exactly ($2).
                if (argument.m_text == "($" + std::to_string(markers + 1) + ")")
                {
                    m_markerMap.push_back(static_cast<uint16_t>(m_argumentTexts.size()));
                    m_argumentTexts.emplace_back();
                    ++markers;
                }
                else if (argument.m_marker)
                {
                    // A marker inside an expression: left as the application wrote it.
                    return false;
                }
                else
                {
                    m_argumentTexts.push_back(argument.m_text);
                }
            }
            return true;
        }

        // Reads the catalog's mode list, whose first and last characters are its braces: {i,o,b}
        // gives input, output and input-output, with m_numOutputParams at 2. A letter other than b
        // and o counts as input.
        void ZEVQueryExecutor::SplitParamTypes(std::string const& in_modes, char in_separator)
        {
            m_paramModes.clear();
            m_numOutputParams = 0;
            std::string const inner = (in_modes.size() >= 2) ? in_modes.substr(1, in_modes.size() - 2) : std::string();
            std::size_t start = 0;
            while (start <= inner.size())
            {
                std::size_t end = inner.find(in_separator, start);
                if (std::string::npos == end)
                {
                    end = inner.size();
                }
                std::string const mode = inner.substr(start, end - start);
                if ("b" == mode)
                {
                    m_paramModes.push_back(ZEV_PARAM_INPUT_OUTPUT);
                    ++m_numOutputParams;
                }
                else if ("o" == mode)
                {
                    m_paramModes.push_back(ZEV_PARAM_OUTPUT);
                    ++m_numOutputParams;
                }
                else
                {
                    m_paramModes.push_back(ZEV_PARAM_INPUT);
                }
                // When no separator is left, end is the length, so this passes it and the loop
                // stops after the last piece.
                start = end + 1;
            }
        }

        // Reads type numbers from either catalog form: {23,25} with a comma and braces to strip,
        // or 23 25 with a space and none. Both give the list 23, 25.
        void ZEVQueryExecutor::SplitParamDataTypes(std::string const& in_types, char in_separator, bool in_stripBraces)
        {
            m_paramTypes.clear();
            std::string inner = in_types;
            if (in_stripBraces)
            {
                inner = (inner.size() >= 2) ? inner.substr(1, inner.size() - 2) : std::string();
            }
            // A procedure without parameters has an empty list; without this return the loop would
            // convert one empty piece to a number.
            if (inner.empty())
            {
                return;
            }
            std::size_t start = 0;
            while (start <= inner.size())
            {
                std::size_t end = inner.find(in_separator, start);
                if (std::string::npos == end)
                {
                    end = inner.size();
                }
                // Type numbers are 32-bit: a user type above 65,535 is an ordinary case.
                m_paramTypes.push_back(NumberConverter::ConvertStringToUInt32(inner.substr(start, end - start), true));
                start = end + 1;
            }
        }

        // Writes the call anew from the name as the application wrote it, the modes and the
        // argument texts. It needs both lists filled for the same call, since position k means the
        // same parameter in each.
        void ZEVQueryExecutor::BuildProcedureCallQuery(CallName const& in_name)
        {
            std::string text = "CALL ";
            for (std::size_t k = 0; k < in_name.m_written.size(); ++k)
            {
                text += in_name.m_written[k];
                text += (k + 1 < in_name.m_written.size()) ? "." : "(";
            }
            // Markers are numbered afresh, because leaving out an output would otherwise leave a
            // gap. With modes input, output, input and three plain markers, the text is CALL
            // p(($1),($2)); and the last marker has changed from 3 to 2.
            uint16_t marker = 1;
            bool firstWritten = true;
            // The shorter list ends the loop: parameters without an argument are not written at
            // all, which leaves their defaults to the server.
            for (std::size_t k = 0; (k < m_paramModes.size()) && (k < m_argumentTexts.size()); ++k)
            {
                // A pure output is dropped even when a constant was written for it; an
                // input-output parameter stays, as it carries a value in.
                if (ZEV_PARAM_OUTPUT == m_paramModes[k])
                {
                    continue;
                }
                // The comma depends on what has been written, not on k: when the first parameter
                // is an output, k is already 1 at the first argument.
                if (!firstWritten)
                {
                    text += ",";
                }
                firstWritten = false;
                if ((k < m_argumentTexts.size()) && !m_argumentTexts[k].empty())
                {
                    text += m_argumentTexts[k];
                }
                else
                {
                    text += "($" + std::to_string(marker++) + ")";
                }
            }
            text += ");";
            m_serverText = text;
        }

        // Runs one catalog query and copies its rows as strings. A failure gives false with its
        // message in out_error rather than an exception; a query that finds nothing gives true
        // with no rows.
        bool ZEVQueryExecutor::LookUp(std::string const& in_sql, ZEVParameterSet const& in_values,
                                      std::vector<std::vector<std::string>>& out_rows, kadro_wstring& out_error)
        {
            out_rows.clear();
            ZEVBoundParameters bound;
            bound.Convert(in_values, 0);
            ZEVClient& client = *m_client;
            client.Admit(m_executionNumber);
            // Inside the application's transaction a failing look-up would abort it: a savepoint
            // takes the failure back.
            bool const inTransaction = (TRANS_INTRANS == client.StatusForNextCommand());
            // SAVEPOINT is an error outside a transaction block, so it is sent only within one.
            if (inTransaction)
            {
                client.RunQuiet(std::string("SAVEPOINT ") + LOOKUP_SAVEPOINT, m_executionNumber);
            }
            std::unique_ptr<ZEVResultSet> found;
            bool failed = false;
            try
            {
                found.reset(ZEVParameterSender::RunWithValues(client, in_sql, bound, m_executionNumber, false));
            }
            catch (ErrorException const& e)
            {
                failed = true;
                // The first message parameter, where there is one, is preferred to the message
                // key.
                out_error = e.HasMessageParams() ? e.GetMessageParams().front() : e.GetMessageKeyOrText();
            }
            pg_result* const rows = found ? found->GetServerResult() : nullptr;
            if ((nullptr != rows) && (RESULT_ROWS == PQresultStatus(rows)))
            {
                for (int row = 0; row < PQntuples(rows); ++row)
                {
                    out_rows.emplace_back();
                    for (int column = 0; column < PQnfields(rows); ++column)
                    {
                        // PQgetvalue gives an empty string for a NULL, so a NULL column arrives
                        // here as "". AnalyseProcedureCall relies on that when it tests the modes
                        // for being empty. The value is copied because the pointer is good only as
                        // long as the server's result.
                        out_rows.back().push_back(PQgetvalue(rows, row, column));
                    }
                }
            }
            found.reset();
            // What is still unread of the look-up has to go before the next command is sent on
            // this connection.
            client.DiscardPendingResults(m_executionNumber);
            if (inTransaction)
            {
                if (failed)
                {
                    // Rolling back to a savepoint makes the transaction usable again but keeps the
                    // savepoint itself, so the release below is needed after a failure as well as
                    // after success.
                    client.RunQuiet(std::string("ROLLBACK TO SAVEPOINT ") + LOOKUP_SAVEPOINT, m_executionNumber);
                }
                client.RunQuiet(std::string("RELEASE SAVEPOINT ") + LOOKUP_SAVEPOINT, m_executionNumber);
            }
            return !failed;
        }

        // Prepares m_serverText for execution when it is a procedure call, and returns without a
        // change when it is not. The early returns below keep the text as the application wrote
        // it; only a procedure with known modes gets a rebuilt call.
        void ZEVQueryExecutor::AnalyseProcedureCall()
        {
            CallName name;
            std::string rest;
            if (!ParseProcedureCall(m_serverText, name, rest))
            {
                return;
            }
            std::string const& procedure = name.m_stored.back();
            bool const hasSchema = name.m_stored.size() >= 2;
            // The schema is the part just before the procedure: for d.s.p it is s. The part in
            // front of that plays no role in the look-up, though the rebuilt call still writes it.
            std::string const schema = hasSchema ? name.m_stored[name.m_stored.size() - 2] : std::string();
            m_procedureName = procedure;
            // The names travel as bound values: a quote in a name is only a quote.
            std::string const lookup =
                std::string("select proargmodes, proallargtypes, proargtypes from pg_proc_info p "
                            "LEFT JOIN pg_namespace n ON n.oid = p.pronamespace where "
                            "n.nspname = ") +
                (hasSchema ? "$2" : "current_schema()") + " and proname = $1";
            // The order must match the query's markers: the procedure is $1, and the schema is $2
            // only when the query mentions it.
            ZEVParameterSet values{ZEVParameterValue::Of(12, procedure)};
            if (hasSchema)
            {
                values.push_back(ZEVParameterValue::Of(12, schema));
            }
            std::vector<std::vector<std::string>> found;
            kadro_wstring error;
            if (!LookUp(lookup, values, found, error))
            {
                // The call still runs; what the look-up would have told is missing, and the
                // execution says so (and refuses to run where output parameters are wanted).
                m_procedureLookup = error;
                return;
            }
            std::size_t const rows = found.size();
            std::string modes;
            std::string allTypes;
            std::string types;
            // The columns come in the order of the select list: modes, all types, input types.
            if (1 == rows)
            {
                modes = found[0][0];
                allTypes = found[0][1];
                types = found[0][2];
            }
            else if (0 == rows)
            {
                m_procedureLookup = kadro_wstring("no procedure of that name was found");
            }
            // Procedures that share a name differ in their parameters, so with several rows there
            // is no telling whose modes and types apply. The look-up has already released its
            // savepoint when this raises.
            if (rows > 1)
            {
                FailPrepare("There is more than one procedures of different argument types but share the same name.");
            }
            if (1 != rows)
            {
                return;
            }
            // The arguments are read only once exactly one procedure is known.
            if (!ParseParamValues(rest))
            {
                // Without modes there are no outputs to assign, so arguments that cannot be
                // matched need no reason recorded.
                if ((!modes.empty()) && (!allTypes.empty()))
                {
                    // A marker inside an expression: which argument is which output is unknown.
                    m_procedureLookup = kadro_wstring("its arguments could not be matched to its parameters");
                }
                return;
            }
            // The catalog fills these two columns only when some parameter is more than an input;
            // otherwise both are NULL and the other branch applies.
            if ((!modes.empty()) && (!allTypes.empty()))
            {
                SplitParamTypes(modes, ',');
                // This list covers outputs too, so its positions agree with those of the modes.
                SplitParamDataTypes(allTypes, ',', true);
                if (m_returnValueForm)
                {
                    // The form has a single place for a returned value, which stands at position
                    // 0; the next check requires the parameter at that position to give something
                    // back.
                    if (m_numOutputParams > 1)
                    {
                        FailPrepare("Only one output parameter is allowed if the syntax {? = call "
                                    "procedure_name([parameter][,[parameter]]...)} is used.");
                    }
                    if ((!m_paramModes.empty()) && (ZEV_PARAM_INPUT == m_paramModes.front()))
                    {
                        FailPrepare("The OUT parameter has to be declared first in the stored procedure signature "
                                    "if the syntax {? = call procedure_name([parameter][,[parameter]]...)} is used.");
                    }
                }
                // Fewer arguments than parameters: the rest take their defaults, where the
                // procedure has them (the server decides).
                if (m_argumentTexts.size() > m_paramModes.size())
                {
                    FailPrepare("The number of parameters does not match the number of arguments of the stored "
                                "procedure. ");
                }
                BuildProcedureCallQuery(name);
            }
            else
            {
                // With inputs alone nothing has to be left out, so m_serverText stays as it is and
                // only the types are taken.
                SplitParamDataTypes(types, ' ', false);
            }
            // Goes from markers to types by way of the argument positions: with the map {0, 2} and
            // the types 23, 25, 1043 the declared list is 23, 1043. A position beyond the known
            // types gets 0.
            std::vector<uint32_t> declared;
            for (uint16_t const position : m_markerMap)
            {
                declared.push_back((position < m_paramTypes.size()) ? m_paramTypes[position] : 0);
            }
            m_bound.SetDeclaredTypes(declared);
        }
    }
}
