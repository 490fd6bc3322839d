#ifndef KADRO_DAZ_CATALOGFUNCTIONHELPER_H
#define KADRO_DAZ_CATALOGFUNCTIONHELPER_H

#include "DAZ/DAZMetadataTypes.h"
#include "DAZ/IDataEngine.h"

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;

        /// Sizes the character columns of the catalog results. Name columns take the connection's
        /// limits (a limit of 0, no limit, gives 1024); the others have fixed sizes.
        class IDataEngine::CatalogFunctionHelper
        {
        public:
            /// Not owned; may be set later.
            explicit CatalogFunctionHelper(IConnection* in_connection = nullptr);
            virtual ~CatalogFunctionHelper();

            void SetConnection(IConnection* in_connection) { m_connection = in_connection; }
            IConnection* GetConnection() const { return m_connection; }

            /// The size of the tagged column, 0 for a column without one; the table plays no part.
            /// A tag that labels no column throws "InvalidColumnTag" with the tag.
            virtual uint16_t GetColumnSize(DAZOutputMetadataColumnTag in_tag, DAZMetadataTableID in_tableID) const;

        private:
            IConnection* m_connection;
        };
    }
}

#endif
