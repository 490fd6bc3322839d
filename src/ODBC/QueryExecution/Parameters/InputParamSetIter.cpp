// One row of input values at a time: each bound value converted into its input source, or the
// source marked pushed (data-at-execution) or default, or filled from the values collected before
// the run.

#include "QueryExecution/Parameters/InputParamSetIter.h"

#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Diagnostics/DiagManager.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "QueryExecution/Parameters/PreConvertedPushedParameterData.h"
#include "Statement/Statement.h"
#include "Support/ErrorText.h"
#include "Support/KadroAssert.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Tools/KadroTrace.h"
#include "Utilities/ApplicationLength.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <string>

namespace Kadro
{
    namespace ODBC
    {
        namespace
        {
            // Call only from inside a catch block, since it reads the exception being handled.
            std::string CurrentExceptionText()
            {
                bool failed = false;
                char* text = kadro_getCurrentExceptionMessageNoFail(&failed);
                std::string copy(text);
                // The text is released only on success; after a failure the pointer is not treated
                // as heap memory.
                if (!failed)
                {
                    std::free(text);
                }
                return copy;
            }

            // ODBC has two marks for data-at-execution: SQL_DATA_AT_EXEC (-2), and
            // SQL_LEN_DATA_AT_EXEC(n), which is stored as -100 - n. A length of 20 gives -120,
            // which passes the second test, while SQL_NULL_DATA (-1) and SQL_NTS (-3) pass
            // neither.
            bool IsDataAtExecLength(int64_t const* in_octetLength)
            {
                return (nullptr != in_octetLength) &&
                       ((SQL_DATA_AT_EXEC == ReadApplicationLength(in_octetLength)) ||
                        (ReadApplicationLength(in_octetLength) <= SQL_LEN_DATA_AT_EXEC_OFFSET));
            }
        }

        InputParamSetIter::InputParamSetIter(Statement& in_statement, uint16_t in_numParams,
                                             ParameterSets const& in_paramSets, ParamValueConverter& in_converter,
                                             PreConvertedPushedParameterData& in_preConverted) :
            m_apd(in_statement.GetAPD()),
            m_inputSet(in_statement.GetIPD(), in_numParams), m_diagManager(in_statement.GetDiagManager()),
            m_iterator(in_paramSets, false), m_preConverted(in_preConverted), m_converter(in_converter),
            m_numParams(in_numParams)
        {
        }

        InputParamSetIter::~InputParamSetIter() {}

        // The APD pointer is compared even when the descriptors are reported unchanged, because
        // Restart keeps m_apd as it was set at construction.
        bool InputParamSetIter::CanRestart(Statement& in_statement, uint16_t in_numParams,
                                           bool in_descriptorsUnchanged) const
        {
            return (in_numParams == m_numParams) && (in_statement.GetAPD() == m_apd) &&
                   (in_descriptorsUnchanged || m_inputSet.FitsDescriptor(in_statement.GetIPD(), in_numParams));
        }

        void InputParamSetIter::Restart(ParameterSets const& in_paramSets, bool in_keepConverters)
        {
            m_inputSet.Restart();
            m_iterator = ParameterSets::Iterator(in_paramSets, false);
            if (!in_keepConverters)
            {
                m_converter.Reset();
            }
        }

        // The iterator moves first, so at the end the input set keeps its index. If PullInput
        // throws, the set is already consumed and the next call goes on with the following row.
        bool InputParamSetIter::Next()
        {
            if (!m_iterator.GetNextParameterSet())
            {
                return false;
            }
            m_inputSet.Next();
            PullInput(m_iterator.GetCurrentRow());
            return true;
        }

        // Must run before the record's row pointers are read for in_row. The bind type and offset
        // are fetched from the APD on each call, not cached.
        void InputParamSetIter::PositionRecord(AppDescriptorRecord& in_record, uint64_t in_row)
        {
            in_record.SetOffset(m_apd->GetHeader().GetBindType(), m_apd->GetBindOffsetValue(), in_row);
        }

