/*
 * Starts the driver's process state once for the test program, gives tests a connection handle
 * over the fake data store, and turns posted diagnostics into strings they can compare. The handle
 * takes its environment from the driver singleton, so the global SetUp must have run before a
 * fixture builds one. Answers stored through SetInfo come back from GetInfo when the code under
 * test asks for them.
 */
#include "ConnectTestSupport.h"

#include "DAZ/SharedSingletonManager.h"
#include "Support/Platform.h"

namespace ConnectTest
{
    using namespace Kadro;

    namespace
    {
        /// Starts the process once for the program: platform, settings and the fake data store's
        /// driver; the driver manager's wide encoding is UTF-16LE (unixODBC's).
        class ProcessEnvironment : public ::testing::Environment
        {
        public:
            void SetUp() override
            {
                // Assigned on both sides of Initialize, so UTF-8 is in force during the call and
                // after it, whatever the call does to the setting.
                Support::kadro_wstring::s_appCharEncoding = Support::ENC_UTF_8;
                DAZ::SharedSingletonManager::Initialize(false);
                Support::kadro_wstring::s_appCharEncoding = Support::ENC_UTF_8;
                Support::kadro_wstring::s_driverManagerEncoding = Support::ENC_UTF_16LE;
            }

            void TearDown() override { DAZ::SharedSingletonManager::Uninitialize(); }
        };

        ::testing::Environment* const s_process = ::testing::AddGlobalTestEnvironment(new ProcessEnvironment);
    }

    std::vector<std::string> Records(ODBC::DiagManager& in_diagnostics)
    {
        std::vector<std::string> records;
        for (SQLSMALLINT record = 1;; ++record)
        {
            unsigned char state[32] = {};
            unsigned char text[2048] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            // The text length is given in two-byte characters, hence half of sizeof: 2048 bytes
            // are 1024 characters.
            SQLRETURN const rc = in_diagnostics.SQLGetDiagRecW(record, state, &native, text, sizeof(text) / 2, &length);
            if (!SQL_SUCCEEDED(rc))
            {
                return records;
            }
            std::string entry;
            // Five UTF-16LE characters fill ten bytes; keeping the low byte of each pair is enough
            // for ASCII, so "01S02" comes from bytes 0, 2, 4, 6 and 8.
            for (size_t i = 0; i < 10; i += 2)
            {
                entry.push_back(static_cast<char>(state[i]));
            }
            entry.push_back(' ');
            for (size_t i = 0; (i + 1 < sizeof(text)) && (text[i] || text[i + 1]); i += 2)
            {
                entry.push_back(static_cast<char>(text[i]));
            }
            records.push_back(entry);
        }
    }

    TestConnection::TestConnection(Maker const& in_maker) :
        m_diagnostics(m_messageSource, kadro_wstring(""), kadro_wstring("")),
        m_log(new KadroFake::RecordingLogger(Support::LOG_TRACE))
    {
        m_diagnostics.SetODBCVersion(3);
        m_environment.Attach(DAZ::DAZDriverSingleton::GetDAZDriver()->CreateEnvironment());
        m_connection.Attach(in_maker ? in_maker(m_environment.Get())
                                     : static_cast<KadroFake::FakeConnection*>(m_environment->CreateConnection()));
        m_connection->RegisterWarningListener(&m_diagnostics);
    }

    TestConnection::~TestConnection()
    {
        // The connection is let go before the environment that created it.
        m_connection.Attach(nullptr);
        m_environment.Attach(nullptr);
    }

    Support::AttributeData const* TestConnection::GetInfo(uint16_t in_infoType)
    {
        auto found = m_info.find(in_infoType);
        return (m_info.end() == found) ? nullptr : found->second.get();
    }

    void TestConnection::SetInfo(uint16_t in_infoType, uint32_t in_value)
    {
        // Replacing an answer frees the old one, so a pointer from an earlier GetInfo for this
        // type must not be kept.
        m_info[in_infoType].reset(Support::AttributeData::MakeNewUInt32AttributeData(in_value));
    }
}
