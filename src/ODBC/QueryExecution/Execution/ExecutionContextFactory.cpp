/*
 * Turns the bound descriptors of a statement into the context a run executes with, and first
 * collects the values that the application sends at execution time. The factory settles the
 * parameter count, walks parameter by parameter over the rows for lengths that announce late data,
 * and points the pushed parameter converter at each hit. Until that value is in, it gives out no
 * context; once no hit is left it builds the context, or restarts the one kept from the last run.
 * The count, the sets, the pre-converted values and the context live on between runs, and the
 * flags tell which of them the current run may already use.
 */
#include "QueryExecution/Execution/ExecutionContextFactory.h"

#include "Connection/Connection.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "QueryExecution/Execution/PushedParamConverter.h"
#include "Statement/Statement.h"

#include "CInterface/ODBCExports.h"
#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/IConnection.h"
#include "DAZ/IQueryExecutor.h"
#include "Support/AttributeData.h"
#include "Support/ILogger.h"
#include "Tools/KadroTrace.h"
#include "Utilities/ApplicationLength.h"

#include <algorithm>

namespace Kadro
{
    namespace ODBC
    {
        // The walk starts on the first row without moving the iterator, so the sets must hold at
        // least one parameter set; the factory checks this before it makes a walk.
        DataAtExecWalk::DataAtExecWalk(ParameterSets const& in_sets) : m_iterator(in_sets, true), m_onRow(true) {}

        // Once the iterator has run out it is not moved again, so further calls keep answering
        // false.
        bool DataAtExecWalk::Advance()
        {
            if (m_onRow)
            {
                m_onRow = m_iterator.GetNextParameterSet();
            }
            return m_onRow;
        }

        // Tests the current row before moving on, so a caller that has dealt with a hit must call
        // Advance first or it finds the same row again. On a hit the record stays offset to that
        // row. A parameter without a record ends the walk.
        bool DataAtExecWalk::FindNextDataAtExecParam(AppDescriptor& in_apd, uint16_t in_parameter)
        {
            AppDescriptorRecord* record = in_apd.GetRecordIfAny(in_parameter);
            if (nullptr == record)
            {
                m_onRow = false;
                return false;
            }
            uint64_t const bindType = in_apd.GetHeader().GetBindType();
            int64_t const bindOffset = in_apd.GetBindOffsetValue();
            for (; m_onRow; m_onRow = m_iterator.GetNextParameterSet())
            {
                // The row pointers read below depend on this offset, so it is set anew for each
                // row.
                record->SetOffset(bindType, bindOffset, m_iterator.GetCurrentRow());
                int64_t const* octetLength = record->GetRowOctetLengthPtr();
                if (nullptr == octetLength)
                {
                    // Without a length there is nothing that could announce data at execution; the
                    // loop still steps to the next row.
                    continue;
                }
                int64_t const length = ReadApplicationLength(octetLength);
                // Two forms announce late data: SQL_DATA_AT_EXEC (-2), and
                // SQL_LEN_DATA_AT_EXEC(n), which is -n - 100. For n = 500 the length is -600, at
                // or below the offset of -100. SQL_NTS (-3) fits neither and is an ordinary value.
                bool const atExec = (SQL_DATA_AT_EXEC == length) || (length <= SQL_LEN_DATA_AT_EXEC_OFFSET);
                int64_t const* indicator = record->GetRowIndicatorPtr();
                // A separate indicator can still make the value null, and a null value has no data
                // to wait for.
                if (atExec && ((nullptr == indicator) || (SQL_NULL_DATA != ReadApplicationLength(indicator))))
                {
                    return true;
                }
            }
            return false;
        }

        ExecutionContext::ExecutionContext(Statement& in_statement, DAZ::IQueryExecutor& in_executor,
                                           ParameterSets const& in_sets, uint16_t in_numParams,
                                           ParamValueConverter& in_converter,
                                           PreConvertedPushedParameterData& in_preConverted) :
            m_statuses(in_statement, in_executor, in_sets),
            m_inputs(in_statement, in_numParams, in_sets, in_converter, in_preConverted),
            m_outputs(in_statement, m_statuses, in_numParams)
        {
            m_fitted.Take(*in_statement.GetAPD(), *in_statement.GetIPD());
        }

