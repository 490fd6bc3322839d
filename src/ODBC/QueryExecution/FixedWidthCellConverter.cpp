/*
 * Converts one cell of a result column into the application's buffer in a single step, reading
 * into one value object that is reused for every row. Attach must supply the target and its
 * converter before the first conversion; from then on each call retrieves, converts, reports
 * diagnostics and settles the length or the NULL indicator.
 */
#include "QueryExecution/FixedWidthCellConverter.h"

#include "CInterface/ODBCExports.h"
#include "DAZ/IResult.h"
#include "Exceptions/DataWarningOrError.h"
#include "Support/ConversionUtilities.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"

namespace Kadro
{
    namespace ODBC
    {
        FixedWidthCellConverter::FixedWidthCellConverter(DAZ::IResult* in_result,
                                                         std::unique_ptr<Support::SqlData> in_source,
                                                         Support::IWarningListener* in_diagnostics,
                                                         uint16_t in_column) :
            m_result(in_result),
            m_source(std::move(in_source)), m_target(nullptr), m_diagnostics(in_diagnostics),
            m_columnIndex(static_cast<uint16_t>(in_column - 1)), m_cType(0)
        {
            // Column 0 would have wrapped to index 65535 above.
            KD_ASSERT(in_column >= 1);
        }

        // Takes over the converter but only borrows the target, which must stay alive until
        // another one is attached.
        void FixedWidthCellConverter::Attach(Support::SqlCData* in_target,
                                             Support::AutoPtr<Support::ISqlToCConverter> in_converter)
        {
            m_target = in_target;
            m_converter = std::move(in_converter);
            m_cType = in_target->GetMetadata()->GetCType();
        }

        void FixedWidthCellConverter::ConvertFixedWidthType(int64_t* out_length, int64_t* out_indicator, int64_t in_row)
        {
            KD_ASSERT(m_target && !m_converter.IsNull());
            // Both objects still carry the last row's NULL flag; left set, it could turn this
            // row's value into a NULL.
            m_source->SetNull(false);
            m_target->SetNull(false);
            m_result->RetrieveData(m_columnIndex, m_source.get(), 0, -1);
            Support::AutoPtr<Support::ConversionResult> result;
            if (m_source->IsNull())
            {
                m_target->SetNull(true);
            }
            else
            {
                result = m_converter->Convert(*m_source, *m_target);
                if (nullptr != out_length)
                {
                    *out_length = m_target->GetConvertedLength();
                }
            }
            if (!result.IsNull())
            {
                // Detach hands the result on to the check; the column goes back to counting from
                // 1.
                Support::ConversionUtilities::CheckConversionResult(m_diagnostics, result.Detach(),
                                                                    static_cast<short>(m_columnIndex + 1), in_row);
            }
            // Asked of the target, so a NULL set by the converter is treated like one from the
            // source.
            if (m_target->IsNull())
            {
                if (nullptr == out_indicator)
                {
                    KDTHROW(DataWarningOrError(true, Support::DIAG_22002,
                                               Support::kadro_wstring("NullIndPtrNotSupplied"), in_row,
                                               m_columnIndex + 1));
                }
                *out_indicator = SQL_NULL_DATA;
            }
        }
    }
}
