/*
 * Collects the errors and warnings posted on an ODBC handle as diagnostic records, next to header
 * fields that describe the last execution. Forward sends a post down a path chosen by its form;
 * each path settles the SQLSTATE and the message text and ends in PostDiagnostic, which takes a
 * record from a pool, maps its row through the registered mapper if there is one, and fills it.
 * Records, header, locale and the cached truncation text are changed under m_criticalSection,
 * while the mapper is swapped atomically without it. Two flags remember whether an error or a
 * warning was posted, and ClearPosted relies on them to know if there is work.
 */
#include "Diagnostics/DiagManager.h"

#include "Diagnostics/IParameterSetMapper.h"
#include "Diagnostics/StateUtilities.h"
#include "Diagnostics/TruncationWarning.h"
#include "Exceptions/DataWarningOrError.h"
#include "Support/ErrorException.h"
#include "Support/IMessageSource.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <limits>
#include <new>

namespace Kadro
{
    namespace ODBC
    {
        using Support::CriticalSectionGuard;
        using Support::DiagState;
        using Support::ErrorException;
        using Support::kadro_wstring;
        using Support::SQLState;
        using Support::WarningPost;

        // Used both to recognise a truncation warning among keyed posts and to load its text, so
        // the cached text always belongs to the key that was matched.
        Support::kadro_wstring const TRUNCATION_WARNING_KEY("StrRightTruncWarn");

        namespace
        {
            // These are the values an application sets for SQL_ATTR_ODBC_VERSION, so 3.80 is
            // written 380.
            uint32_t const ODBC_VERSION_2 = 2;
            uint32_t const ODBC_VERSION_3 = 3;
            uint32_t const ODBC_VERSION_3_80 = 380;

            // The result type reaches OnNewResultInfo as a plain int, which is checked there
            // against these two.
            int const RESULT_TYPE_ROW_COUNT = 0;
            int const RESULT_TYPE_RESULT_SET = 1;
        }

        // Appends exactly one record to io_inUse, and callers then find it at the back. It may
        // still hold the contents of an earlier use, so it has to be initialized before anyone
        // reads it.
        void DiagManager::DiagRecordPool::Acquire(RecordVector& io_inUse)
        {
            if (io_inUse.empty() && (1 == m_records.size()))
            {
                // The usual case after a clear: one record in the pool, moved without allocating.
                io_inUse.swap(m_records);
                return;
            }
            if (m_records.empty())
            {
                io_inUse.push_back(std::unique_ptr<DiagRecord>(new DiagRecord()));
                return;
            }
            // Popped only after the push: if the push runs out of memory, the record is still in
            // the pool.
            io_inUse.push_back(std::move(m_records.back()));
            m_records.pop_back();
        }

        void DiagManager::DiagRecordPool::Release(std::unique_ptr<DiagRecord> in_record)
        {
            KD_ASSERT(in_record);
            m_records.push_back(std::move(in_record));
        }

        // Leaves io_records empty on each path. With an empty pool the two vectors just trade
        // places, which needs no memory.
        void DiagManager::DiagRecordPool::ReleaseAll(RecordVector& io_records)
        {
            if (m_records.empty())
            {
                m_records.swap(io_records);
                return;
            }
            try
            {
                // The only step here that can run out of memory. With 1 record in the pool and 3
                // coming in, room for 4 is made first, so the loop below cannot fail halfway and
                // split the records between the two vectors.
                m_records.reserve(m_records.size() + io_records.size());
            }
            catch (std::bad_alloc const&)
            {
                // Out of memory: give the records up instead of keeping them.
                io_records.clear();
                return;
            }
            for (std::unique_ptr<DiagRecord>& record : io_records)
            {
                m_records.push_back(std::move(record));
            }
            io_records.clear();
        }

        // The truncation state is worked out once here, so that PostTruncationWarnings need not
        // look it up for each cell. The truncation text is loaded only when it is first needed.
        DiagManager::DiagManager(Support::IMessageSource& in_messageSource, kadro_wstring const& in_serverName,
                                 kadro_wstring const& in_connectionName) :
            m_serverName(in_serverName),
            m_connectionName(in_connectionName), m_truncationState(StateUtilities::GetODBC3xState(Support::DIAG_01004)),
            m_locale(Support::KadroSettingReader::GetDriverLocale()), m_messageSource(in_messageSource),
            m_parameterSetMapper(nullptr), m_cachedTruncationNativeError(-1), m_isTruncationTextCached(false),
            m_errorPosted(false), m_warningPosted(false), m_areRecordsSorted(false), m_odbcVersion(ODBC_VERSION_3_80)
        {
        }