        // Returns false when the kept context cannot serve the run; BuildContext then drops it and
        // makes a new one.
        bool ExecutionContext::Restart(Statement& in_statement, DAZ::IQueryExecutor& in_executor, uint16_t in_numParams,
                                       ParameterSets const& in_sets)
        {
            // Compared by address, not by content: the context is tied to the sets object it was
            // built with. The factory rebuilds that object in place, so changed contents still
            // pass.
            if (&m_statuses.GetParameterSets() != &in_sets)
            {
                return false;
            }
            AppDescriptor const& apd = *in_statement.GetAPD();
            ImplParamDescriptor const& ipd = *in_statement.GetIPD();
            // Checked before anything changes: a context that does not fit is dropped untouched, so
            // the records keep their binding-changed marks for the new one. Descriptors unchanged
            // since the context last fitted them still fit.
            bool const unchanged = m_fitted.Matches(apd, ipd);
            if (!m_inputs.CanRestart(in_statement, in_numParams, unchanged) ||
                !m_outputs.CanRestart(in_statement, in_numParams))
            {
                return false;
            }
            // The stamp is taken again only after the three restarts, so an exception in between
            // leaves no stamp vouching for a half-restarted context.
            m_fitted.Clear();
            m_statuses.Restart(in_statement, in_executor);
            // A converter depends on its parameter's C and SQL metadata alone, as the stamp covers.
            m_inputs.Restart(in_sets, unchanged);
            m_outputs.Restart(in_statement);
            m_fitted.Take(apd, ipd);
            return true;
        }

        ExecutionContextFactory::ExecutionContextFactory(Statement& in_statement, DAZ::IQueryExecutor& in_executor,
                                                         PushedParamConverter& in_converter) :
            m_statement(in_statement),
            m_dazExecutor(in_executor), m_converter(in_converter), m_cachingParameter(1), m_numParamsAsDemanded(false),
            m_pending(false), m_collecting(false), m_contextBuilt(false)
        {
        }

        // Prepares for the next run but leaves the kept context and pre-converted values alone.
        // They are rebuilt or restarted later, when GetExecutionContext starts collecting again.
        void ExecutionContextFactory::Restart(bool in_descriptorsUnchanged)
        {
            // The count follows from the descriptors alone when it is the one the query demands.
            if (!in_descriptorsUnchanged || !m_numParamsAsDemanded || !m_numParams ||
                (m_dazExecutor.GetNumParams() != *m_numParams))
            {
                m_numParams.reset();
            }
            // Without an operation array the sets follow from the APD's header and the count alone,
            // which are as the last execution had them while both are kept.
            if (m_parameterSets && (!m_numParams || (nullptr != m_statement.GetAPD()->GetHeader().GetArrayStatusPtr())))
            {
                // An operation array lies in the application's memory and can change while the
                // descriptors stay the same, so its presence forces a rebuild. GetNumParams may
                // count anew here if the count was dropped above.
                m_parameterSets->Rebuild(*m_statement.GetAPD(), 0 != GetNumParams());
            }
            m_cachingWalk.reset();
            m_cachingParameter = 1;
            m_pending = false;
            m_collecting = false;
            // The context object may still exist; clearing the flag is what keeps it from being
            // given out before BuildContext has restarted it.
            m_contextBuilt = false;
        }

        ExecutionContextFactory::~ExecutionContextFactory()
        {
            // The context reads the parameter sets and the pre-converted values.
            m_context.reset();
        }

        // Counts once and keeps the answer until Restart drops it. A parameter counts as bound
        // only if it and those before it are present in both descriptors: with IPD records 1, 2
        // and 4 and APD parameters 1 to 3 bound, the bound count is 2.
        uint16_t ExecutionContextFactory::GetNumParams()
        {
            if (m_numParams)
            {
                return *m_numParams;
            }
            uint16_t const demanded = m_dazExecutor.GetNumParams();
            uint16_t contiguousIpd = 0;
            ImplParamDescriptor* ipd = m_statement.GetIPD();
            // Stopping at 0xFFFF keeps the next record number from wrapping to 0 in the cast.
            while ((contiguousIpd < 0xFFFF) &&
                   (nullptr != ipd->GetRecordIfAny(static_cast<uint16_t>(contiguousIpd + 1))))
            {
                ++contiguousIpd;
            }
            uint16_t const bound = std::min(m_statement.GetAPD()->GetNumContiguousBoundRecords(), contiguousIpd);
            m_numParamsAsDemanded = (bound == demanded);

            uint32_t validate = 0;
            if (bound != demanded)
            {
                // Only a mismatch asks whether the bound count is sent instead.
                Support::AttributeData* property = m_statement.GetParentConnection()->GetDAZConnection()->GetProperty(
                    DAZ::DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT);
                if (nullptr != property)
                {
                    validate = property->GetUInt32Value();
                }
            }

            uint16_t count = demanded;
            // Bit 1 allows sending fewer than demanded, bit 2 more. With 3 demanded and the value
            // 1, a bound count of 2 is sent as 2, but a bound count of 4 still sends 3. Without
            // the property the demanded count stands.
            if (((bound < demanded) && (0 != (validate & 1))) || ((bound > demanded) && (0 != (validate & 2))))
            {
                count = bound;
                char const* format =
                    "Sending %u params despite query demanding %u due to DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT";
                KD_TRACE(3, format, static_cast<unsigned>(bound), static_cast<unsigned>(demanded));
                if (nullptr != m_statement.GetLog())
                {
                    m_statement.GetLog()->LogInfo("Kadro::ODBC", "QueryExecutor::Execution::ExecutionContextFactory",
                                                  "GetNumParams", format, static_cast<unsigned>(bound),
                                                  static_cast<unsigned>(demanded));
                }
            }
            m_numParams = count;
            return count;
        }

