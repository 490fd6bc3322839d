/*
 * Creates the standard filter object for each kind of catalog restriction and binds it to the
 * factory's connection. Each method picks one filter class and passes on only the arguments that
 * class takes; the table ID is ignored throughout. The factory keeps no record of what it creates,
 * so the caller must delete the filters.
 */
#include "DAZ/DAZDefaultMetadataFilterFactory.h"

#include "DAZ/IDMetadataFilter.h"
#include "DAZ/OAMetadataFilter.h"
#include "DAZ/PVMetadataFilter.h"
#include "DAZ/SmallIntMetadataFilter.h"
#include "DAZ/VLMetadataFilter.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::kadro_wstring;

        // The connection is required but not owned: it is handed to every filter, and the
        // destructor leaves it alone.
        DAZDefaultMetadataFilterFactory::DAZDefaultMetadataFilterFactory(IConnection* in_connection) :
            m_connection(in_connection)
        {
            KD_ASSERT(m_connection);
        }

        DAZDefaultMetadataFilterFactory::~DAZDefaultMetadataFilterFactory() {}

        // Neither the escape character nor the identifier quote reaches this filter, so it works
        // from the value alone.
        DAZMetadataFilter*
        DAZDefaultMetadataFilterFactory::CreateOrdinaryFilter(kadro_wstring const& in_value, kadro_wstring const&,
                                                              kadro_wstring const&, DAZMetadataTableID,
                                                              DAZOutputMetadataColumnTag in_tag, bool in_wide) const
        {
            return new OAMetadataFilter(m_connection, in_value, in_tag, in_wide);
        }

        // The one filter here that receives the escape character; the identifier quote is dropped
        // instead.
        DAZMetadataFilter* DAZDefaultMetadataFilterFactory::CreatePatternValueFilter(
            kadro_wstring const& in_value, kadro_wstring const& in_escape, kadro_wstring const&, DAZMetadataTableID,
            DAZOutputMetadataColumnTag in_tag, bool in_wide) const
        {
            return new PVMetadataFilter(m_connection, in_value, in_escape, in_tag, in_wide);
        }

        // The reverse of the pattern filter: the identifier quote is passed on and the escape
        // character is dropped.
        DAZMetadataFilter* DAZDefaultMetadataFilterFactory::CreateIdentifierFilter(
            kadro_wstring const& in_value, kadro_wstring const&, kadro_wstring const& in_identifierQuote,
            DAZMetadataTableID, DAZOutputMetadataColumnTag in_tag, bool in_wide) const
        {
            return new IDMetadataFilter(m_connection, in_value, in_identifierQuote, in_tag, in_wide);
        }

        // Handles its arguments like the identifier filter, with the whole list arriving as one
        // string in in_value.
        DAZMetadataFilter* DAZDefaultMetadataFilterFactory::CreateValueListFilter(
            kadro_wstring const& in_value, kadro_wstring const&, kadro_wstring const& in_identifierQuote,
            DAZMetadataTableID, DAZOutputMetadataColumnTag in_tag, bool in_wide) const
        {
            return new VLMetadataFilter(m_connection, in_value, in_identifierQuote, in_tag, in_wide);
        }

        // The value is a number, so there is no quote, escape or wide flag to pass.
        DAZMetadataFilter* DAZDefaultMetadataFilterFactory::CreateSmallIntFilter(DAZMetadataTableID,
                                                                                 DAZOutputMetadataColumnTag in_tag,
                                                                                 int16_t in_value) const
        {
            return new SmallIntMetadataFilter(m_connection, in_tag, in_value);
        }
    }
}