        DiagManager::~DiagManager() {}

        // A value that is not one of the three throws before the assignment, so the old version
        // stays in force. Records already posted keep the SQLSTATE they were given.
        void DiagManager::SetODBCVersion(uint32_t in_version)
        {
            if ((ODBC_VERSION_2 != in_version) && (ODBC_VERSION_3 != in_version) && (ODBC_VERSION_3_80 != in_version))
            {
                KDTHROW(ErrorException(Support::DIAG_INVALID_ATTR_VAL, Support::ODBC_ERROR,
                                       kadro_wstring("InvalidAttrVal")));
            }
            m_odbcVersion = in_version;
        }

        // Only the three known versions can be asked for. Any other number gives false, even a
        // smaller one: with the version at 380, asking for 300 is false.
        bool DiagManager::IsAtLeastODBCVersion(uint32_t in_version) const
        {
            // Read once, so that the comparisons within a case all see the same value.
            uint32_t const version = m_odbcVersion;
            switch (in_version)
            {
            case ODBC_VERSION_3_80:
                return ODBC_VERSION_3_80 == version;
            case ODBC_VERSION_3:
                return (ODBC_VERSION_3 == version) || (ODBC_VERSION_3_80 == version);
            case ODBC_VERSION_2:
                return (ODBC_VERSION_2 == version) || (ODBC_VERSION_3 == version) || (ODBC_VERSION_3_80 == version);
            default:
                return false;
            }
        }

        void DiagManager::SetLocale(std::string const& in_locale)
        {
            CriticalSectionGuard guard(m_criticalSection);
            if (in_locale == m_locale)
            {
                return;
            }
            m_locale = in_locale;
            // Only the flag is dropped, not the text, because truncation records posted earlier
            // still point at it. The next truncation warning loads the text in the new locale.
            m_isTruncationTextCached = false;
        }

        // One mapper at a time: each registration must be ended by UnregisterParameterSetMapper
        // with the same mapper before the next one, or the process aborts.
        void DiagManager::RegisterParameterSetMapper(IParameterSetMapper const& in_mapper)
        {
            // Every execution registers one: no lock. A posting on another thread sees the mapper
            // or none, and the mapper outlives the registration.
            if (nullptr != m_parameterSetMapper.exchange(&in_mapper))
            {
                KD_ABORT("Calling RegisterParameterSetMapper() when a mapper is already registered!");
            }
        }

        void DiagManager::UnregisterParameterSetMapper(IParameterSetMapper const& in_mapper)
        {
            // The mapper is taken away before the users are counted, while a posting counts itself
            // before it loads the mapper. So a posting that got the old mapper shows up in the
            // count below, and one that comes later finds null. Reversing either order would let a
            // posting slip through with a mapper about to be destroyed.
            if (&in_mapper != m_parameterSetMapper.exchange(nullptr))
            {
                KD_ABORT("Unregistering mapper which wasn't registered!");
            }
            // The mapper may be destroyed once this returns: a posting that may still use it (it
            // counted itself before it read the mapper) holds the lock until it is done, so the lock
            // is waited for only then.
            if (0 != m_mapperUsers.load())
            {
                // Taking the lock and letting it go at once is all that is needed: by then the
                // posting that held it has finished with the mapper.
                CriticalSectionGuard guard(m_criticalSection);
            }
        }

        // States are first resolved to their ODBC 3.x form, and only an application at version 2
        // gets the converted 2.x state.
        SQLState DiagManager::MapState(DiagState in_state) const
        {
            SQLState const state = StateUtilities::GetODBC3xState(in_state);
            return (ODBC_VERSION_2 == m_odbcVersion) ? StateUtilities::ConvertODBC3xTo2xState(state) : state;
        }

