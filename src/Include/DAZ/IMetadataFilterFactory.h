/*
 * Declares the operations through which catalog code obtains row filters without knowing the
 * concrete filter classes. Four of them build a filter from a text argument and share one
 * parameter list, so the choice of method alone decides how the text is treated. The other two
 * take a 16-bit number or no value at all. Each one names the result column it restricts by a
 * table ID and a column tag.
 */
#ifndef KADRO_DAZ_IMETADATAFILTERFACTORY_H
#define KADRO_DAZ_IMETADATAFILTERFACTORY_H

#include "DAZ/DAZMetadataTypes.h"
#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;

        /// Makes the filters that restrict catalog results by a catalog call's arguments. Every
        /// filter is owned by the caller. A connection owns the factory it made.
        class IMetadataFilterFactory
        {
        public:
            // Virtual, so that deleting a factory through this interface runs the implementation's
            // own destructor.
            virtual ~IMetadataFilterFactory() {}

            // The value, the escape and the identifier quote have the same type and stand side by
            // side: the compiler accepts them in a wrong order, so check the order at each call.
            virtual DAZMetadataFilter* CreateOrdinaryFilter(Support::kadro_wstring const& in_value,
                                                            Support::kadro_wstring const& in_escape,
                                                            Support::kadro_wstring const& in_identifierQuote,
                                                            DAZMetadataTableID in_tableID,
                                                            DAZOutputMetadataColumnTag in_tag, bool in_wide) const = 0;
            virtual DAZMetadataFilter*
            CreatePatternValueFilter(Support::kadro_wstring const& in_value, Support::kadro_wstring const& in_escape,
                                     Support::kadro_wstring const& in_identifierQuote, DAZMetadataTableID in_tableID,
                                     DAZOutputMetadataColumnTag in_tag, bool in_wide) const = 0;
            virtual DAZMetadataFilter*
            CreateIdentifierFilter(Support::kadro_wstring const& in_value, Support::kadro_wstring const& in_escape,
                                   Support::kadro_wstring const& in_identifierQuote, DAZMetadataTableID in_tableID,
                                   DAZOutputMetadataColumnTag in_tag, bool in_wide) const = 0;
            virtual DAZMetadataFilter* CreateValueListFilter(Support::kadro_wstring const& in_value,
                                                             Support::kadro_wstring const& in_escape,
                                                             Support::kadro_wstring const& in_identifierQuote,
                                                             DAZMetadataTableID in_tableID,
                                                             DAZOutputMetadataColumnTag in_tag, bool in_wide) const = 0;
            // Takes no escape, quote or width, as the value is already a number; unlike in the
            // text filters, it comes last.
            virtual DAZMetadataFilter* CreateSmallIntFilter(DAZMetadataTableID in_tableID,
                                                            DAZOutputMetadataColumnTag in_tag,
                                                            int16_t in_value) const = 0;
            /// Passes rows whose value is NULL or empty.
            virtual DAZMetadataFilter* CreateIsNullOrEmptyFilter(IConnection& in_connection,
                                                                 DAZMetadataTableID in_tableID,
                                                                 DAZOutputMetadataColumnTag in_tag, bool in_wide) const;
        };
    }
}

#endif
