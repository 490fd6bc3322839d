// Output values written back into the application's buffers, one parameter set at a time. A
// character or binary value reaching a character or binary buffer unchanged is copied in parts
// (with a truncation warning when it does not fit); any other value is converted whole.

#include "QueryExecution/Parameters/OutputParamSetIter.h"

#include "Connection/Connection.h"
#include "DAZ/IConnection.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorRecord.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Diagnostics/DiagManager.h"
#include "Exceptions/DataWarningOrError.h"
#include "QueryExecution/OutputDataMultipartConverter.h"
#include "QueryExecution/OutputDataSourceAdaptor.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "QueryExecution/Parameters/ParameterSetStatusSet.h"
#include "Statement/Statement.h"
#include "Support/ConversionUtilities.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <sql.h>
#include <sqlext.h>

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        /// The converter of one output parameter, kept across rows; remade only when the bound C
        /// type changes.
        class OutputParamWriter
        {
        public:
            // Keeps references to the connection and the diagnostics manager, so both must outlive
            // the writer; the encodings are copied.
            OutputParamWriter(DAZ::IConnection& in_connection, OutputEncodings const& in_encodings,
                              DiagManager& in_diagnostics, uint16_t in_number) :
                m_connection(in_connection),
                m_encodings(in_encodings), m_diagnostics(in_diagnostics), m_number(in_number), m_cType(0)
            {
            }

            // Settles the target's length and C type, tries the copy in parts, and falls back to a
            // whole conversion when that path declines.
            void Write(Support::SqlData& in_value, Support::SqlCData& io_target, int64_t* out_length,
                       int64_t* out_indicator, uint64_t in_setIndex)
            {
                Support::SqlCTypeMetadata* cMetadata = io_target.GetMetadata();
                if (cMetadata->IsAnyCharacterType() || cMetadata->IsBinaryType())
                {
                    // The converters take a buffer's room from its length; the APD keeps the bound
                    // buffer length as the octet length.
                    cMetadata->SetLengthOrIntervalPrecision(cMetadata->GetOctetLength());
                    io_target.SetLength(static_cast<int64_t>(cMetadata->GetOctetLength()));
                }
                int16_t cType = cMetadata->GetCType();
                Support::SqlTypeMetadata const* metadata = in_value.GetMetadata();
                // The default type is resolved from the value's own type so that the tests below
                // compare a concrete C type. Only the local cType changes; WriteWhole still reads
                // the type from the target's metadata.
                if (SQL_C_DEFAULT == cType)
                {
                    cType = Support::TypeConversionInfo::GetSqlTypeForTDWType(
                        Support::TypeConversionInfo::GetCDefaultType(metadata->GetTDWType()));
                }
                // Both sides must qualify: an integer value bound to SQL_C_CHAR has a character
                // target but is still converted whole.
                bool const copyable = (metadata->IsAnyCharacterType() || metadata->IsBinaryType()) &&
                                      ((SQL_C_CHAR == cType) || (SQL_C_WCHAR == cType) || (SQL_C_BINARY == cType));
                // A false result comes before anything is written to the buffer, so the whole
                // conversion can start from a clean target.
                if (copyable && WriteInParts(in_value, io_target, cType, out_length, out_indicator, in_setIndex))
                {
                    return;
                }
                WriteWhole(in_value, io_target, out_length, out_indicator, in_setIndex);
            }

        private:
            bool WriteInParts(Support::SqlData& in_value, Support::SqlCData& io_target, int16_t in_cType,
                              int64_t* out_length, int64_t* out_indicator, uint64_t in_setIndex)
            {
                // The converter and its adaptor are made for the first value and pointed at the
                // current value on later rows.
                if (!m_multipart)
                {
                    std::unique_ptr<OutputDataSourceAdaptor> adaptor(new OutputParamAdaptor(&in_value, m_number));
                    m_multipart.reset(new OutputDataMultipartConverter(std::move(adaptor), &m_diagnostics, true));
                }
                else
                {
                    m_multipart->ResetSqlData(&in_value);
                }
                OutputDataMultipartStrategy* strategy = m_multipart->GetStrategy();
                // The copy strategy depends on the C type, so it is kept across rows until that
                // type changes.
                if ((nullptr == strategy) || (strategy->GetCType() != in_cType))
                {
                    if (!m_multipart->InitializeCopyStrategy(in_cType, m_encodings))
                    {
                        // A value that needs transcoding is converted whole.
                        m_multipart.reset();
                        // With the converter dropped, the next row starts again with a new adaptor
                        // instead of a converter that has no usable strategy.
                        return false;
                    }
                }
                // The converter tracks progress through a value handed out in parts. Since it is
                // reused, it must go back to the start for each row.
                m_multipart->Reset();
                m_multipart->SetRow(in_setIndex);
                // A true result means the value was cut to fit. That is posted as a warning for
                // this set and parameter, and the write still counts as done.
                if (m_multipart->Convert(&io_target, out_length, out_indicator))
                {
                    DiagManager::CellCoordinate const cell{static_cast<int64_t>(in_setIndex), m_number};
                    m_diagnostics.PostTruncationWarnings(&cell, 1);
                }
                return true;
            }

            void WriteWhole(Support::SqlData& in_value, Support::SqlCData& io_target, int64_t* out_length,
                            int64_t* out_indicator, uint64_t in_setIndex)
            {
                int16_t const cType = io_target.GetMetadata()->GetCType();
                // The writer serves a single parameter, so the C type is the only key. Three rows
                // bound as SQL_C_LONG create one converter on the first row and use it again on
                // the other two.
                if (m_converter.IsNull() || (m_cType != cType))
                {
                    m_converter = m_connection.GetSqlConverterFactory()->CreateNewSqlToCConverter(in_value, io_target,
                                                                                                  &m_diagnostics);
                    m_cType = cType;
                }
                // NULL is reported through the indicator alone and never reaches the converter.
                // Without an indicator there is nowhere to report it, which ODBC defines as error
                // 22002.
                if (in_value.IsNull())
                {
                    if (nullptr == out_indicator)
                    {
                        KDTHROW(DataWarningOrError(true, Support::DIAG_22002, kadro_wstring("NullIndPtrNotSupplied"),
                                                   static_cast<int64_t>(in_setIndex), m_number));
                    }
                    *out_indicator = SQL_NULL_DATA;
                    return;
                }
                // The target object is reused from row to row, so a NULL mark left on it has to be
                // cleared before converting.
                io_target.SetNull(false);
                Support::AutoPtr<Support::ConversionResult> result = m_converter->Convert(in_value, io_target);
                // Stored before the conversion result is examined, so the application gets the
                // length whatever the check below does.
                if (nullptr != out_length)
                {
                    *out_length = io_target.GetConvertedLength();
                }
                // Applications often bind one variable as both length and indicator. Writing 0
                // would then wipe the length just stored: with a shared address a length of 12
                // stays 12, while a separate indicator gets 0 for "not NULL".
                if ((nullptr != out_indicator) && (out_indicator != out_length))
                {
                    *out_indicator = 0;
                }
                // A null result means there is nothing to report. Detach gives up ownership, so
                // the result must not be used here afterwards.
                if (!result.IsNull())
                {
                    Support::ConversionUtilities::CheckConversionResult(&m_diagnostics, result.Detach(),
                                                                        static_cast<short>(m_number),
                                                                        static_cast<long long>(in_setIndex));
                }
            }

            DAZ::IConnection& m_connection;
            OutputEncodings m_encodings;
            DiagManager& m_diagnostics;
            uint16_t m_number;
            // Empty until a copyable value arrives, and again after the copy path has declined.
            std::unique_ptr<OutputDataMultipartConverter> m_multipart;
            Support::AutoPtr<Support::ISqlToCConverter> m_converter;
            // Means something only while m_converter is set; the initial 0 is never relied on, as
            // the null converter is tested first.
            int16_t m_cType;
        };

        // m_apd starts out null and is set by UpdateAPD in the body, which needs m_outputSet to be
        // built already. No set is current until the first Next.
        OutputParamSetIter::OutputParamSetIter(Statement& in_statement, ParameterSetStatusSet& in_statuses,
                                               uint16_t in_numParams) :
            m_statement(in_statement),
            m_apd(nullptr), m_outputSet(in_statement.GetIPD(), in_numParams),
            m_diagManager(&in_statement.GetDiagManager()), m_statuses(in_statuses),
            m_iterator(in_statuses.GetParameterSets(), false), m_hasCurrentSet(false)
        {
            UpdateAPD(in_statement.GetAPD());
        }

        OutputParamSetIter::~OutputParamSetIter() {}

        // The APD is not compared, unlike in the input iterator, because Restart binds to the
        // statement's current one.
        bool OutputParamSetIter::CanRestart(Statement& in_statement, uint16_t in_numParams) const
        {
            return m_outputSet.IsEmpty() && (in_numParams == m_outputSet.GetNumParams()) &&
                   (in_statement.GetIPD() == m_outputSet.GetIPD());
        }

        // The parameter sets come from the same status object, so it must already describe the new
        // execution. UpdateAPD also drops the writers, which hold a reference to the previous
        // diagnostics manager.
        void OutputParamSetIter::Restart(Statement& in_statement)
        {
            m_outputSet.Rewind();
            m_diagManager = &in_statement.GetDiagManager();
            m_iterator = ParameterSets::Iterator(m_statuses.GetParameterSets(), false);
            m_hasCurrentSet = false;
            UpdateAPD(in_statement.GetAPD());
        }

        // Rebuilds the pairs of output source and bound record, and discards all writers. The
        // pairs hold raw pointers, so this must run again whenever the sources or the APD's
        // records are replaced. A null APD is accepted, but Next aborts until a real one is set.
        void OutputParamSetIter::UpdateAPD(AppDescriptor* in_apd)
        {
            m_writers.clear();
            m_apd = in_apd;
            m_boundOutputs.clear();
            if (nullptr == in_apd)
            {
                return;
            }
            for (auto const& source : m_outputSet.GetSources())
            {
                AppDescriptorRecord* record = in_apd->GetRecordIfAny(source->GetParameterNumber());
                // An output without an APD record is unbound; it is left out and its value is
                // never written.
                if (nullptr != record)
                {
                    m_boundOutputs.emplace_back(source.get(), record);
                }
            }
            // Only a bound output is ever written.
            if (!m_boundOutputs.empty())
            {
                // Sized by all parameters, not just the bound outputs, because slots are found by
                // parameter number. With five parameters and only number 4 bound for output, there
                // are five slots and slot 3 is used.
                m_writers.resize(m_outputSet.GetTotalNumParams());
            }
        }

        void OutputParamSetIter::PositionRecord(AppDescriptorRecord& in_record, uint64_t in_row)
        {
            in_record.SetOffset(m_apd->GetHeader().GetBindType(), m_apd->GetBindOffsetValue(), in_row);
        }

        // Writing lags one call behind: each call first writes back the set the data store has
        // just finished, then moves on. With two sets, the first call only selects set 0, the
        // second writes set 0 and selects set 1, and the third writes set 1 and returns false.
        // Stopping before false would lose the last set's output.
        bool OutputParamSetIter::Next()
        {
            if (nullptr == m_apd)
            {
                KD_ABORT("APD not set!");
            }
            if (m_hasCurrentSet)
            {
                try
                {
                    uint64_t const row = m_iterator.GetCurrentRow();
                    // Every bound record is moved to the row before PushOutput reads any row
                    // pointer.
                    for (auto const& output : m_boundOutputs)
                    {
                        PositionRecord(*output.second, row);
                    }
                    PushOutput();
                }
                catch (...)
                {
                    // The status must be set before the output set advances, as the index would
                    // otherwise name the following set.
                    m_statuses.SetStatus(m_outputSet.GetParameterSetIndex(), DAZ::DAZ_PARAMSET_ERROR);
                    // Advancing on failure too lets the caller call Next again after the exception
                    // without writing the failed set a second time.
                    m_outputSet.Next();
                    m_hasCurrentSet = m_iterator.GetNextParameterSet();
                    throw;
                }
            }
            m_outputSet.Next();
            m_hasCurrentSet = m_iterator.GetNextParameterSet();
            return m_hasCurrentSet;
        }

        void OutputParamSetIter::PushOutput()
        {
            uint64_t const setIndex = m_outputSet.GetParameterSetIndex();
            for (auto const& output : m_boundOutputs)
            {
                ExecuteParamSource& source = *output.first;
                AppDescriptorRecord& record = *output.second;
                uint16_t const number = source.GetParameterNumber();
                Support::SqlCData& cData = *record.GetCData();
                int64_t* indicator = record.GetRowIndicatorPtr();
                // A null buffer is accepted only when the indicator already holds SQL_NULL_DATA,
                // and the output is then skipped. Any other case raises an error, which also
                // leaves the later outputs of this set unwritten.
                if (nullptr == cData.GetDataPtr())
                {
                    if ((nullptr != indicator) && (SQL_NULL_DATA == *indicator))
                    {
                        continue;
                    }
                    KDTHROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                                    kadro_wstring("InvalidStrOrBuffLen"),
                                                    static_cast<long long>(setIndex), number));
                }
                int64_t* octetLength = record.GetRowOctetLengthPtr();
                // All three conditions must hold. A pure output parameter, or one with an
                // indicator, goes on to the writer even if the data store never asked for its
                // output value.
                if ((nullptr == indicator) && !source.WasSqlDataForOutputRequested() &&
                    (DAZ::DAZ_PARAM_INPUT_OUTPUT == source.GetParameterType()))
                {
                    // The data store never wrote it: the buffer keeps the input value.
                    continue;
                }
                // Parameter numbers start at 1 and slots at 0.
                std::unique_ptr<OutputParamWriter>& writer = m_writers[number - 1];
                // Made on the first row that writes this parameter, then kept so its converters
                // carry over to later rows until UpdateAPD clears them.
                if (!writer)
                {
                    Connection* connection = m_apd->GetParentConnection();
                    OutputEncodings const encodings{connection->GetAppCharEncoding(),
                                                    kadro_wstring::s_driverManagerEncoding};
                    writer.reset(
                        new OutputParamWriter(*connection->GetDAZConnection(), encodings, *m_diagManager, number));
                }
                writer->Write(*source.GetSqlData(), cData, octetLength, indicator, setIndex);
            }
        }
    }
}