        // The caller holds m_criticalSection and sets m_errorPosted or m_warningPosted afterwards.
        // With in_copy false the record only borrows in_text, which must then outlive it; the
        // cached truncation text is posted that way, while texts held in locals are copied.
        void DiagManager::PostDiagnostic(int64_t in_row, int32_t in_column, DiagState in_diagState,
                                         SQLState const& in_sqlState, int32_t in_nativeError,
                                         kadro_wstring const* in_text, bool in_copy)
        {
            // Outside the try block, because a failure here has added no record that would need
            // undoing.
            m_recordPool.Acquire(m_records);
            try
            {
                int64_t row = in_row;
                {
                    // Counted before the mapper is read, for UnregisterParameterSetMapper.
                    struct MapperUse
                    {
                        explicit MapperUse(std::atomic<uint32_t>& io_users) : m_users(io_users)
                        {
                            m_users.fetch_add(1);
                        }
                        // Done in a destructor so that the count also falls when the mapper
                        // throws.
                        ~MapperUse() { m_users.fetch_sub(1); }
                        std::atomic<uint32_t>& m_users;
                    } const use(m_mapperUsers);
                    IParameterSetMapper const* const mapper = m_parameterSetMapper.load();
                    if (nullptr != mapper)
                    {
                        row = mapper->MapDAZIParameterSetToApplicationParameterSet(row);
                    }
                }
                m_records.back()->InitializeRecord(row, in_column, in_diagState, in_sqlState, in_nativeError, in_text,
                                                   in_copy);
                // DropRecordsOfOtherThreads uses this to tell whose record it is.
                m_records.back()->SetPoster(std::this_thread::get_id());
            }
            catch (...)
            {
                // The records stay as they were before this posting.
                std::unique_ptr<DiagRecord> record = std::move(m_records.back());
                m_records.pop_back();
                m_recordPool.Release(std::move(record));
                throw;
            }
            // The new record went to the end whatever its row, so an earlier sort no longer holds.
            m_areRecordsSorted = false;
        }

        // Keyed and exception posts are split here into errors and warnings. Preformatted ones go
        // down one path for both, since their text is finished and only the flag to set differs.
        void DiagManager::Forward(WarningPost const& in_post)
        {
            switch (in_post.GetForm())
            {
            case WarningPost::FORM_KEYED:
                if (in_post.IsError())
                {
                    // A named local, because PostErrorRecord takes a non-const reference.
                    ErrorException error = in_post.ToErrorException();
                    PostErrorRecord(error);
                    return;
                }
                PostKeyedWarning(in_post);
                return;
            case WarningPost::FORM_PREFORMATTED:
                PostPreformatted(in_post);
                return;
            case WarningPost::FORM_EXCEPTION:
                if (in_post.IsError())
                {
                    PostErrorRecord(in_post.GetException());
                    return;
                }
                PostExceptionWarning(in_post);
                return;
            }
        }

        // A SQLSTATE carried by the post itself is used as it stands, without conversion for
        // version 2; only a state key goes through MapState.
        SQLState DiagManager::SQLStateOf(WarningPost const& in_post) const
        {
            return in_post.HasSQLState() ? in_post.GetSQLState() : MapState(in_post.GetState());
        }

        void DiagManager::PostErrorRecord(ErrorException& in_error)
        {
            // Taken before the message is fetched, since SetLocale changes m_locale under the same
            // lock.
            CriticalSectionGuard guard(m_criticalSection);
            DiagState const state = in_error.GetStateKey();
            SQLState const sqlState = in_error.HasCustomState() ? in_error.GetCustomState() : MapState(state);
            kadro_wstring const text = in_error.GetMessageText(&m_messageSource, m_locale);
            int32_t const nativeError = in_error.GetNativeErrorCode(&m_messageSource, m_locale);
            PostDiagnostic(in_error.GetRowNumber(), in_error.GetColumnNumber(), state, sqlState, nativeError, &text,
                           true);
            // Set only after the record is in place, so a posting that throws does not report an
            // error that was never stored.
            m_errorPosted = true;
        }

        // Here the key field of the post holds the finished text and the component field the
        // native error code, so the message source is not asked for anything.
        void DiagManager::PostPreformatted(WarningPost const& in_post)
        {
            CriticalSectionGuard guard(m_criticalSection);
            PostDiagnostic(in_post.GetRow(), in_post.GetColumn(), in_post.GetState(), SQLStateOf(in_post),
                           in_post.GetComponentOrNativeCode(), &in_post.GetKeyOrText(), true);
            (in_post.IsError() ? m_errorPosted : m_warningPosted) = true;
        }

        // The caller holds the lock. Null in_parameters selects the load without parameters; an
        // empty vector still goes to the one with parameters.
        void DiagManager::LoadWarning(DiagState in_diagState, SQLState const& in_sqlState, int in_componentId,
                                      kadro_wstring const& in_key, std::vector<kadro_wstring> const* in_parameters,
                                      int64_t in_row, int32_t in_column)
        {
            kadro_wstring text;
            int nativeError = 0;
            if (nullptr == in_parameters)
            {
                m_messageSource.LoadMessage(m_locale, in_key, in_componentId, text, nativeError);
            }
            else
            {
                m_messageSource.LoadMessage(m_locale, in_key, in_componentId, *in_parameters, text, nativeError);
            }
            PostDiagnostic(in_row, in_column, in_diagState, in_sqlState, nativeError, &text, true);
            m_warningPosted = true;
        }

