/*
 * Keeps the catalog rows whose text column is null or has length zero. There is no value to
 * compare with, so the filter's state is just the connection, column tag and width handed to
 * StringMetadataFilter, and Clone rebuilds it from those three.
 */
#include "DAZ/IsNullOrEmptyMetadataFilter.h"

#include "DAZ/DAZMetadataRestrictionGenerator.h"
#include "DAZ/IConnection.h"
#include "DAZ/IMetadataFilterFactory.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        // The table ID has no influence on the filter made here. The result is a new heap object
        // on every call.
        DAZMetadataFilter* IMetadataFilterFactory::CreateIsNullOrEmptyFilter(IConnection& in_connection,
                                                                             DAZMetadataTableID,
                                                                             DAZOutputMetadataColumnTag in_tag,
                                                                             bool in_wide) const
        {
            return new IsNullOrEmptyMetadataFilter(&in_connection, in_tag, in_wide);
        }

        IsNullOrEmptyMetadataFilter::IsNullOrEmptyMetadataFilter(IConnection* in_connection,
                                                                 DAZOutputMetadataColumnTag in_tag, bool in_wide) :
            StringMetadataFilter(in_connection, in_tag, in_wide)
        {
        }

        IsNullOrEmptyMetadataFilter::~IsNullOrEmptyMetadataFilter() {}

        DAZMetadataFilter* IsNullOrEmptyMetadataFilter::Clone() const
        {
            return new IsNullOrEmptyMetadataFilter(GetConnection(), GetTag(), IsWide());
        }

        bool IsNullOrEmptyMetadataFilter::Filter()
        {
            // The null test comes first, so the length is asked only of a row that has a value.
            return IsRowNull() || (0 == GetRowLength());
        }

        void IsNullOrEmptyMetadataFilter::LogFilter(ILogger* in_log) const
        {
            KD_ASSERT(in_log);
            KD_TRACE(4, "Entering function");
            // Only the call itself is logged, at trace level or above, as the filter has no value
            // to show.
            if (in_log->GetLogLevel() >= LOG_TRACE)
            {
                in_log->LogFunctionEntrance("Kadro::DAZ", "IsNullOrEmptyMetadataFilter", "LogFilter");
            }
        }

        void IsNullOrEmptyMetadataFilter::Accept(DAZMetadataRestrictionGenerator* in_generator) const
        {
            KD_ASSERT(in_generator);
            in_generator->Visit(this);
        }
    }
}
