#ifndef KADRO_TESTS_DAZ_FAKE_FAKESTATEMENT_H
#define KADRO_TESTS_DAZ_FAKE_FAKESTATEMENT_H

#include "DAZ/DAZStatement.h"

#include <atomic>
#include <string>

namespace KadroFake
{
    class FakeConnection;

    /// The statement of the fake data store: the base statement making FakeDataEngines. Records
    /// "Statement::<operation>" in the script.
    class FakeStatement : public Kadro::DAZ::DAZStatement
    {
    public:
        explicit FakeStatement(FakeConnection* in_connection);
        ~FakeStatement() override;

        Kadro::Support::AutoPtr<Kadro::DAZ::IDataEngine> CreateDataEngine() override;

        void NotifyCursorNameChange(Kadro::Support::kadro_wstring const& in_cursorName) override;

        /// Any thread; never throws.
        void OnCancel() override;
        void ClearCancel() override;

        FakeConnection* GetFakeConnection() const { return m_connection; }
        std::string const& GetCursorName() const { return m_cursorName; }
        std::atomic<bool> const& CanceledFlag() const { return m_canceled; }

    private:
        FakeConnection* m_connection;
        std::string m_cursorName;
        std::atomic<bool> m_canceled;
    };
}

#endif
