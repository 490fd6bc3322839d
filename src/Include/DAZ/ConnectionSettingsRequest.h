#ifndef KADRO_DAZ_CONNECTIONSETTINGSREQUEST_H
#define KADRO_DAZ_CONNECTIONSETTINGSREQUEST_H

#include "DAZ/DAZConnectionTypes.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The settings of one connect attempt, as the ODBC layer hands them to a connection.
        /// Nobody deletes a request through this interface.
        class ConnectionSettingsRequest
        {
        public:
            /// Stores the value under the name; false when an equal value was stored already.
            virtual bool AddOrUpdateConnectionSetting(Support::kadro_wstring const& in_name,
                                                      Support::Variant const& in_value) = 0;
            virtual DAZConnSettingsMap const& GetSettings() const = 0;
            virtual DAZConnSettingsMap const& GetOdbcSectionSettings() const = 0;
            virtual bool HasOdbcSettings() const = 0;
            virtual bool IsUserInputSetting(Support::kadro_wstring const& in_name) const = 0;
            virtual void RemoveConnectionSetting(Support::kadro_wstring const& in_name) = 0;
            virtual bool AreSettingsModifiable() const = 0;

        protected:
            ~ConnectionSettingsRequest() {}
        };
    }
}

#endif
