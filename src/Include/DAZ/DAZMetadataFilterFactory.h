#ifndef KADRO_DAZ_DAZMETADATAFILTERFACTORY_H
#define KADRO_DAZ_DAZMETADATAFILTERFACTORY_H

#include "DAZ/DAZMetadataTypes.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;

        /// Turns a catalog call's arguments into its filters, by the recipe of its result number.
        class DAZMetadataFilterFactory
        {
        public:
            /// Appends the call's filters to io_filters, which then owns them; on a failure the
            /// filters made so far are deleted and io_filters is unchanged. The connection must not
            /// be null; its filter factory makes the filters, and the ODBC version is read from its
            /// environment (in_isODBC3 is not used). Throws "InvalidMetadataTableID" above 17 and
            /// "CatFnTooFewFilters" when the recipe reads past the last restriction.
            static void PopulateDAZMetadataFilterList(std::vector<Support::Variant> const& in_restrictions,
                                                      DAZMetadataTableID in_tableID,
                                                      Support::kadro_wstring const& in_escapeChar,
                                                      Support::kadro_wstring const& in_identifierQuoteChar,
                                                      bool in_filterAsIdentifier, bool in_isODBC3,
                                                      std::vector<DAZMetadataFilter*>& io_filters,
                                                      IConnection* in_parentConnection);

        private:
            DAZMetadataFilterFactory() = delete;
        };
    }
}

#endif