        void InputParamSetIter::PullInput(uint64_t in_row)
        {
            auto const& sources = m_inputSet.GetSources();
            for (size_t i = 0; i < sources.size(); ++i)
            {
                ExecuteParamSource& source = *sources[i];
                uint16_t const number = source.GetParameterNumber();
                try
                {
                    AppDescriptorRecord* record = m_apd->GetRecordIfAny(number);
                    // Every input source needs a bound APD record by now; this loop has no path
                    // for an unbound one.
                    KD_ASSERT(nullptr != record);
                    PositionRecord(*record, in_row);
                    ConvertOne(source, *record, number);
                }
                catch (...)
                {
                    if (kadro_trace_mode)
                    {
                        KD_TRACE(1, "%s", CurrentExceptionText().c_str());
                    }
                    // Starts at i, not i + 1: an exception that gets here was raised before the
                    // failing source took its collected value, so that value has to be skipped
                    // too.
                    SkipRemaining(i, in_row);
                    KD_TRACE(1, "Rethrowing current exception");
                    throw;
                }
            }
        }

        void InputParamSetIter::ConvertOne(ExecuteParamSource& io_source, AppDescriptorRecord& in_record,
                                           uint16_t in_number)
        {
            // Sources are reused for every row, so a NULL, pushed or default mark from the
            // previous row would otherwise stick.
            io_source.ResetForInput();
            int64_t const* indicator = in_record.GetRowIndicatorPtr();
            int64_t const* octetLength = in_record.GetRowOctetLengthPtr();
            Support::SqlCData& cData = *in_record.GetCData();
            int64_t const setIndex = static_cast<int64_t>(m_inputSet.GetParameterSetIndex());
            // A null data pointer is an error when the indicator claims there is data, as with 5
            // or SQL_NTS. SQL_NULL_DATA and the data-at-execution marks are negative and go on to
            // the converter, as does a parameter without an indicator.
            if ((nullptr == cData.GetDataPtr()) && (nullptr != indicator) &&
                ((0 <= ReadApplicationLength(indicator)) || (SQL_NTS == ReadApplicationLength(indicator))))
            {
                ParamValueConverter::ThrowInvalidUseOfNullPointerException(setIndex, in_number);
            }
            // True ends the work for this parameter. False means the value does not come from the
            // bound buffer: it was collected before the run or will be pushed.
            if (m_converter.ConvertInputParamValue(octetLength, indicator, cData, setIndex, in_number, io_source))
            {
                return;
            }
            if (!m_preConverted.HasValues(in_number))
            {
                io_source.SetPushed(true);
                return;
            }
            try
            {
                // Each call takes one value from the parameter's queue, so it must happen exactly
                // once for each such row.
                if (!m_preConverted.GetNextConvertedValue(in_number, *io_source.GetSqlData()))
                {
                    io_source.SetInputDefault(true);
                }
            }
            catch (...)
            {
                // SkipRemaining counts on the failing source not having taken its value, so an
                // exception from this step must not reach the handler in PullInput.
                KD_ABORT("Unexpected exception occurred: %s", CurrentExceptionText().c_str());
            }
        }

        // Collected values are taken in row order, one per data-at-execution row. If parameter 1
        // fails in row 0 and parameter 2 has collected values, row 1 would receive parameter 2's
        // value for row 0 unless that one is dropped here.
        void InputParamSetIter::SkipRemaining(size_t in_failed, uint64_t in_row)
        {
            try
            {
                auto const& sources = m_inputSet.GetSources();
                for (size_t i = in_failed; i < sources.size(); ++i)
                {
                    uint16_t const number = sources[i]->GetParameterNumber();
                    AppDescriptorRecord* record = m_apd->GetRecordIfAny(number);
                    if ((nullptr == record) || !m_preConverted.HasValues(number))
                    {
                        continue;
                    }
                    PositionRecord(*record, in_row);
                    int64_t const* indicator = record->GetRowIndicatorPtr();
                    // SQL_NULL_DATA in the indicator wins over the octet length, so such a row has
                    // no collected value to skip.
                    if (((nullptr == indicator) || (SQL_NULL_DATA != ReadApplicationLength(indicator))) &&
                        IsDataAtExecLength(record->GetRowOctetLengthPtr()))
                    {
                        m_preConverted.SkipNextConvertedValue(number);
                    }
                }
            }
            catch (...)
            {
                // This runs inside PullInput's handler, where a second exception would replace the
                // one about to be rethrown.
                KD_ABORT("Unexpected exception occurred: %s", CurrentExceptionText().c_str());
            }
        }
    }
}
