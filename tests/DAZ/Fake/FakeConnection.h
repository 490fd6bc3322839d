#ifndef KADRO_TESTS_DAZ_FAKE_FAKECONNECTION_H
#define KADRO_TESTS_DAZ_FAKE_FAKECONNECTION_H

#include "DAZ/DAZConnection.h"

#include <atomic>

namespace KadroFake
{
    /// The connection of the fake data store. It connects when the script's required settings
    /// are present, asks for the missing required and optional ones, answers prompts from the
    /// script, and records every call ("Connection::<operation>") in the script.
    class FakeConnection : public Kadro::DAZ::DAZConnection
    {
    public:
        explicit FakeConnection(Kadro::DAZ::IEnvironment* in_environment);
        ~FakeConnection() override;

        using Kadro::DAZ::DAZConnection::Connect;
        /// Keeps the settings; a missing required setting throws 28000.
        void Connect(Kadro::DAZ::DAZConnSettingsMap const& in_settings) override;

        /// A FakeStatement.
        Kadro::DAZ::IStatement* CreateStatement() override;
        void Disconnect() override;

        using Kadro::DAZ::DAZConnection::UpdateConnectionSettings;
        void UpdateConnectionSettings(Kadro::DAZ::DAZConnSettingsMap const& in_settings,
                                      Kadro::DAZ::DAZConnSettingResponseMap& out_responses) override;

        bool CanPrompt(Kadro::DAZ::ConnectionSettingsRequest const& in_request) override;
        using Kadro::DAZ::DAZConnection::PromptDialog;
        /// Writes the script's answers into the settings; answers whether the user accepted.
        bool PromptDialog(Kadro::DAZ::DAZConnSettingResponseMap& io_responses,
                          Kadro::DAZ::DAZConnSettingsMap& io_settings, void* in_parentWindow,
                          Kadro::DAZ::PromptType in_promptType) override;

        bool IsSensitiveAttribute(Kadro::Support::kadro_wstring const& in_name) override;

        /// Recorded when the script supports transactions; otherwise the base refuses them.
        void BeginTransaction() override;
        void Commit() override;
        void Rollback() override;
        /// Open from a begin until a commit or rollback goes through (a failed one leaves it open),
        /// as a server would report it; the application's own end of it: EndTransactionByText.
        bool IsTransactionOpen() override { return m_transactionOpen.load(); }
        void EndTransactionByText() { m_transactionOpen = false; }
        void BeginTransactionByText() { m_transactionOpen = true; }

        /// The script's translation of the text, else the text.
        void ToNativeSQL(Kadro::Support::kadro_wstring const& in_sql, Kadro::Support::kadro_wstring& out_sql) override;

        /// Any thread; never throws.
        void OnCancel() override;
        void ClearCancel() override;

        bool IsConnected() const { return m_connected; }
        bool IsCanceled() const { return m_canceled.load(); }
        std::atomic<bool> const& CanceledFlag() const { return m_canceled; }

        using Kadro::DAZ::DAZConnection::GetParentWindowHandle;
        using Kadro::DAZ::DAZConnection::IsDialogAllowed;

    protected:
        void DoReset() override;
        bool IsValidCatalog(Kadro::Support::kadro_wstring const& in_catalog) override;

    private:
        bool m_connected;
        std::atomic<bool> m_canceled;
        std::atomic<bool> m_transactionOpen{false};
    };
}

#endif
