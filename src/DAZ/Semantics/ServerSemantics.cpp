/*
 * Supplies default answers about a driver's server behaviour: empty settings, no negotiated
 * version, standard type descriptors and no objection to a connection. Only the version comes from
 * elsewhere, namely from the driver given to the constructor. Methods that return references hand
 * out the load-time constants, so their results outlive the object.
 */
#include "DAZ/ServerSemantics.h"

#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/IDriver.h"
#include "Support/AttributeData.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // Built at load: the defaults answer references to them.
            kadro_wstring const s_emptyString("");
            TDWGuid const s_defaultType;
        }

        ServerSemantics::ServerSemantics(IDriver* in_driver) : m_driver(in_driver)
        {
            KD_ASSERT(nullptr != in_driver);
        }

        ServerSemantics::~ServerSemantics() {}

        TDWGuid const& ServerSemantics::GetDAZIType() const
        {
            return s_defaultType;
        }

        kadro_wstring ServerSemantics::GetDAZIVersion() const
        {
            // A driver version property without a wide string gives an empty result instead of a
            // null dereference.
            kadro_wstring const* version = m_driver->GetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION)->GetWStringValue();
            return (nullptr != version) ? *version : kadro_wstring();
        }

        kadro_wstring const& ServerSemantics::GetDAZIConfig() const
        {
            return s_emptyString;
        }

        kadro_wstring const& ServerSemantics::GetServerSettingPrefix() const
        {
            return s_emptyString;
        }

        std::vector<kadro_wstring>::const_iterator
        ServerSemantics::NegotiateDAZIVersionOnConnection(IConnection&, std::vector<kadro_wstring> const& in_versions,
                                                          bool, kadro_wstring&) const
        {
            // The end iterator means that none of the offered versions was chosen, so a caller has
            // to compare with end() before dereferencing it.
            return in_versions.end();
        }

        TypeDescriptor ServerSemantics::CreateTypeDescriptor(SqlTypeMetadata const& in_metadata) const
        {
            return TypeDescriptor::GetDescriptorForStandardType(in_metadata);
        }

        bool ServerSemantics::ProvideRemoteIPDuringConnect(IConnection&) const
        {
            return true;
        }

        void ServerSemantics::SetJDBCVersion(IEnvironment&, int) {}

        AutoPtr<LocalizableDiagnostic> ServerSemantics::ShouldAcceptConnection(ConnRejectionContext, IConnection&,
                                                                               SupportedFeatures const&)
        {
            // An empty pointer carries no diagnostic, so there is no reason given for refusing the
            // connection.
            return AutoPtr<LocalizableDiagnostic>();
        }
    }
}
