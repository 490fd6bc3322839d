#ifndef KADRO_DAZ_DAZMESSAGESOURCE_H
#define KADRO_DAZ_DAZMESSAGESOURCE_H

#include "Support/AutoPtr.h"
#include "Support/IMessageSource.h"
#include "Support/KadroSettingReader.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class DAZMessageManager;

        /// The message source over the message files: looks texts up through its message manager,
        /// fills in the parameters ("%1%", "%2%", ...) and answers native error codes. A change of
        /// the ERRORMESSAGESPATH setting makes the next lookup read every file again. Shared by
        /// reference count; any thread may use it.
        class DAZMessageSource : public Support::IMessageSource, public Support::KadroSettingReader::Listener
        {
        public:
            /// With in_vendorPrefix every text begins with the vendor name ("[Kadro]" at first).
            explicit DAZMessageSource(bool in_vendorPrefix);
            ~DAZMessageSource() override;

            /// The code of the key's "en-US" message, whatever locale the caller works in; -1 when
            /// there is none.
            int GetNativeErrorCode(Support::kadro_wstring const& in_key, int in_componentId) override;

            void LoadMessage(std::string const& in_locale, Support::kadro_wstring const& in_key, int in_componentId,
                             Support::kadro_wstring& out_text) override;
            void LoadMessage(std::string const& in_locale, Support::kadro_wstring const& in_key, int in_componentId,
                             Support::kadro_wstring& out_text, int& out_nativeErrorCode) override;
            void LoadMessage(std::string const& in_locale, Support::kadro_wstring const& in_key, int in_componentId,
                             std::vector<Support::kadro_wstring> const& in_parameters,
                             Support::kadro_wstring& out_text) override;
            void LoadMessage(std::string const& in_locale, Support::kadro_wstring const& in_key, int in_componentId,
                             std::vector<Support::kadro_wstring> const& in_parameters, Support::kadro_wstring& out_text,
                             int& out_nativeErrorCode) override;

            /// Registers a message file base name for one component id; throws
            /// "DuplicateComponentErr" for an id already registered.
            void RegisterMessages(std::string const& in_fileName, int32_t in_componentId);

            void SetComponentName(int32_t in_componentId, Support::kadro_wstring const& in_name);
            void SetVendorName(Support::kadro_wstring const& in_name);

            /// ERRORMESSAGESPATH changed: everything loaded is dropped at the next lookup. Runs
            /// under the settings reader's lock and so takes no lock of its own.
            void OnSettingChanged(std::string const& in_key, std::string const& in_oldValue,
                                  std::string const& in_newValue) override;

            /// The message with each placeholder replaced by its parameter. Problems never fail:
            /// they are logged as warnings, and text that is no placeholder stays as it is.
            Support::kadro_wstring
            GetParameterizedMessage(Support::kadro_wstring const& in_message,
                                    std::vector<Support::kadro_wstring> const& in_parameters) const;

            /// The 0-based index of the next placeholder at or after in_from, with the positions of
            /// its two percent signs (out_end -1 when there is no closing one); -1 when the text
            /// between them is no positive number.
            int64_t GetParameterIndex(Support::kadro_wstring const& in_message, int64_t in_from, int64_t& out_start,
                                      int64_t& out_end) const;

        private:
            Support::AutoPtr<DAZMessageManager> m_manager;
        };

        /// Each parameter in single quotes (inner quotes doubled), joined with ", ", as UTF-8.
        std::string MessageParamsToString(std::vector<Support::kadro_wstring> const& in_parameters);
    }
}

#endif
