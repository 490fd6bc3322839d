#ifndef KADRO_DAZ_SERVERSEMANTICS_H
#define KADRO_DAZ_SERVERSEMANTICS_H

#include "DAZ/DAZSemanticsTypes.h"
#include "DAZ/TypeDescriptor.h"
#include "Support/AutoPtr.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/kadro_wstring.h"

#include <vector>

namespace Kadro
{
    namespace Support
    {
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class IConnection;
        class IDriver;
        class IEnvironment;
        class SupportedFeatures;

        /// Hooks of a server-side use of the data store interface, bound to the driver that made
        /// them (not owned). The base carries defaults only.
        class ServerSemantics
        {
        public:
            explicit ServerSemantics(IDriver* in_driver);
            virtual ~ServerSemantics();

            /// A default (unset) GUID.
            virtual Support::TDWGuid const& GetDAZIType() const;

            /// The driver's version text.
            virtual Support::kadro_wstring GetDAZIVersion() const;

            /// Empty.
            virtual Support::kadro_wstring const& GetDAZIConfig() const;
            virtual Support::kadro_wstring const& GetServerSettingPrefix() const;

            /// The chosen version's position; the end of in_versions when none is chosen.
            virtual std::vector<Support::kadro_wstring>::const_iterator
            NegotiateDAZIVersionOnConnection(IConnection& in_connection,
                                             std::vector<Support::kadro_wstring> const& in_versions, bool in_flag,
                                             Support::kadro_wstring& out_reason) const;

            /// The standard layout of the type.
            virtual TypeDescriptor CreateTypeDescriptor(Support::SqlTypeMetadata const& in_metadata) const;

            virtual bool ProvideRemoteIPDuringConnect(IConnection& in_connection) const;

            virtual void SetJDBCVersion(IEnvironment& in_environment, int in_version);

            /// Null accepts the connection; otherwise the reason it is refused.
            virtual Support::AutoPtr<Support::LocalizableDiagnostic>
            ShouldAcceptConnection(ConnRejectionContext in_context, IConnection& in_connection,
                                   SupportedFeatures const& in_features);

        protected:
            IDriver* GetDriver() const { return m_driver; }

        private:
            IDriver* m_driver;
        };
    }
}

#endif
