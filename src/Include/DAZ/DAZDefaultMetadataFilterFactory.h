/*
 * Turns a single catalog value into a filter object for one output column, picked out by table
 * identifier and column tag. Four of the methods take text and share one signature, so the caller
 * chooses the kind of match purely by the method it calls; the fifth takes a 16-bit number and
 * needs no escape or quote text. The create methods are const and leave the factory's only state,
 * the connection pointer, as it is.
 */
#ifndef KADRO_DAZ_DAZDEFAULTMETADATAFILTERFACTORY_H
#define KADRO_DAZ_DAZDEFAULTMETADATAFILTERFACTORY_H

#include "DAZ/IMetadataFilterFactory.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The filter factory a connection makes unless its driver supplies another.
        class DAZDefaultMetadataFilterFactory : public IMetadataFilterFactory
        {
        public:
            /// Not owned; must not be null.
            explicit DAZDefaultMetadataFilterFactory(IConnection* in_connection);
            ~DAZDefaultMetadataFilterFactory() override;

            DAZMetadataFilter* CreateOrdinaryFilter(Support::kadro_wstring const& in_value,
                                                    Support::kadro_wstring const& in_escape,
                                                    Support::kadro_wstring const& in_identifierQuote,
                                                    DAZMetadataTableID in_tableID, DAZOutputMetadataColumnTag in_tag,
                                                    bool in_wide) const override;
            DAZMetadataFilter* CreatePatternValueFilter(Support::kadro_wstring const& in_value,
                                                        Support::kadro_wstring const& in_escape,
                                                        Support::kadro_wstring const& in_identifierQuote,
                                                        DAZMetadataTableID in_tableID,
                                                        DAZOutputMetadataColumnTag in_tag, bool in_wide) const override;
            DAZMetadataFilter* CreateIdentifierFilter(Support::kadro_wstring const& in_value,
                                                      Support::kadro_wstring const& in_escape,
                                                      Support::kadro_wstring const& in_identifierQuote,
                                                      DAZMetadataTableID in_tableID, DAZOutputMetadataColumnTag in_tag,
                                                      bool in_wide) const override;
            // The list comes in as a single string rather than a vector, so the caller does not
            // split it first.
            DAZMetadataFilter* CreateValueListFilter(Support::kadro_wstring const& in_value,
                                                     Support::kadro_wstring const& in_escape,
                                                     Support::kadro_wstring const& in_identifierQuote,
                                                     DAZMetadataTableID in_tableID, DAZOutputMetadataColumnTag in_tag,
                                                     bool in_wide) const override;
            // Takes the value last, whereas the text methods take it first.
            DAZMetadataFilter* CreateSmallIntFilter(DAZMetadataTableID in_tableID, DAZOutputMetadataColumnTag in_tag,
                                                    int16_t in_value) const override;

            // A const factory still hands out a modifiable connection, since only the pointer is
            // const here.
            IConnection* GetConnection() const { return m_connection; }

        private:
            // Borrowed from the caller, so the connection has to stay alive for as long as the
            // factory may use it.
            IConnection* m_connection;
        };
    }
}

#endif