        void DiagManager::PostKeyedWarning(WarningPost const& in_post)
        {
            CriticalSectionGuard guard(m_criticalSection);
            DiagState const state = in_post.GetState();
            std::vector<kadro_wstring> const* parameters = in_post.GetParameters();
            // The cached text is used only for a post without its own SQLSTATE, with a parameter
            // list, from the ODBC component and with the truncation key. If one of these fails,
            // the message is loaded anew by LoadWarning.
            if (!in_post.HasSQLState() && (nullptr != parameters) &&
                (Support::ODBC_ERROR == in_post.GetComponentOrNativeCode()) &&
                (TRUNCATION_WARNING_KEY == in_post.GetKeyOrText()))
            {
                // Must come before m_cachedTruncationNativeError is read below, because this call
                // fills in both the text and the code.
                kadro_wstring const& text = GetCachedTruncationWarning();
                PostDiagnostic(in_post.GetRow(), in_post.GetColumn(), state, StateUtilities::GetODBC3xState(state),
                               m_cachedTruncationNativeError, &text, false);
                m_warningPosted = true;
                return;
            }
            LoadWarning(state, SQLStateOf(in_post), in_post.GetComponentOrNativeCode(), in_post.GetKeyOrText(),
                        parameters, in_post.GetRow(), in_post.GetColumn());
        }

        void DiagManager::PostExceptionWarning(WarningPost const& in_post)
        {
            ErrorException& error = in_post.GetException();
            SQLState const* sqlState = in_post.HasSQLState() ? &in_post.GetSQLState() : nullptr;
            if (error.HasPreformattedMessage())
            {
                // Held here because the arguments below read m_locale. PostPreformatted takes the
                // same lock again on this thread, so the lock has to be re-entrant.
                CriticalSectionGuard guard(m_criticalSection);
                PostPreformatted(WarningPost::Preformatted(
                    false, in_post.GetState(), sqlState, error.GetNativeErrorCode(&m_messageSource, m_locale),
                    error.GetMessageKeyOrText(), error.GetRowNumber(), error.GetColumnNumber()));
                return;
            }
            // Nothing is loaded yet: PostKeyedWarning does that under the lock. The parameter
            // pointer is never null here, so a truncation warning that arrives as an exception can
            // also use the cached text.
            PostKeyedWarning(WarningPost::Keyed(false, in_post.GetState(), sqlState, error.GetComponentId(),
                                                error.GetMessageKeyOrText(), &error.GetMessageParams(),
                                                error.GetRowNumber(), error.GetColumnNumber()));
        }

        void DiagManager::PostDataWarningOrError(DataWarningOrError& in_exception)
        {
            if (in_exception.IsError())
            {
                PostError(in_exception);
                return;
            }
            // A warning is passed on by its key and component, so its text is looked up when it is
            // posted.
            PostWarning(in_exception.GetStateKey(), in_exception.GetComponentId(), in_exception.GetMessageKeyOrText(),
                        in_exception.GetRowNumber(), in_exception.GetColumnNumber());
        }

        void DiagManager::PostTruncationWarnings(CellCoordinate const* in_truncatedCells, size_t in_count)
        {
            // Returns before the assertion, so a null array is accepted when the count is 0.
            if (0 == in_count)
            {
                return;
            }
            KD_ASSERT(in_truncatedCells);
            // One lock covers the whole batch, so the locale and the cached text cannot change
            // between two cells.
            CriticalSectionGuard guard(m_criticalSection);
            kadro_wstring const& text = GetCachedTruncationWarning();
            for (size_t i = 0; i < in_count; ++i)
            {
                PostDiagnostic(in_truncatedCells[i].m_row, in_truncatedCells[i].m_column, Support::DIAG_01004,
                               m_truncationState, m_cachedTruncationNativeError, &text, false);
                // Set inside the loop in case a later posting throws. If the third of three cells
                // fails, two records are already stored, and without the flag ClearPosted would
                // leave them behind.
                m_warningPosted = true;
            }
        }

        // The caller always asks with the 3.x state. Records hold the state as the application
        // sees it, so under version 2 the question is converted before the comparison.
        bool DiagManager::HasRecordWithODBC3xState(SQLState const& in_odbc3xState)
        {
            SQLState const state = (ODBC_VERSION_2 == m_odbcVersion)
                                       ? StateUtilities::ConvertODBC3xTo2xState(in_odbc3xState)
                                       : in_odbc3xState;
            CriticalSectionGuard guard(m_criticalSection);
            for (std::unique_ptr<DiagRecord> const& record : m_records)
            {
                if (record->GetSQLState() == state)
                {
                    return true;
                }
            }
            return false;
        }

