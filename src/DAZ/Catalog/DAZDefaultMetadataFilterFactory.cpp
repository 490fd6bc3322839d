#include "DAZ/DAZDefaultMetadataFilterFactory.h"

#include "DAZ/DAZException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::kadro_wstring;

        // The catalog filters are not built yet: until they are, every request for one is refused
        // as an unsupported function, never answered with a filter that lets everything through.

        DAZMetadataFilter* IMetadataFilterFactory::CreateIsNullOrEmptyFilter(IConnection&, DAZMetadataTableID,
                                                                             DAZOutputMetadataColumnTag, bool) const
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        DAZDefaultMetadataFilterFactory::DAZDefaultMetadataFilterFactory(IConnection* in_connection) :
            m_connection(in_connection)
        {
            KD_ASSERT(m_connection);
        }

        DAZDefaultMetadataFilterFactory::~DAZDefaultMetadataFilterFactory() {}

        DAZMetadataFilter* DAZDefaultMetadataFilterFactory::CreateOrdinaryFilter(kadro_wstring const&,
                                                                                 kadro_wstring const&,
                                                                                 kadro_wstring const&,
                                                                                 DAZMetadataTableID,
                                                                                 DAZOutputMetadataColumnTag, bool) const
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        DAZMetadataFilter*
        DAZDefaultMetadataFilterFactory::CreatePatternValueFilter(kadro_wstring const&, kadro_wstring const&,
                                                                  kadro_wstring const&, DAZMetadataTableID,
                                                                  DAZOutputMetadataColumnTag, bool) const
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        DAZMetadataFilter*
        DAZDefaultMetadataFilterFactory::CreateIdentifierFilter(kadro_wstring const&, kadro_wstring const&,
                                                                kadro_wstring const&, DAZMetadataTableID,
                                                                DAZOutputMetadataColumnTag, bool) const
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        DAZMetadataFilter*
        DAZDefaultMetadataFilterFactory::CreateValueListFilter(kadro_wstring const&, kadro_wstring const&,
                                                               kadro_wstring const&, DAZMetadataTableID,
                                                               DAZOutputMetadataColumnTag, bool) const
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }

        DAZMetadataFilter* DAZDefaultMetadataFilterFactory::CreateSmallIntFilter(DAZMetadataTableID,
                                                                                 DAZOutputMetadataColumnTag,
                                                                                 int16_t) const
        {
            KDTHROW(DAZException(kadro_wstring("FuncNotSupported")));
        }
    }
}
