/*
 * Holds a result set's columns in order and finds them by position or by name. AddColumn appends,
 * positions are zero-based indexes into m_columns, and the lookups by name come down to one linear
 * scan in GetColumnIndex. Whether the destructor deletes the columns is fixed at construction.
 */
#include "DAZ/DAZResultSetColumns.h"

#include "DAZ/DAZException.h"
#include "DAZ/IColumn.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include <limits>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// Positions are 16-bit, so a list never holds more columns than this.
            constexpr size_t MAX_COLUMNS = std::numeric_limits<uint16_t>::max();

            [[noreturn]] void ThrowBadName(kadro_wstring const& in_name)
            {
                KDTHROW(BadColumnException(LocalizableDiagnostic(DAZ_ERROR, kadro_wstring("InvalidColumnName"),
                                                                 std::vector<kadro_wstring>{in_name})));
            }
        }

        DAZResultSetColumns::DAZResultSetColumns(bool in_ownsColumns) : m_ownsColumns(in_ownsColumns)
        {
            // Saves early reallocations only; the list can grow past 10.
            m_columns.reserve(10);
        }

        DAZResultSetColumns::~DAZResultSetColumns()
        {
            if (!m_ownsColumns)
            {
                return;
            }
            for (IColumn* column : m_columns)
            {
                delete column;
            }
        }

        void DAZResultSetColumns::AddColumn(IColumn* in_column)
        {
            KD_ASSERT(nullptr != in_column);
            // The test comes before the push, so the list stops at 65535 columns: the last
            // position is 65534 and the count itself still fits in uint16_t.
            if (m_columns.size() >= MAX_COLUMNS)
            {
                delete in_column;
                KDTHROWOPR_NAMED("AddColumn");
            }
            try
            {
                m_columns.push_back(in_column);
            }
            catch (...)
            {
                // The column never reached the list, so the destructor could not free it. After an
                // exception from AddColumn the caller must not touch the pointer again.
                delete in_column;
                throw;
            }
        }

        IColumn* DAZResultSetColumns::GetColumn(uint16_t in_column) const
        {
            if (in_column >= m_columns.size())
            {
                KDTHROW(BadColumnException(LocalizableDiagnostic(
                    DAZ_ERROR, kadro_wstring("InvalidColumnNum"),
                    std::vector<kadro_wstring>{NumberConverter::ConvertUInt16ToWString(in_column)})));
            }
            return m_columns[in_column];
        }

        uint16_t DAZResultSetColumns::GetColumnCount() const
        {
            // AddColumn keeps the count within 16 bits.
            return static_cast<uint16_t>(m_columns.size());
        }

        void DAZResultSetColumns::LogColumns(ILogger* in_log) const
        {
            KD_ASSERT(nullptr != in_log);
            // The level gates just the entrance line; the columns below are asked to log at any
            // level.
            if (in_log->GetLogLevel() >= LOG_TRACE)
            {
                in_log->LogFunctionEntrance("Kadro::DAZ", "DAZResultSetColumns", "LogColumns");
            }
            for (IColumn const* column : m_columns)
            {
                column->LogColumn(in_log);
            }
        }

        IColumn* DAZResultSetColumns::GetColumn(std::string const& in_name) const
        {
            return GetColumn(kadro_wstring(in_name));
        }

        IColumn* DAZResultSetColumns::GetColumn(kadro_wstring const& in_name) const
        {
            // GetColumnIndex returns a position it found in m_columns or throws, so no range check
            // is needed here.
            return m_columns[DAZResultSetColumns::GetColumnIndex(in_name)];
        }

        uint16_t DAZResultSetColumns::GetColumnIndex(std::string const& in_name) const
        {
            return GetColumnIndex(kadro_wstring(in_name));
        }

        // Compares names in column order and returns the first match, so of two columns with equal
        // names only the earlier can be reached by name.
        uint16_t DAZResultSetColumns::GetColumnIndex(kadro_wstring const& in_name) const
        {
            kadro_wstring name;
            for (size_t i = 0; i < m_columns.size(); ++i)
            {
                m_columns[i]->GetName(name);
                if (name == in_name)
                {
                    return static_cast<uint16_t>(i);
                }
            }
            // No return follows because ThrowBadName is declared [[noreturn]].
            ThrowBadName(in_name);
        }
    }
}