        // The caller holds the lock. The reference is to a member, so it stays valid as long as
        // the manager, though a reload after a change of locale replaces what it reads.
        kadro_wstring const& DiagManager::GetCachedTruncationWarning()
        {
            if (!m_isTruncationTextCached)
            {
                kadro_wstring text;
                int nativeError = -1;
                m_messageSource.LoadMessage(m_locale, TRUNCATION_WARNING_KEY, Support::ODBC_ERROR, text, nativeError);
                // Overwrite in place: earlier truncation records borrow this text.
                m_cachedTruncationText = text;
                m_cachedTruncationNativeError = nativeError;
                // The code is still -1, the value set before the load, or was loaded as -1. A
                // general warning without a row or column is then posted ahead of the truncation
                // record.
                if (-1 == nativeError)
                {
                    PostPreformattedWarning(Support::DIAG_01000, -1, m_cachedTruncationText, -1, -1);
                }
                // Set last, so a load that throws is tried again at the next truncation warning.
                m_isTruncationTextCached = true;
            }
            return m_cachedTruncationText;
        }

        // Only the count that fits the kind of result is filled, and the other becomes -1. A row
        // count result of 5 gives a row count of 5 and a cursor row count of -1; a result set of 5
        // rows gives the reverse.
        void DiagManager::OnNewResultInfo(int16_t in_functionCode, kadro_wstring const& in_function,
                                          bool in_isRowCountKnown, uint64_t in_rowCount, int in_resultType)
        {
            if ((RESULT_TYPE_ROW_COUNT != in_resultType) && (RESULT_TYPE_RESULT_SET != in_resultType))
            {
                KD_ABORT("Invalid enum value %ld", static_cast<long>(in_resultType));
            }
            CriticalSectionGuard guard(m_criticalSection);
            m_header.m_dynamicFunctionCode = in_functionCode;
            m_header.m_dynamicFunction = in_function;

            int64_t rowCount = -1;
            if (in_isRowCountKnown)
            {
                // The header field is signed, so a count of 2^63 or more cannot be held. It is
                // reported as -1, like an unknown count, and the real number goes only to the
                // trace.
                if (in_rowCount <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                {
                    rowCount = static_cast<int64_t>(in_rowCount);
                }
                else
                {
                    KD_TRACE(2, "Rowcount truncated, originally %llu", static_cast<unsigned long long>(in_rowCount));
                }
            }
            if (RESULT_TYPE_ROW_COUNT == in_resultType)
            {
                m_header.m_rowCount = rowCount;
                m_header.m_cursorRowCount = -1;
            }
            else
            {
                m_header.m_cursorRowCount = rowCount;
                m_header.m_rowCount = -1;
            }
        }

        // Only the header goes back to its start values; posted records and both flags stay.
        void DiagManager::OnNoResult()
        {
            CriticalSectionGuard guard(m_criticalSection);
            m_header.Reset();
        }

        // Keeps the records posted by in_kept in their old order, so m_areRecordsSorted needs no
        // change. The two flags are worked out again from what is left.
        void DiagManager::DropRecordsOfOtherThreads(std::thread::id in_kept)
        {
            CriticalSectionGuard guard(m_criticalSection);
            bool error = false;
            bool warning = false;
            DiagRecordPool::RecordVector kept;
            // Room for all records is made before the first one is moved, so the pushes below need
            // no memory.
            kept.reserve(m_records.size());
            for (std::unique_ptr<DiagRecord>& record : m_records)
            {
                if (in_kept != record->GetPoster())
                {
                    m_recordPool.Release(std::move(record));
                    continue;
                }
                // Class 01 is a warning, in either version's states.
                SQLState const& state = record->GetSQLState();
                ((('0' == state[0]) && ('1' == state[1])) ? warning : error) = true;
                kept.push_back(std::move(record));
            }
            // The old vector now holds only emptied pointers, which go away with the local.
            m_records.swap(kept);
            m_errorPosted = error;
            m_warningPosted = warning;
        }

        void DiagManager::ClearPosted()
        {
            CriticalSectionGuard guard(m_criticalSection);
            // The flags stand for the presence of records, so each path that posts one must set a
            // flag, or its record would survive this call.
            if (!m_errorPosted && !m_warningPosted)
            {
                return;
            }
            // The records go to the pool for later postings to reuse, and m_records is left empty.
            m_recordPool.ReleaseAll(m_records);
            m_header.Reset();
            m_errorPosted = false;
            m_warningPosted = false;
        }
    }
}
