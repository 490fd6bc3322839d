/*
 * Presents two lists of catalog columns as one numbered list: the output columns come first, from
 * 0, and the custom columns follow without a gap. Lookups by name turn the name into a number with
 * Catalog::FindColumnIndex and then go through the lookup by number, so the bounds check is in one
 * place. Columns are handed out as plain pointers and stay in their lists.
 */
#include "DAZ/DAZMetadataColumns.h"

#include "Catalog/ColumnLookup.h"
#include "DAZ/DAZCustomMetadataColumn.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZOutputMetadataColumn.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        DAZMetadataColumns::DAZMetadataColumns(std::vector<DAZOutputMetadataColumn*> const& in_outputColumns,
                                               std::vector<DAZCustomMetadataColumn*> const& in_customColumns) :
            m_outputColumns(in_outputColumns),
            m_customColumns(in_customColumns)
        {
        }

        DAZMetadataColumns::~DAZMetadataColumns() {}

        // With 5 output columns and 2 custom ones, 4 is the last output column, 6 gives 6 - 5 = 1,
        // the second custom column, and 7 gives 2, which is past the end and throws.
        IColumn* DAZMetadataColumns::GetColumn(uint16_t in_column) const
        {
            size_t const output = m_outputColumns.size();
            if (in_column < output)
            {
                return m_outputColumns[in_column];
            }
            // The subtraction cannot wrap, because the test above has already dealt with the
            // numbers below output.
            if (in_column - output < m_customColumns.size())
            {
                return m_customColumns[in_column - output];
            }
            KDTHROW(BadColumnException(
                LocalizableDiagnostic(DAZ_ERROR, kadro_wstring("InvalidColumnNum"),
                                      std::vector<kadro_wstring>{NumberConverter::ConvertUInt16ToWString(in_column)})));
        }

        uint16_t DAZMetadataColumns::GetColumnCount() const
        {
            // A catalog layout has at most 29 columns; a source adds few.
            return static_cast<uint16_t>(m_outputColumns.size() + m_customColumns.size());
        }

        void DAZMetadataColumns::LogColumns(ILogger* in_log) const
        {
            KD_ASSERT(nullptr != in_log);
            // The log level decides on the entrance line alone; the columns get the logger at any
            // level.
            if (in_log->GetLogLevel() > LOG_DEBUG)
            {
                in_log->LogFunctionEntrance("Kadro::DAZ", "DAZMetadataColumns", "LogColumns");
            }
            for (DAZOutputMetadataColumn const* column : m_outputColumns)
            {
                column->LogColumn(in_log);
            }
            for (DAZCustomMetadataColumn const* column : m_customColumns)
            {
                column->LogColumn(in_log);
            }
        }

        IColumn* DAZMetadataColumns::GetColumn(std::string const& in_name) const
        {
            return GetColumn(kadro_wstring(in_name));
        }

        IColumn* DAZMetadataColumns::GetColumn(kadro_wstring const& in_name) const
        {
            return GetColumn(Catalog::FindColumnIndex(*this, in_name));
        }

        uint16_t DAZMetadataColumns::GetColumnIndex(std::string const& in_name) const
        {
            return GetColumnIndex(kadro_wstring(in_name));
        }

        uint16_t DAZMetadataColumns::GetColumnIndex(kadro_wstring const& in_name) const
        {
            return Catalog::FindColumnIndex(*this, in_name);
        }
    }
}
