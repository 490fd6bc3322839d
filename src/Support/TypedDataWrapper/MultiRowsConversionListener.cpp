/*
 * Sorts the rows of one column into those with conversion errors and those with warnings. The
 * current row is read through a pointer to a counter the caller owns, so that counter must outlive
 * the listener and hold the right row before Post or OnWarning runs. A row can end up in both
 * sets.
 */
#include "Support/TypedDataWrapper/MultiRowsConversionListener.h"

#include "Support/IWarningListener.h"

namespace Kadro
{
    namespace Support
    {
        // Stores the column one higher than given, so column 0 is passed on as 1; 65535 would wrap
        // to 0.
        MultiRowsConversionListener::MultiRowsConversionListener(unsigned short in_column,
                                                                 unsigned long long& io_rowNumberSource,
                                                                 IWarningListener& in_listener) :
            m_columnNumber(static_cast<unsigned short>(in_column + 1)),
            m_rowNumberSource(&io_rowNumberSource), m_warningListener(&in_listener)
        {
        }

        MultiRowsConversionListener::~MultiRowsConversionListener() {}

        void MultiRowsConversionListener::Post(const ConversionResult& in_result)
        {
            const unsigned long long row = *m_rowNumberSource;
            // A true return from Check files the row as an error, false as a warning.
            if (in_result.Check(*m_warningListener, m_columnNumber, static_cast<int64_t>(row), false))
            {
                m_rowsWithErrors.insert(row);
            }
            else
            {
                m_rowsWithWarnings.insert(row);
            }
        }

        unsigned long long& MultiRowsConversionListener::GetRowNumberSource() const
        {
            return *m_rowNumberSource;
        }

        void MultiRowsConversionListener::RegisterRowNumberSource(unsigned long long& in_value)
        {
            *m_rowNumberSource = in_value;
        }

        void MultiRowsConversionListener::Reset()
        {
            m_rowsWithWarnings.clear();
            m_rowsWithErrors.clear();
        }

        void MultiRowsConversionListener::OnWarning()
        {
            m_rowsWithWarnings.insert(*m_rowNumberSource);
        }
    }
}
