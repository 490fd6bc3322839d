/*
 * Turns the server's answers to one execution into result objects for the ODBC layer. A factory
 * picks the concrete class from the session's mode, or reopens a spare object, and Open then
 * classifies the server result as rows or a row count. Columns come from the object's own earlier
 * set, from a set the session keeps, or are built field by field; these sets are shared between
 * results, so they are copied before a change. NextResultSet reads what follows into the owning
 * list and gives the session back unless a further result set takes the execution over. Errors met
 * there become results that raise when they are used.
 */
#include "DataEngine/ZEVResultSet.h"

#include "Core/ZEVClient.h"
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZResultSetColumn.h"
#include "DAZ/IDriver.h"
#include "DataEngine/ZEVConverterUtilities.h"
#include "DataEngine/ZEVParametricResultT.h"
#include "DataEngine/ZEVServerTypeCatalog.h"
#include "DataEngine/ZEVServerTypes.h"
#include "Product/ZEVProductUtils.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/IMessageSource.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

#include <cstring>
#include <memory>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DAZ;

        namespace
        {
            // These two names go into the log lines written by the members below.
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVResultSet";
            // The largest signed 64-bit value. Open and AddRowCount clamp to it, so a known count
            // still fits a signed 64-bit integer.
            constexpr uint64_t MAX_ROW_COUNT = 0x7FFFFFFFFFFFFFFFULL;

            // ODBC SQL type codes.
            constexpr int16_t T_CHAR = 1;
            constexpr int16_t T_NUMERIC = 2;
            constexpr int16_t T_DECIMAL = 3;
            constexpr int16_t T_INTEGER = 4;
            constexpr int16_t T_SMALLINT = 5;
            constexpr int16_t T_FLOAT = 6;
            constexpr int16_t T_REAL = 7;
            constexpr int16_t T_VARCHAR = 12;
            constexpr int16_t T_LONGVARCHAR = -1;
            constexpr int16_t T_VARBINARY = -3;
            constexpr int16_t T_LONGVARBINARY = -4;
            constexpr int16_t T_BIGINT = -5;
            constexpr int16_t T_BIT = -7;
            // The wide types are chosen in place of their narrow counterparts when m_useUnicode is
            // set.
            constexpr int16_t T_WCHAR = -8;
            constexpr int16_t T_WVARCHAR = -9;
            constexpr int16_t T_WLONGVARCHAR = -10;
            constexpr int16_t T_GUID = -11;

            // Null becomes an empty string, so the server's optional names can be passed in
            // unchecked. The length is taken with strlen, so the text ends at its first zero byte.
            kadro_wstring FromUtf8(char const* in_text)
            {
                if (nullptr == in_text)
                {
                    return kadro_wstring("");
                }
                return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text),
                                     static_cast<int>(std::strlen(in_text)), ENC_UTF_8);
            }

            SqlTypeMetadataFactory& MetadataFactory()
            {
                return *SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance();
            }

            /// The columns of every row count: shared, and never changed.
            std::shared_ptr<ZEVColumnSet> const& EmptyColumnSet()
            {
                // Built on first use. InitializeColumns compares addresses with this object to
                // tell whether a result has columns of its own yet, so there must be just one of
                // it.
                static std::shared_ptr<ZEVColumnSet> const empty = std::make_shared<ZEVColumnSet>();
                return empty;
            }

            /// Compared here rather than by strcmp: most of a column's names are empty or short.
            inline bool SameColumnText(std::string const& in_kept, char const* in_text)
            {
                // Null and empty count as the same name, because ColumnText stores a null name as
                // an empty string.
                if (nullptr == in_text)
                {
                    return in_kept.empty();
                }
                std::size_t const size = in_kept.size();
                char const* const kept = in_kept.data();
                // A name holds no zero byte, so the text's end differs from the kept name before
                // anything past it would be read.
                for (std::size_t i = 0; i < size; ++i)
                {
                    if (kept[i] != in_text[i])
                    {
                        return false;
                    }
                }
                // The kept name was a prefix of the text up to here; they are equal only if the
                // text also ends. With "id" kept and "id2" given, the loop passes and in_text[2]
                // is '2', so the answer is false.
                return '\0' == in_text[size];
            }

            // The storing side of SameColumnText: both must treat null alike, or a column set
            // would never match the description it was built from.
            std::string ColumnText(char const* in_text)
            {
                return (nullptr == in_text) ? std::string() : std::string(in_text);
            }

        }

        // ---- ZEVResults ----

        ZEVResults::~ZEVResults() {}

        // Empties the list, but first tries to keep a result offered for reuse as the spare for
        // the next execution step. That is done only when no spare exists yet and the offered
        // object is the single, current result in the list.
        void ZEVResults::Clear()
        {
            // The offer is withdrawn before anything else, so a second call cannot take the same
            // object again.
            ZEVResultSet* const offered = m_offered;
            m_offered = nullptr;
            if ((nullptr != offered) && !m_spare && (1 == GetResultsCount()) && (GetCurrentResult() == offered))
            {
                // Its rows go now, as they would with the object; the object serves the next result.
                TakeOnlyResult();
                // The object has left the list, so this pointer owns it: it is freed if Recycle
                // throws, and otherwise passes to m_spare or back to the list.
                std::unique_ptr<ZEVResultSet> taken(offered);
                if (taken->Recycle())
                {
                    m_spare = std::move(taken);
                }
                else
                {
                    // Back to the list, to go as every result does.
                    AddResult(taken.release());
                }
            }
            // Counted after the step above, so a result that became the spare no longer counts,
            // while one put back does and is cleared below.
            uint64_t const count = GetResultsCount();
            if (0 == count)
            {
                // Nothing to free or to read away; an execution asks twice.
                return;
            }
            // The result objects go before the session's leftovers are discarded; a result set's
            // destructor may itself still call the session.
            DAZResults::Clear();
            if (nullptr == m_session)
            {
                return;
            }
            // A session given back was read to the end first: only one still this execution's may
            // hold something of it.
            if (m_session->GetCurrentExecutionNumber() == m_executionNumber)
            {
                m_session->DiscardPendingResults(m_executionNumber);
            }
        }

        // ---- ZEVErrorResult ----

        ZEVErrorResult::ZEVErrorResult(DiagState in_state, SQLState const& in_sqlState, int in_nativeError,
                                       kadro_wstring const& in_message) :
            DAZSimpleRowCountResult(ROW_COUNT_UNKNOWN),
            m_state(in_state), m_sqlState(in_sqlState), m_nativeError(in_nativeError), m_message(in_message)
        {
        }

        // Holds plain values and no server result, so there is nothing to release.
        ZEVErrorResult::~ZEVErrorResult() {}

        // Turns a caught exception into a result that can wait in the list until the application
        // reaches it. The text and native code are worked out now and stored, so Raise needs
        // neither the driver nor the logger. The caller owns the returned object.
        ZEVErrorResult* ZEVErrorResult::FromException(ErrorException& in_error, ILogger* in_logger)
        {
            IDriver* const driver = DAZDriverSingleton::GetDAZDriver();
            SharedPtr<IMessageSource> source;
            // Without a driver the source stays empty and the message is asked for with a null
            // source.
            if (nullptr != driver)
            {
                source = driver->GetMessageSource();
            }
            // The logger supplies the locale of the message; without a logger it is "en-US".
            std::string const locale = (nullptr != in_logger) ? in_logger->GetLocale() : std::string("en-US");
            kadro_wstring const text = in_error.GetMessageText(source.Get(), locale);
            int const native = in_error.GetNativeErrorCode(source.Get(), locale);
            // Without a custom state an unset SQLState is stored, which is what makes Raise fall
            // back to the state key.
            return new ZEVErrorResult(in_error.GetStateKey(),
                                      in_error.HasCustomState() ? in_error.GetCustomState() : SQLState(), native, text);
        }

        // Throws the stored error anew on each call and leaves the object unchanged, so the same
        // error can be raised again. A custom SQLState takes precedence over the general state.
        void ZEVErrorResult::Raise() const
        {
            if (m_sqlState.IsSet())
            {
                throw ErrorException(true, m_sqlState, m_nativeError, m_message, -1, -1);
            }
            throw ErrorException(true, m_state, m_nativeError, m_message, -1, -1);
        }

        // This override and the three after it raise instead of answering. An error that came
        // after good results is therefore reported when the application gets to it, not while the
        // earlier results are still being used.
        DAZResultType ZEVErrorResult::GetResultType()
        {
            Raise();
        }

        bool ZEVErrorResult::GetRowCount(uint64_t&)
        {
            Raise();
        }

        IColumns* ZEVErrorResult::GetSelectColumns()
        {
            Raise();
        }

        bool ZEVErrorResult::RetrieveData(uint16_t, SqlData*, int64_t, int64_t)
        {
            Raise();
        }

        // ---- ZEVResultSet ----

        namespace
        {
            // Turns two run-time choices into template arguments, so the row code need not test
            // them for each row. The second argument says whether booleans are text, the third
            // whether there is a row limit. With booleans as text and a limit of 100 the class is
            // ZEVParametricResultT<Mode, true, true>; a limit of 0 means no limit.
            template <ExecType Mode>
            ZEVResultSet* CreateOfMode(ZEVClient& in_session, pg_result* in_result, ILogger* in_logger,
                                       bool in_describeOnly, bool in_odbc3Types, int32_t in_number,
                                       uint64_t in_rowLimit, bool in_boolsAsChar)
            {
                if (in_boolsAsChar)
                {
                    if (0 != in_rowLimit)
                    {
                        return new ZEVParametricResultT<Mode, true, true>(
                            in_session, in_result, in_logger, in_describeOnly, in_odbc3Types, in_number, in_rowLimit);
                    }
                    return new ZEVParametricResultT<Mode, true, false>(in_session, in_result, in_logger,
                                                                       in_describeOnly, in_odbc3Types, in_number, 0);
                }
                if (0 != in_rowLimit)
                {
                    return new ZEVParametricResultT<Mode, false, true>(
                        in_session, in_result, in_logger, in_describeOnly, in_odbc3Types, in_number, in_rowLimit);
                }
                return new ZEVParametricResultT<Mode, false, false>(in_session, in_result, in_logger, in_describeOnly,
                                                                    in_odbc3Types, in_number, 0);
            }
        }

        // Reopens the spare when it fits and creates a new object otherwise. The caller owns the
        // returned object in both cases. A spare that does not fit stays in io_spare untouched.
        ZEVResultSet* ZEVResultSet::CreateZEVResultSet(ZEVClient& in_session, pg_result* in_result, ILogger* in_logger,
                                                       bool in_describeOnly, bool in_odbc3Types,
                                                       int32_t in_executionNumber, uint64_t in_rowLimit,
                                                       std::unique_ptr<ZEVResultSet>* io_spare)
        {
            ZEVSettings const& settings = in_session.GetSettings();
            bool const boolsAsChar = settings.m_boolsAsChar;
            if ((nullptr != io_spare) && *io_spare)
            {
                ZEVResultSet& spare = **io_spare;
                // The same tests in the same order as the creation below: streaming first, then
                // held results, then the cursor. Both must choose alike, or a spare would be
                // matched against a mode that a new object would not have.
                ExecType const mode = in_session.StreamsRows()    ? EXEC_SINGLE_ROW
                                      : in_session.HoldsResults() ? EXEC_HELD_RESULT
                                                                  : EXEC_SERVER_CURSOR;
                // Reopen receives just the server result and the row limit, so everything else
                // fixed at construction must already agree: session, logger, type codes, execution
                // number and template arguments. For the limit it only matters whether there is
                // one, as its value is passed on: a spare opened with 10 can serve 500, but not 0.
                // A describe-only request is not served from a spare.
                if (!in_describeOnly && (&spare.m_session == &in_session) && (spare.m_logger == in_logger) &&
                    (spare.m_odbc3Types == in_odbc3Types) && (spare.m_executionNumber == in_executionNumber) &&
                    spare.IsKind(mode, boolsAsChar, 0 != in_rowLimit))
                {
                    // Deleted if it cannot serve: a spare is never left half reopened.
                    std::unique_ptr<ZEVResultSet> reused(std::move(*io_spare));
                    // If this throws, the local pointer deletes the object, and io_spare is
                    // already empty.
                    reused->Reopen(in_result, in_rowLimit);
                    return reused.release();
                }
            }
            // The execution mode becomes a template argument here, so each mode has classes of its
            // own.
            if (in_session.StreamsRows())
            {
                return CreateOfMode<EXEC_SINGLE_ROW>(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types,
                                                     in_executionNumber, in_rowLimit, boolsAsChar);
            }
            if (in_session.HoldsResults())
            {
                return CreateOfMode<EXEC_HELD_RESULT>(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types,
                                                      in_executionNumber, in_rowLimit, boolsAsChar);
            }
            // The session holds results in every other mode: what is left is the server cursor.
            return CreateOfMode<EXEC_SERVER_CURSOR>(in_session, in_result, in_logger, in_describeOnly, in_odbc3Types,
                                                    in_executionNumber, in_rowLimit, boolsAsChar);
        }

        // Sets what stays the same for the object's whole life and leaves the rest to Open.
        // Starting with the shared empty set means that m_columnSet can be dereferenced from the
        // beginning.
        ZEVResultSet::ZEVResultSet(ZEVClient& in_session, pg_result* in_result, ILogger* in_logger,
                                   bool in_describeOnly, bool in_odbc3Types, int32_t in_executionNumber,
                                   uint64_t in_rowLimit) :
            m_columnSet(EmptyColumnSet()),
            m_logger(in_logger), m_serverResult(nullptr), m_ownedBlock(nullptr), m_session(in_session),
            m_blocksAhead(0), m_odbc3Types(in_odbc3Types), m_executionNumber(in_executionNumber)
        {
            LogEntrance("ZEVResultSet");
            // The final false marks a new object: RestartFetch is skipped, and InitializeColumns
            // does not look for earlier columns to reuse.
            Open(in_result, in_describeOnly, in_rowLimit, false);
        }

        // Shared by the constructor and by reuse. It resets the per-result state, decides between
        // a result set and a row count, and then fills in the columns. A field added to the class
        // that depends on the rows must be reset here too, or a recycled object would carry over
        // the old value.
        void ZEVResultSet::Open(pg_result* in_result, bool in_describeOnly, uint64_t in_rowLimit, bool in_recycled)
        {
            // Every field a result's rows set: a recycled object starts where a new one does.
            m_serverResult = in_result;
            m_ownedBlock = nullptr;
            m_rowArray = nullptr;
            m_currentRow = nullptr;
            // Until SetOwningResults is called there is no list, and NextResultSet then deletes
            // what it reads and passes errors straight to its caller.
            m_owningResults = nullptr;
            // Unknown is different from zero: HasRowCount answers false for it, and AddRowCount
            // replaces it instead of adding to it.
            m_rowCount = ROW_COUNT_UNKNOWN;
            m_position = 0;
            m_rowsDelivered = 0;
            m_lastBulkBlock = 0;
            m_blockIndex = 0;
            m_resultType = RESULT_SET;
            m_rowLimit = in_rowLimit;
            m_statementHandle = 0;
            m_describeOnly = in_describeOnly;
            m_hasRows = false;
            m_started = false;
            m_firstRowConsumed = false;
            m_followingResultsDone = false;
            m_executionHandedOver = false;
            m_closed = false;
            m_closeRequiresCommit = false;
            m_blocksAhead = 0;
            // The rows come after every report of the statements before: the style is theirs.
            m_dateStyle = m_session.GetDateStyle();
            if (in_recycled)
            {
                // Called after the fields above are reset and before the new server result is
                // examined.
                RestartFetch();
            }
            if (m_describeOnly)
            {
                // A pending error is raised first, so the field count is not taken from a failed
                // description. A description without fields belongs to a statement that returns no
                // rows, and so counts as a row count.
                m_session.CheckForErrorResult();
                if (0 == PQnfields(m_serverResult))
                {
                    m_resultType = ROW_COUNT;
                }
            }
            else
            {
                switch (PQresultStatus(m_serverResult))
                {
                case RESULT_EMPTY_QUERY:
                case RESULT_COMMAND_DONE:
                case RESULT_COPY_OUT:
                case RESULT_COPY_IN:
                case RESULT_COPY_BOTH:
                {
                    m_resultType = ROW_COUNT;
                    // PQcmdTuples gives the affected rows as text, for example "3" after an UPDATE
                    // of three rows, and an empty string for commands that have no such number. In
                    // that case the count stays unknown rather than becoming 0.
                    char const* const tuples = PQcmdTuples(m_serverResult);
                    if ((nullptr != tuples) && ('\0' != *tuples))
                    {
                        uint64_t const count = NumberConverter::ConvertStringToUInt64(tuples, false);
                        m_rowCount = (count >= MAX_ROW_COUNT) ? MAX_ROW_COUNT : count;
                    }
                    break;
                }
                // This status has two meanings. While streaming, the rows arrive as
                // RESULT_SINGLE_ROW and this one closes the stream; in the other modes it carries
                // the rows themselves.
                case RESULT_ROWS:
                    if (m_session.StreamsRows())
                    {
                        // The end marker of a single-row stream.
                        m_hasRows = false;
                    }
                    else
                    {
                        // An empty result gets a known count of 0 here, with m_hasRows false.
                        m_rowCount = static_cast<uint64_t>(PQntuples(m_serverResult));
                        m_hasRows = (0 < m_rowCount);
                    }
                    break;
                // One row is in hand and the number still to come is not known, so m_rowCount
                // stays unknown.
                case RESULT_SINGLE_ROW:
                    m_hasRows = true;
                    break;
                // Other statuses keep the values set at the top: a result set with no rows and an
                // unknown count.
                default:
                    break;
                }
            }
            if (RESULT_SET == m_resultType)
            {
                InitializeColumns(in_recycled);
            }
            else if (in_recycled)
            {
                // A recycled object's columns are not a row count's.
                m_columnSet.Reset(EmptyColumnSet());
            }
        }

        // m_blocksAhead is not zero while a block requested in advance has not been dealt with.
        // Anything thrown while dropping it is swallowed, since an exception leaving a destructor
        // would end the program.
        ZEVResultSet::~ZEVResultSet()
        {
            if (0 != m_blocksAhead)
            {
                // Never closed: the block on its way is nobody's now.
                try
                {
                    m_session.DropAhead(m_executionNumber);
                }
                catch (...)
                {
                }
            }
            ReleaseOwnedBlock();
        }

        // Frees only a block this object owns; a server result that is merely referred to is left
        // alone. Calling it again does nothing, because the pointer is cleared.
        void ZEVResultSet::ReleaseOwnedBlock()
        {
            if (nullptr != m_ownedBlock)
            {
                // m_serverResult may point to the same block. It is cleared first, so it is not
                // left pointing to freed memory.
                if (m_serverResult == m_ownedBlock)
                {
                    m_serverResult = nullptr;
                }
                PQclear(m_ownedBlock);
                m_ownedBlock = nullptr;
            }
        }

        // The logger gets function entrances only at levels above LOG_DEBUG, one step more
        // detailed than the message in SetStatementHandle.
        void ZEVResultSet::LogEntranceNow(char const* in_function)
        {
            KD_TRACE(4, "Entering function");
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() > LOG_DEBUG))
            {
                m_logger->LogFunctionEntrance(NAMESPACE_NAME, CLASS_NAME, in_function);
            }
        }

        // Chooses among six character types by size, fixed length and the Unicode setting. A size
        // above m_maxVarchar makes the column a long type, fixed length or not. With a maximum of
        // 255 and Unicode on, a size of 300 gives T_WLONGVARCHAR, while a BPCHAR of 10 gives
        // T_WCHAR; exactly 255 is not yet long.
        SqlTypeMetadata* ZEVResultSet::CreateCharacterMetaData(uint32_t in_typeOid, int32_t in_size)
        {
            ZEVSettings const& settings = m_session.GetSettings();
            bool const fixedLength = (ZEV_OID_CHAR == in_typeOid) || (ZEV_OID_BPCHAR == in_typeOid);
            int16_t type = 0;
            // Both sides are widened to signed 64 bits, so a negative size compares as a small
            // number and not as a huge unsigned one.
            if (static_cast<int64_t>(settings.m_maxVarchar) < static_cast<int64_t>(in_size))
            {
                type = settings.m_useUnicode ? T_WLONGVARCHAR : T_LONGVARCHAR;
            }
            else if (settings.m_useUnicode)
            {
                type = fixedLength ? T_WCHAR : T_WVARCHAR;
            }
            else
            {
                type = fixedLength ? T_CHAR : T_VARCHAR;
            }
            return MetadataFactory().CreateNewSqlTypeMetadata(type, true, TDW_BUFFER_ATTACHED);
        }

        // Hands out numbers starting at 1, so 0 is not given to a set. Threads may call it at the
        // same time: the atomic addition alone makes the numbers distinct, and no other data is
        // ordered by it, so relaxed ordering is enough.
        uint64_t ZEVColumnSet::NewIdentity()
        {
            static std::atomic<uint64_t> s_last{0};
            return s_last.fetch_add(1, std::memory_order_relaxed) + 1;
        }

        // Copies deeply: each column gets its own metadata objects, so renaming in the copy leaves
        // the original as it was. The renamed mark and the identity are not carried over.
        std::shared_ptr<ZEVColumnSet> ZEVColumnSet::Copy() const
        {
            std::shared_ptr<ZEVColumnSet> copy = std::make_shared<ZEVColumnSet>();
            for (uint16_t column = 0; column < m_columns.GetColumnCount(); ++column)
            {
                IColumn const* const from = m_columns.GetColumn(column);
                std::unique_ptr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata(*from->GetColumnMetadata()));
                AutoPtr<SqlTypeMetadata> metadata = from->GetMetadata()->Clone();
                // These pointers must refer to the copy's own metadata, not the original's,
                // because ConvertColumnNamesToUpperCase writes through them. They are borrowed;
                // the column added on the next line takes over the object.
                copy->m_columnMetadata.push_back(columnMetadata.get());
                copy->m_columns.AddColumn(new DAZResultSetColumn(metadata.Detach(), columnMetadata.release()));
            }
            // The remaining members are plain values, and the lists among them run parallel to the
            // columns, so a member added to the set has to be added here as well.
            copy->m_types = m_types;
            copy->m_formats = m_formats;
            copy->m_oids = m_oids;
            copy->m_attach = m_attach;
            copy->m_hasBinaryColumn = m_hasBinaryColumn;
            copy->m_sources = m_sources;
            copy->m_descriptionNumber = m_descriptionNumber;
            copy->m_odbc3Types = m_odbc3Types;
            copy->m_extendedVersion = m_extendedVersion;
            copy->m_versionText = m_versionText;
            copy->m_moneyFractionDigits = m_moneyFractionDigits;
            return copy;
        }

        // Finds the columns at the lowest cost: first the object's own set from its last use, then
        // the set the session keeps, and only then a newly built one. Afterwards it copies the
        // per-column plans into this result, where they can change without touching the shared
        // set.
        void ZEVResultSet::InitializeColumns(bool in_ownFirst)
        {
            // The version's text is compared as the server reported it: only a set that is made
            // anew needs it as a number.
            m_session.CheckConnectionStatus();
            char const* const versionText = PQextendedProtocolVersion(m_session.GetPGConn());
            ZEVColumnSet const& own = *m_columnSet;
            std::shared_ptr<ZEVColumnSet> kept;
            // The shared empty set is ruled out because it describes no result. A renamed set is
            // ruled out because its sources still hold the server's spelling, so Matches would
            // accept it and the upper-case names would show up in the next result.
            if (in_ownFirst && (&own != EmptyColumnSet().get()) && !own.m_renamed && Matches(own, versionText))
            {
                // A recycled object's own columns, of the same description: the same objects serve.
            }
            else if ((kept = m_session.ReusableColumnSet(m_executionNumber, m_describeOnly)) &&
                     Matches(*kept, versionText))
            {
                // The set is now shared with the session, and perhaps with other results, so it
                // must not be changed in place.
                m_columnSet.Reset(std::move(kept));
            }
            else
            {
                m_columnSet.Reset(BuildColumns(m_session.GetExtendedProtocolVersion()));
                m_columnSet->m_versionText = ColumnText(versionText);
                m_columnSet->m_descriptionNumber = PQrowDescriptionNumber(m_serverResult);
                // Kept after the version text and description number are filled in, as Matches
                // reads both when a later result asks for this set.
                m_session.KeepColumnSet(m_columnSet.Shared(), m_executionNumber, m_describeOnly);
            }
            size_t const count = m_columnSet->m_attach.size();
            // The vector holds the kinds from the second column on, so five columns need four
            // entries. The test keeps count - 1 from wrapping around to a huge size when there are
            // no columns.
            m_moreValueKinds.resize((count > 1) ? count - 1 : 0);
            for (size_t column = 0; column < count; ++column)
            {
                ValueKind(column).m_attach = m_columnSet->m_attach[column];
            }
            // The copied plans already suit ISO dates, so only another style needs a correction.
            if (!m_dateStyle.IsIso())
            {
                ApplyDateStyle(m_dateStyle);
            }
        }

        // Switches the date and timestamp columns between the plan from the column set and
        // ATTACH_NEVER, which applies under any style but ISO. The set keeps the original plans,
        // so going back to ISO restores them exactly. Columns of other types are not touched.
        void ZEVResultSet::ApplyDateStyle(ZEVDateStyle in_style)
        {
            m_dateStyle = in_style;
            size_t const count = m_columnSet->m_attach.size();
            for (size_t column = 0; column < count; ++column)
            {
                TDWType const type = m_columnSet->m_types[column];
                if ((TDW_SQL_TYPE_DATE == type) || (TDW_SQL_TYPE_TIMESTAMP == type))
                {
                    ValueKind(column).m_attach =
                        in_style.IsIso() ? m_columnSet->m_attach[column] : static_cast<uint8_t>(ATTACH_NEVER);
                }
            }
        }

        // Stops a date in another style from being misread. Text that begins as an ISO date passes
        // under every style. Under the ISO style other text passes too, unless it is recognised as
        // another style's date; under any other style everything else raises SQLSTATE 22007, the
        // code for an invalid datetime format.
        void ZEVResultSet::RaiseIfUnreadableDate(uint16_t in_column, char const* in_text, uint32_t in_length,
                                                 bool in_timestamp) const
        {
            if (ZEVConverterUtilities::BeginsAsIsoDate(in_text, in_length) ||
                (m_dateStyle.IsIso() && !ZEVConverterUtilities::BeginsAsOtherStyleDate(in_text, in_length)))
            {
                return;
            }
            // A column index beyond the known sources gives an empty name, so building the message
            // cannot read past the list.
            std::string const name =
                (in_column < m_columnSet->m_sources.size()) ? m_columnSet->m_sources[in_column].m_name : std::string();
            std::string const text = (nullptr == in_text) ? std::string() : std::string(in_text, in_length);
            // The order is that of the message's parameters: the column number counted from 1, its
            // name, the kind of value, the text and the date style. Column index 0 is therefore
            // reported as 1.
            std::vector<kadro_wstring> const parameters{
                kadro_wstring(std::to_string(in_column + 1).c_str()), FromUtf8(name.c_str()),
                kadro_wstring(in_timestamp ? "timestamp" : "date"), FromUtf8(text.c_str()),
                kadro_wstring(m_dateStyle.Name().c_str())};
            KDTHROW(ErrorException(SQLState("22007"), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVDateStyleUnreadable"), parameters));
        }

        // Tells whether a set built earlier describes this server result exactly, going from cheap
        // tests to costly ones. BuildColumns and this method belong together: a property of the
        // result that influences the columns must be recorded there and compared here, or a reused
        // set would describe the wrong columns.
        bool ZEVResultSet::Matches(ZEVColumnSet const& in_set, char const* in_versionText) const
        {
            int const fieldCount = PQnfields(m_serverResult);
            // These are inputs that the field comparison would not notice: the ODBC version
            // decides the date and time codes, the protocol version decides which names exist, and
            // the money digits become the scale of money columns. The equal column count also
            // keeps the index into m_sources in range below.
            if ((in_set.m_odbc3Types != m_odbc3Types) || !SameColumnText(in_set.m_versionText, in_versionText) ||
                (in_set.m_moneyFractionDigits != m_session.GetMoneyFractionDigits()) ||
                (in_set.m_sources.size() != static_cast<size_t>(fieldCount)))
            {
                return false;
            }
            // Equal numbers settle the question without looking at the fields. Zero identifies
            // nothing, so two zeros are not taken as a match and the fields are compared.
            uint64_t const number = PQrowDescriptionNumber(m_serverResult);
            if ((0 != number) && (number == in_set.m_descriptionNumber))
            {
                // Read from the same bytes as the set's own description.
                return true;
            }
            // Taken from the set, but it holds for the current result too, since the version texts
            // were found equal above.
            bool const extended = (in_set.m_extendedVersion >= 1);
            for (int column = 0; column < fieldCount; ++column)
            {
                ZEVColumnSource const& source = in_set.m_sources[static_cast<size_t>(column)];
                if ((source.m_oid != PQftype(m_serverResult, column)) ||
                    (source.m_modifier != PQfmod(m_serverResult, column)) ||
                    (source.m_format != PQfformat(m_serverResult, column)) ||
                    (source.m_table != PQftable(m_serverResult, column)) ||
                    (source.m_tableColumn != PQftablecol(m_serverResult, column)) ||
                    !SameColumnText(source.m_name, PQfname(m_serverResult, column)))
                {
                    return false;
                }
                // Below version 1 these properties are not recorded in the sources, so there is
                // nothing to compare them with.
                if (extended && ((source.m_nullable != PQfnullable(m_serverResult, column)) ||
                                 (source.m_incrementable != PQfincrementable(m_serverResult, column)) ||
                                 !SameColumnText(source.m_schemaName, PQfschemaname(m_serverResult, column)) ||
                                 !SameColumnText(source.m_tableName, PQftablename(m_serverResult, column)) ||
                                 !SameColumnText(source.m_columnName, PQfcolumnname(m_serverResult, column)) ||
                                 !SameColumnText(source.m_catalogName, PQfcatalogname(m_serverResult, column))))
                {
                    return false;
                }
            }
            // Also reached by a result without columns, when the set has none either.
            return true;
        }

        // Makes one column per server field: the type's oid selects a rule, the rule selects the
        // SQL type and sizes, and the names follow. The lists in the set stay parallel, so the
        // same index means the same column in all of them. Needs a server result whose fields can
        // be read.
        std::shared_ptr<ZEVColumnSet> ZEVResultSet::BuildColumns(int32_t in_extendedVersion)
        {
            std::shared_ptr<ZEVColumnSet> set = std::make_shared<ZEVColumnSet>();
            ZEVSettings const& settings = m_session.GetSettings();
            int const fieldCount = PQnfields(m_serverResult);
            set->m_types.reserve(static_cast<size_t>(fieldCount));
            set->m_attach.reserve(static_cast<size_t>(fieldCount));
            // Resized rather than reserved, because the loop fills the sources by index while the
            // other lists grow with push_back.
            set->m_sources.resize(static_cast<size_t>(fieldCount));
            set->m_odbc3Types = m_odbc3Types;
            set->m_extendedVersion = in_extendedVersion;
            set->m_moneyFractionDigits = m_session.GetMoneyFractionDigits();
            int32_t const extendedVersion = in_extendedVersion;
            // Used as the catalog name when the server does not report one for each column;
            // otherwise it is left empty and the session is not asked.
            kadro_wstring const database = (extendedVersion < 1) ? m_session.GetDatabase() : kadro_wstring();
            // ODBC 3 renumbered the datetime types: a date is 91 there and 9 in ODBC 2. An
            // application must get the codes of the version it asked for.
            int16_t const dateType = m_odbc3Types ? SQL_TYPE_DATE : SQL_DATE;
            int16_t const timeType = m_odbc3Types ? SQL_TYPE_TIME : SQL_TIME;
            int16_t const timestampType = m_odbc3Types ? SQL_TYPE_TIMESTAMP : SQL_TIMESTAMP;
            for (int column = 0; column < fieldCount; ++column)
            {
                uint32_t const oid = PQftype(m_serverResult, column);
                int32_t const modifier = PQfmod(m_serverResult, column);
                // The size for every rule that sets none of its own. It affects character columns
                // only, as the length step after the switch skips the others.
                int32_t size = static_cast<int32_t>(settings.m_maxVarchar);
                char const* typeName = "unknown";
                std::unique_ptr<SqlTypeMetadata> metadata;
                std::unique_ptr<DAZColumnMetadata> columnMetadata(new DAZColumnMetadata());
                // Despite its name it also serves the binary, date, time and GUID columns. What
                // its uses share is that the value's buffer is owned by the data object, while
                // character columns attach to one from outside.
                auto numeric = [&](int16_t in_type, bool in_unsigned)
                { metadata.reset(MetadataFactory().CreateNewSqlTypeMetadata(in_type, in_unsigned, TDW_BUFFER_OWNED)); };
                ZEVServerType const* const known = ZEVFindServerType(oid);
                // An oid missing from the catalog falls under the same rule as an entry marked
                // UNKNOWN: a character column with the type name "unknown".
                ZEVColumnRule const rule = (nullptr == known) ? ZEVColumnRule::UNKNOWN : known->m_column;
                if (ZEVColumnRule::UNKNOWN != rule)
                {
                    typeName = known->m_name;
                }
                switch (rule)
                {
                case ZEVColumnRule::BOOLEAN:
                    // As text, a boolean is a T_VARCHAR of 5 characters, even with the Unicode
                    // setting on; otherwise it is a single bit.
                    if (settings.m_boolsAsChar)
                    {
                        size = 5;
                        metadata.reset(
                            MetadataFactory().CreateNewSqlTypeMetadata(T_VARCHAR, true, TDW_BUFFER_ATTACHED));
                    }
                    else
                    {
                        size = 1;
                        numeric(T_BIT, false);
                    }
                    break;
                case ZEVColumnRule::BYTEA:
                case ZEVColumnRule::GEOMETRY:
                    set->m_hasBinaryColumn = true;
                    // Geometry is long binary whatever m_byteaAsLongVarBinary says. The long form
                    // reports sizes of 0, while the short form is limited to m_maxBytea.
                    if ((ZEVColumnRule::GEOMETRY == rule) || settings.m_byteaAsLongVarBinary)
                    {
                        numeric(T_LONGVARBINARY, false);
                        metadata->SetDisplaySize(0);
                        metadata->SetColumnSize(0);
                    }
                    else
                    {
                        numeric(T_VARBINARY, false);
                        metadata->SetColumnSize(settings.m_maxBytea);
                        // A binary column's reported size is its column description's size.
                        metadata->SetLengthOrIntervalPrecision(settings.m_maxBytea);
                        columnMetadata->m_charOrBinarySize = settings.m_maxBytea;
                    }
                    break;
                case ZEVColumnRule::BIGINT:
                    numeric(T_BIGINT, false);
                    break;
                case ZEVColumnRule::SMALLINT:
                    numeric(T_SMALLINT, false);
                    break;
                case ZEVColumnRule::INTEGER:
                    numeric(T_INTEGER, false);
                    break;
                case ZEVColumnRule::UNSIGNED_INTEGER:
                    numeric(T_INTEGER, true);
                    break;
                case ZEVColumnRule::TEXT:
                case ZEVColumnRule::SUPER:
                {
                    bool const super = (ZEVColumnRule::SUPER == rule);
                    int16_t type = 0;
                    // A SUPER value is long text regardless of m_textAsLongVarchar, with a size of
                    // 0x400000, which is 4194304 characters. Plain text that is not made long
                    // keeps the m_maxVarchar size set above.
                    if (super || settings.m_textAsLongVarchar)
                    {
                        type = settings.m_useUnicode ? T_WLONGVARCHAR : T_LONGVARCHAR;
                        size = super ? 0x400000 : static_cast<int32_t>(settings.m_maxLongVarchar);
                    }
                    else
                    {
                        type = settings.m_useUnicode ? T_WVARCHAR : T_VARCHAR;
                    }
                    metadata.reset(MetadataFactory().CreateNewSqlTypeMetadata(type, true, TDW_BUFFER_ATTACHED));
                    break;
                }
                case ZEVColumnRule::REAL:
                case ZEVColumnRule::FLOAT:
                {
                    bool const isReal = (ZEVColumnRule::REAL == rule);
                    numeric(isReal ? T_REAL : T_FLOAT, false);
                    // Nine and seventeen significant decimal digits are enough to write an IEEE
                    // single and double as text and read the same value back. The radix of 10 says
                    // that the precision counts decimal digits.
                    int16_t const digits = isReal ? 9 : 17;
                    metadata->SetColumnSize(static_cast<uint32_t>(digits));
                    metadata->SetPrecision(digits);
                    metadata->SetNumPrecRadix(10);
                    metadata->SetScale(0);
                    break;
                }
                case ZEVColumnRule::ABSTIME:
                    numeric(timestampType, false);
                    // No fraction digits, unlike the TIMESTAMP rule, which has six for
                    // microseconds.
                    metadata->SetScale(0);
                    metadata->SetPrecision(0);
                    break;
                case ZEVColumnRule::MONEY:
                    numeric(T_DECIMAL, false);
                    metadata->SetIsFixedPrecScale(true);
                    metadata->SetPrecision(38);
                    // Money carries the fraction digits of the session's currency.
                    metadata->SetScale(m_session.GetMoneyFractionDigits());
                    break;
                case ZEVColumnRule::DATE:
                    numeric(dateType, false);
                    break;
                case ZEVColumnRule::TIME:
                    numeric(timeType, false);
                    break;
                case ZEVColumnRule::TIMESTAMP:
                    numeric(timestampType, false);
                    metadata->SetScale(6);
                    metadata->SetPrecision(6);
                    break;
                case ZEVColumnRule::NUMERIC:
                    numeric(T_NUMERIC, false);
                    // The modifier packs precision and scale as (precision << 16 | scale) + 4.
                    // NUMERIC(10,2) arrives as 655366: less 4 it is 655362, whose upper half is 10
                    // and whose lower 16 bits are 2. Without a declared precision the modifier is
                    // not positive, and 28 and 6 are reported.
                    if (modifier > 0)
                    {
                        metadata->SetPrecision(static_cast<int16_t>((modifier - 4) >> 16));
                        metadata->SetScale(static_cast<int16_t>((modifier - 4) & 0xFFFF));
                    }
                    else
                    {
                        metadata->SetPrecision(28);
                        metadata->SetScale(6);
                    }
                    break;
                case ZEVColumnRule::GUID:
                    numeric(T_GUID, false);
                    break;
                case ZEVColumnRule::CHARACTER:
                    // The catalog either names a source for the size or gives a positive size
                    // directly. For its other values the modifier is used as it stands, and if
                    // that is -1 the m_maxVarchar default remains.
                    if (ZEV_SIZE_MAX_LONG_VARCHAR == known->m_characterSize)
                    {
                        size = static_cast<int32_t>(settings.m_maxLongVarchar);
                    }
                    else if (ZEV_SIZE_FROM_MODIFIER == known->m_characterSize)
                    {
                        // A character modifier includes 4 extra bytes, so VARCHAR(20) arrives as
                        // 24 and gives 20. A modifier of -1 means that no length was declared.
                        size = (-1 == modifier) ? static_cast<int32_t>(settings.m_maxVarchar) : modifier - 4;
                    }
                    else if (0 < known->m_characterSize)
                    {
                        size = known->m_characterSize;
                    }
                    else if (-1 != modifier)
                    {
                        size = modifier;
                    }
                    metadata.reset(CreateCharacterMetaData(oid, size));
                    break;
                case ZEVColumnRule::UNKNOWN:
                    // The size is still m_maxVarchar here, which is not above the limit, so an
                    // unknown type does not become a long type.
                    metadata.reset(CreateCharacterMetaData(oid, size));
                    break;
                }
                metadata->SetTypeName(kadro_wstring(typeName));
                metadata->SetDataSourceType(static_cast<int16_t>(oid));
                if (metadata->IsCharacterType() || metadata->IsWideCharacterType())
                {
                    // A negative size is turned into 0 before the conversion, which would
                    // otherwise make it a length of billions.
                    uint32_t const length = (size < 0) ? 0u : static_cast<uint32_t>(size);
                    columnMetadata->m_charOrBinarySize = length;
                    metadata->SetLengthOrIntervalPrecision(length);
                }
                kadro_wstring const name = FromUtf8(PQfname(m_serverResult, column));
                columnMetadata->m_name = name;
                columnMetadata->m_label = name;
                columnMetadata->m_unnamed = false;
                columnMetadata->m_updatable = 2;
                // Older servers describe neither nullability nor the source table. The column then
                // counts as nullable, which is also the result of a non-zero PQfnullable in the
                // other branch.
                if (extendedVersion < 1)
                {
                    columnMetadata->m_catalogName = database;
                    columnMetadata->m_nullable = 1;
                }
                else
                {
                    columnMetadata->m_nullable = (0 == PQfnullable(m_serverResult, column)) ? 0 : 1;
                    columnMetadata->m_autoUnique = (0 != PQfincrementable(m_serverResult, column));
                    columnMetadata->m_schemaName = FromUtf8(PQfschemaname(m_serverResult, column));
                    columnMetadata->m_tableName = FromUtf8(PQftablename(m_serverResult, column));
                    columnMetadata->m_baseColumnName = FromUtf8(PQfcolumnname(m_serverResult, column));
                    columnMetadata->m_catalogName = FromUtf8(PQfcatalogname(m_serverResult, column));
                }
                // Runs after the server's own answers are stored, so whatever the session changes
                // in the metadata stands.
                m_session.UpdateColumnMetadata(PQftable(m_serverResult, column), PQftablecol(m_serverResult, column),
                                               *columnMetadata);
                // Keeps the server's raw answers, before any conversion, for Matches to compare
                // with a later result.
                ZEVColumnSource& source = set->m_sources[static_cast<size_t>(column)];
                source.m_oid = oid;
                source.m_modifier = modifier;
                source.m_format = PQfformat(m_serverResult, column);
                source.m_table = PQftable(m_serverResult, column);
                source.m_tableColumn = PQftablecol(m_serverResult, column);
                source.m_name = ColumnText(PQfname(m_serverResult, column));
                if (extendedVersion >= 1)
                {
                    source.m_nullable = PQfnullable(m_serverResult, column);
                    source.m_incrementable = PQfincrementable(m_serverResult, column);
                    source.m_schemaName = ColumnText(PQfschemaname(m_serverResult, column));
                    source.m_tableName = ColumnText(PQftablename(m_serverResult, column));
                    source.m_columnName = ColumnText(PQfcolumnname(m_serverResult, column));
                    source.m_catalogName = ColumnText(PQfcatalogname(m_serverResult, column));
                }
                set->m_types.push_back(metadata->GetTDWType());
                set->m_formats.push_back(source.m_format);
                set->m_oids.push_back(oid);
                // The plan depends on both the chosen type and the server's type. This is the
                // shared original that InitializeColumns copies and ApplyDateStyle goes back to.
                set->m_attach.push_back(AttachPlan(metadata->GetTDWType(), oid));
                // A borrowed pointer, used later for renaming; it stays valid as long as the
                // column in m_columns does. It must be taken before the release below, which
                // empties the smart pointer.
                set->m_columnMetadata.push_back(columnMetadata.get());
                // Ownership is given up only here, at the end of the loop body, so an exception in
                // the steps before still frees both objects.
                SqlTypeMetadata* const rawMetadata = metadata.release();
                DAZColumnMetadata* const rawColumn = columnMetadata.release();
                set->m_columns.AddColumn(new DAZResultSetColumn(rawMetadata, rawColumn));
            }
            return set;
        }

        DAZResultType ZEVResultSet::GetResultType()
        {
            return m_resultType;
        }

        // A describe-only result answers false even when a count was set, since nothing was
        // executed.
        bool ZEVResultSet::HasRowCount()
        {
            LogEntrance("HasRowCount");
            return !m_describeOnly && (ROW_COUNT_UNKNOWN != m_rowCount);
        }

        bool ZEVResultSet::GetRowCount(uint64_t& out_count)
        {
            LogEntrance("GetRowCount");
            // Written even when the method returns false; the caller must then not take the value
            // for a count, as it may be ROW_COUNT_UNKNOWN.
            out_count = m_rowCount;
            return HasRowCount();
        }

        IColumns* ZEVResultSet::GetSelectColumns()
        {
            LogEntrance("GetSelectColumns");
            // The pointer belongs to the column set. Renaming the columns or reopening this object
            // may replace the set, so the pointer should be fetched again after either.
            return &m_columnSet->m_columns;
        }

        // Result sets that share one column set return the same number, so a caller can tell that
        // the columns are unchanged without comparing them.
        uint64_t ZEVResultSet::GetColumnsIdentity() const
        {
            return m_columnSet->m_identity;
        }

        // Adds with a ceiling: MAX_ROW_COUNT is final, and once it is reached further counts are
        // ignored. With 10 known, adding 5 gives 15; with MAX_ROW_COUNT - 1 known, adding 5 gives
        // MAX_ROW_COUNT. The argument is lowered to the ceiling too when it exceeds it.
        void ZEVResultSet::AddRowCount(uint64_t& io_count)
        {
            if (MAX_ROW_COUNT == m_rowCount)
            {
                return;
            }
            bool const saturated = (io_count >= MAX_ROW_COUNT);
            if (saturated)
            {
                io_count = MAX_ROW_COUNT;
            }
            // The first known count replaces the unknown marker; adding to the marker would give a
            // meaningless number.
            if ((ROW_COUNT_UNKNOWN == m_rowCount) || saturated)
            {
                m_rowCount = io_count;
                return;
            }
            uint64_t const sum = m_rowCount + io_count;
            m_rowCount = ((sum < m_rowCount) || (sum > MAX_ROW_COUNT)) ? MAX_ROW_COUNT : sum;
        }

        // Reads on in the same execution and adds each result to the owning list, stopping after
        // the first one that has rows. That result set then carries the execution on, so the
        // session is given back here only if none was found. The work is done once; later calls
        // return at the top.
        void ZEVResultSet::NextResultSet()
        {
            if (m_followingResultsDone)
            {
                return;
            }
            bool failed = false;
            try
            {
                for (ZEVResultSet* next = m_session.GetNextResult(m_executionNumber); nullptr != next;
                     next = m_session.GetNextResult(m_executionNumber))
                {
                    // Asked before the object is handed on or deleted, because after the delete it
                    // could no longer be read.
                    DAZResultType const type = next->GetResultType();
                    if (nullptr != m_owningResults)
                    {
                        // The list takes ownership, and the new result gets the same list so that
                        // it can add its own followers there. With no list nobody would own the
                        // object, so it is deleted.
                        m_owningResults->AddResult(next);
                        next->SetOwningResults(m_owningResults);
                    }
                    else
                    {
                        delete next;
                    }
                    if (RESULT_SET == type)
                    {
                        // From here on the session belongs to the new result set; giving it back
                        // now would take it away while rows are still to be read.
                        m_executionHandedOver = true;
                        break;
                    }
                }
            }
            catch (ErrorException& e)
            {
                if (nullptr == m_owningResults)
                {
                    // Nowhere to keep it for later: the caller must see it now.
                    failed = true;
                }
                else
                {
                    // The results before the error stay usable, and the error is raised when the
                    // application reaches this entry.
                    m_owningResults->AddResult(ZEVErrorResult::FromException(e, m_logger));
                }
                // Set before the session is given back, so a failure in GiveBack does not make a
                // later call read from the session again.
                m_followingResultsDone = true;
                if (!m_executionHandedOver)
                {
                    m_session.GiveBack(m_executionNumber);
                }
                if (failed)
                {
                    // Passes on the original exception, after the session has been given back.
                    throw;
                }
                return;
            }
            m_followingResultsDone = true;
            if (!m_executionHandedOver)
            {
                m_session.GiveBack(m_executionNumber);
            }
        }

        // Changes the name and the label in place; the names recorded in m_sources keep the
        // server's spelling.
        void ZEVResultSet::ConvertColumnNamesToUpperCase()
        {
            // The session's kept set is no longer kept; one still shared is copied before it
            // changes, so no other result set sees the new names.
            m_session.ForgetColumnSet(m_columnSet.get());
            // Tested after the session has let go of the set, because the session's own share
            // would count as a user and force a copy that is not needed.
            if (!m_columnSet.IsOnlyUser())
            {
                m_columnSet.Reset(m_columnSet->Copy());
            }
            for (DAZColumnMetadata* column : m_columnSet->m_columnMetadata)
            {
                column->m_name.ToUpper(kadro_wstring::LOCALE_DEFAULT);
                column->m_label.ToUpper(kadro_wstring::LOCALE_DEFAULT);
            }
            // Keeps InitializeColumns from using this set again when the object is recycled, since
            // by its recorded sources it would still match.
            m_columnSet->m_renamed = true;
        }

        void ZEVResultSet::SetStatementHandle(uint64_t in_handle)
        {
            m_statementHandle = in_handle;
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_DEBUG))
            {
                m_logger->LogDebug(NAMESPACE_NAME, CLASS_NAME, "SetStatementHandle", "%d", static_cast<int>(in_handle));
            }
        }

        // For a described prepared statement this is the number of its parameters; for other
        // results libpq reports 0.
        int ZEVResultSet::GetInputParamNum() const
        {
            return PQnparams(m_serverResult);
        }

        // The index starts at 0 and must be below GetInputParamNum.
        Oid ZEVResultSet::GetParamOid(int in_index) const
        {
            return PQparamtype(m_serverResult, in_index);
        }

        // The base version has no way to move through rows and reports the end at once.
        bool ZEVResultSet::MoveToNextRow()
        {
            return false;
        }
    }
}
