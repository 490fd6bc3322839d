/*
 * Tests one catalogue row at a time against a fixed 16-bit number. The constructor sets up a
 * SMALLINT data object, GetSqlData hands it out so that the row's value can be put in it, and
 * Filter then reads that value and answers whether the row stays. The column tag decides the
 * comparison: a scope column also accepts larger values, other columns need an exact match. Accept
 * passes the filter to a restriction generator, and GetInt16FilterValue gives out the number.
 */
#include "DAZ/SmallIntMetadataFilter.h"

#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "DAZ/IConnection.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Tools/KadroTrace.h"

#include <sqlext.h>

#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        SmallIntMetadataFilter::SmallIntMetadataFilter(IConnection* in_connection, DAZOutputMetadataColumnTag in_tag,
                                                       int16_t in_value) :
            DAZMetadataFilter(in_tag),
            m_connection(in_connection), m_value(in_value)
        {
            KD_ASSERT(m_connection);
            // The data object is created from the metadata, so the metadata has to exist first.
            m_metadata.Attach(m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_SMALLINT, false,
                                                                                                  TDW_BUFFER_OWNED));
            m_data.Attach(m_connection->GetSqlDataFactory()->CreateNewSqlData(m_metadata.Get()));
        }

        SmallIntMetadataFilter::~SmallIntMetadataFilter() {}

        DAZMetadataFilter* SmallIntMetadataFilter::Clone() const
        {
            // The copy uses the same connection but gets a data object of its own from the
            // constructor, so the row value held here is not carried over.
            return new SmallIntMetadataFilter(m_connection, GetTag(), m_value);
        }

        bool SmallIntMetadataFilter::Filter()
        {
            bool const isScope = (DAZ_TAG_SCOPE == GetTag());
            if (m_data->IsNull())
            {
                // A row without a scope holds for every scope asked for.
                return isScope;
            }
            int16_t value = 0;
            std::memcpy(&value, m_data->GetBuffer(), sizeof(value));
            // With m_value 1, a scope row of 2 passes because 2 >= 1, while in another column 2 is
            // dropped because it is not equal to 1.
            return isScope ? (value >= m_value) : (value == m_value);
        }

        SqlData* SmallIntMetadataFilter::GetSqlData()
        {
            return m_data.Get();
        }

        void SmallIntMetadataFilter::LogFilter(ILogger* in_log) const
        {
            KD_ASSERT(in_log);
            try
            {
                KD_TRACE(4, "Entering function");
                if (in_log->GetLogLevel() >= LOG_TRACE)
                {
                    in_log->LogTrace("Kadro::DAZ", "SmallIntMetadataFilter", "LogFilter", "Filter value is %d",
                                     static_cast<int>(m_value));
                }
            }
            catch (...)
            {
                ErrorException::LogCurrentException(*in_log, "Kadro::DAZ", "SmallIntMetadataFilter", "LogFilter");
            }
        }

        void SmallIntMetadataFilter::Accept(DAZMetadataRestrictionGenerator* in_generator) const
        {
            KD_ASSERT(in_generator);
            in_generator->Visit(this);
        }

        int16_t SmallIntMetadataFilter::GetInt16FilterValue() const
        {
            return m_value;
        }
    }
}
