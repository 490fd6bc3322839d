/*
 * Supplies the fallback behaviour of a data store connection. Connect(), PromptDialog() and
 * UpdateConnectionSettings() each come in two forms, one taking a settings map and one taking a
 * ConnectionSettingsRequest. The request form passes its settings on to the map form, and the map
 * form here throws, so a connection must override at least one form of each pair it uses. The
 * hooks at the end do nothing or answer false.
 */
#include "DAZ/IConnection.h"

#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZException.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            std::map<DefaultConnStrBehaviour, kadro_wstring> const& DefaultConnStrBehaviourMap()
            {
                // One map for the process; read-only once built.
                static std::map<DefaultConnStrBehaviour, kadro_wstring> const s_defaultConnStrBehaviourMap = {
                    {DEFAULT_CONN_STR_LOCALE, kadro_wstring("LOCALE")}};
                return s_defaultConnStrBehaviourMap;
            }

            bool IsUidOrPwd(kadro_wstring const& in_name)
            {
                return in_name.IsEqual(kadro_wstring("UID"), false) || in_name.IsEqual(kadro_wstring("PWD"), false);
            }
        }

        // The reference points at a function-local static, so a caller may keep it for as long as
        // the process runs normally.
        std::map<DefaultConnStrBehaviour, kadro_wstring> const& IConnection::GetDefaultConnStrBehaviour()
        {
            return DefaultConnStrBehaviourMap();
        }

        void IConnection::Connect(DAZConnSettingsMap const&)
        {
            KDTHROW(
                DAZException(kadro_wstring("Connect(const ConnectionSettingsRequest& in_connSettingsRequest) must be "
                                           "implemented")));
        }

        void IConnection::Connect(ConnectionSettingsRequest const& in_request)
        {
            // Picks the map overload. A connection that overrides just that one is reached from
            // both forms; without an override this ends in the throw above.
            Connect(in_request.GetSettings());
        }

        AttributeData* IConnection::GetNewSimilarValue(DAZConnPropertyKey, AttributeData&)
        {
            // Null tells the caller that no substitute value is on offer.
            return nullptr;
        }

        bool IConnection::IsCredentialAttribute(kadro_wstring const& in_name) const
        {
            return IsUidOrPwd(in_name);
        }

        bool IConnection::IsValueSupported(DAZConnPropertyKey in_key, AttributeData const& in_value)
        {
            // Just these two keys are checked. For any other key the value is accepted without
            // being read, so a connection with stricter rules has to add them itself.
            if ((DAZ_CONN_ACCESS_MODE != in_key) && (DAZ_CONN_AUTOCOMMIT != in_key))
            {
                return true;
            }
            // Both attributes are two-state: 0 and 1 pass, 2 is refused.
            uint64_t const value = in_value.GetUIntNativeValue();
            return (0 == value) || (1 == value);
        }

        bool IConnection::CanPrompt(ConnectionSettingsRequest const&)
        {
            return true;
        }

        bool IConnection::PromptDialog(DAZConnSettingResponseMap&, DAZConnSettingsMap&, void*, PromptType)
        {
            KDTHROW(DAZException(kadro_wstring("Kadro::DAZ::IConnection::PromptDialog not implemented")));
        }

        bool IConnection::PromptDialog(DAZConnSettingResponseMap& io_responses, ConnectionSettingsRequest& io_request,
                                       void* in_parentWindow, PromptType in_promptType)
        {
            KD_TRACE(4, "Default Impl.");
            // The dialog edits a copy, so a cancelled dialog leaves io_request as it was.
            // io_responses is handed over directly and keeps whatever the dialog wrote to it.
            DAZConnSettingsMap settings(io_request.GetSettings());
            bool const accepted = PromptDialog(io_responses, settings, in_parentWindow, in_promptType);
            KD_TRACE(4, "Old PromptDialog() returned %s", accepted ? "True" : "False");
            if (!accepted)
            {
                return false;
            }
            // Merges the accepted settings back one by one: a key the request already has is
            // updated, a new key is added.
            for (DAZConnSettingsMap::const_iterator it = settings.begin(); it != settings.end(); ++it)
            {
                io_request.AddOrUpdateConnectionSetting(it->first, it->second);
            }
            return true;
        }

        void IConnection::UpdateConnectionSettings(DAZConnSettingsMap const&, DAZConnSettingResponseMap&)
        {
            KDTHROW(DAZException(
                kadro_wstring("UpdateConnectionSettings(const ConnectionSettingsRequest& in_connectionSettingsHelper, "
                              "DAZConnSettingResponseMap& out_connectionSettings) must be implemented")));
        }

        void IConnection::UpdateConnectionSettings(ConnectionSettingsRequest const& in_request,
                                                   DAZConnSettingResponseMap& out_responses)
        {
            UpdateConnectionSettings(in_request.GetSettings(), out_responses);
        }

        void IConnection::UpdateResultConnectionString(DAZConnSettingsMap&) {}

        void IConnection::OnDisconnectGoesAhead() {}

        void IConnection::CheckWaitForConnectionLock() {}

        bool IConnection::BeginGuestCall(std::thread::id, bool)
        {
            // False reports that no guest call was begun, which fits the empty EndGuestCall()
            // below.
            return false;
        }

        void IConnection::EndGuestCall() {}

        bool IConnection::IsTransactionOpen()
        {
            // A data store that reports nothing has no transactions of its own to end.
            return false;
        }
    }
}