        void ExecutionContextFactory::BuildParameterSets()
        {
            m_parameterSets.emplace(*m_statement.GetAPD(), 0 != GetNumParams());
        }

        // Rows count from 1, so 0 can mean that no row is being collected.
        uint64_t ExecutionContextFactory::GetCachingRow() const
        {
            return (m_cachingWalk && m_cachingWalk->IsOnRow()) ? m_cachingWalk->GetRow() : 0;
        }

        // Null means that a value is still awaited. The first call of a run starts the collection,
        // and if nothing is to be collected the same call builds and returns the context.
        ExecutionContext* ExecutionContextFactory::GetExecutionContext(ParamValueConverter& io_converter)
        {
            if (m_pending)
            {
                return nullptr;
            }
            if (m_contextBuilt)
            {
                return GetContextIfBuilt();
            }
            if (!m_collecting)
            {
                // Set before the search, so a later call in the same run does not rebuild the
                // pre-converted entries under values already collected.
                m_collecting = true;
                if (m_preConverted)
                {
                    // Rebuilt in place because a kept context refers to this very object.
                    m_preConverted->Rebuild(m_statement, GetNumParams());
                }
                else
                {
                    m_preConverted.emplace(m_statement, GetNumParams());
                }
                // No advance here: the first row of the first parameter has not been tested yet.
                if (MoveToNextPushedParamToCache(false, io_converter))
                {
                    return nullptr;
                }
            }
            return GetContextIfBuilt();
        }

        // True means a parameter now awaits its value; false means none is left and the context is
        // built. The walk covers all rows of one parameter before the next: with two collected
        // parameters and late data in both of two rows, the order is parameter 1 row 1, parameter
        // 1 row 2, parameter 2 row 1, parameter 2 row 2. in_advance leaves the row just served.
        bool ExecutionContextFactory::MoveToNextPushedParamToCache(bool in_advance, ParamValueConverter& io_converter)
        {
            ParameterSets& sets = GetParameterSets();
            uint16_t const count = GetNumParams();
            if (0 < sets.GetNumParameterSets())
            {
                if (in_advance && m_cachingWalk && !m_cachingWalk->Advance())
                {
                    m_cachingWalk.reset();
                    ++m_cachingParameter;
                }
                AppDescriptor& apd = *m_statement.GetAPD();
                for (; m_cachingParameter <= count; ++m_cachingParameter)
                {
                    if (!m_preConverted->HasEntry(static_cast<uint16_t>(m_cachingParameter)))
                    {
                        // A parameter without an entry is not collected before the run, so it is
                        // passed over.
                        m_cachingWalk.reset();
                        continue;
                    }
                    if (!m_cachingWalk)
                    {
                        m_cachingWalk.emplace(sets);
                    }
                    if (m_cachingWalk->FindNextDataAtExecParam(apd, static_cast<uint16_t>(m_cachingParameter)))
                    {
                        PushedParamCoord coord;
                        // The walk's rows count from 1 and the mapping takes them from 0, so row 1
                        // is passed as 0.
                        coord.ParameterSet =
                            sets.MapApplicationParameterSetToDAZIParameterSet(m_cachingWalk->GetRow() - 1);
                        coord.ParameterNumber = static_cast<uint16_t>(m_cachingParameter);
                        m_converter.OnNewPushedParam(coord, sets, false);
                        // Set only once the converter has taken the position, so an exception
                        // there does not mark a value as awaited.
                        m_pending = true;
                        return true;
                    }
                    m_cachingWalk.reset();
                }
            }
            m_pending = false;
            BuildContext(io_converter);
            return false;
        }

        void ExecutionContextFactory::BuildContext(ParamValueConverter& io_converter)
        {
            if (m_contextBuilt)
            {
                return;
            }
            if (!m_preConverted)
            {
                m_preConverted.emplace(m_statement, GetNumParams());
            }
            if (m_context && !m_context->Restart(m_statement, m_dazExecutor, GetNumParams(), GetParameterSets()))
            {
                // Whatever it held goes before the new one takes the converters.
                m_context.reset();
            }
            if (!m_context)
            {
                // Only a new context is given io_converter; a restarted one goes on with the
                // converter it was built with.
                m_context.emplace(m_statement, m_dazExecutor, GetParameterSets(), GetNumParams(), io_converter,
                                  *m_preConverted);
            }
            // Set last, so a build that throws is not taken for a finished context.
            m_contextBuilt = true;
        }
    }
}
