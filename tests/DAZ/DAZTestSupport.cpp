#include "DAZTestSupport.h"

#include "DAZ/DAZDriverFactory.h"
#include "DAZ/DAZFileLogger.h"
#include "DAZ/DAZMessageSource.h"
#include "DAZ/IDriver.h"
#include "Support/AttributeData.h"
#include "Support/AutoValueMap.h"
#include "Support/CriticalSection.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/UtilityFactory.h"

#include <atomic>
#include <stdexcept>
#include <unistd.h>

using namespace Kadro::Support;
using namespace Kadro::DAZ;

namespace DAZTest
{
    ScopedEnv::ScopedEnv(char const* in_name, char const* in_value) : m_name(in_name), m_had(false)
    {
        if (char const* old = getenv(in_name))
        {
            m_had = true;
            m_old = old;
        }
        if (in_value)
            setenv(in_name, in_value, 1);
        else
            unsetenv(in_name);
    }

    ScopedEnv::~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

    SettingsFixture::SettingsFixture() :
        m_iniEnv(INI_VARIABLE, IniPath().c_str()), m_sdkIniEnv("KADROINI", IniPath().c_str())
    {
        WriteFile(IniPath(), "[Driver]\n");
        RestartSettings();
    }

    SettingsFixture::~SettingsFixture()
    {
        KadroSettingReader::Finalize();
    }

    void SettingsFixture::RestartSettings()
    {
        KadroSettingReader::Finalize();
        KadroSettingReader::InitializeInstance(W("daz_test.ini"), W(INI_VARIABLE), W("Driver"));
    }

    void SettingsFixture::WriteIni(std::string const& in_lines)
    {
        WriteFile(IniPath(), "[Driver]\n" + in_lines + "\n");
        RestartSettings();
    }

    DriverOptions& CurrentDriverOptions()
    {
        // One set of knobs for the whole test program.
        static DriverOptions s_options;
        return s_options;
    }

    namespace
    {
        std::atomic<int> s_factoryCalls(0);
        std::atomic<int> s_liveDrivers(0);

        /// The standard utility factory, one of whose creators may be told to fail.
        class TestUtilityFactory : public UtilityFactory
        {
        public:
            explicit TestUtilityFactory(int in_failing) : m_failing(in_failing) {}

            AutoPtr<SqlConverterFactory> CreateSqlConverterFactory() override
            {
                Check(1);
                return UtilityFactory::CreateSqlConverterFactory();
            }
            AutoPtr<SqlDataFactory> CreateSqlDataFactory() override
            {
                Check(2);
                return UtilityFactory::CreateSqlDataFactory();
            }
            AutoPtr<SqlDataTypeUtilities> CreateSqlDataTypeUtilities() override
            {
                Check(3);
                return UtilityFactory::CreateSqlDataTypeUtilities();
            }
            AutoPtr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory() override
            {
                Check(4);
                return UtilityFactory::CreateSqlTypeMetadataFactory();
            }
            AutoPtr<SqlCDataTypeUtilities> CreateSqlCDataTypeUtilities() override
            {
                Check(5);
                return UtilityFactory::CreateSqlCDataTypeUtilities();
            }
            AutoPtr<SqlCTypeMetadataFactory> CreateSqlCTypeMetadataFactory() override
            {
                Check(6);
                return UtilityFactory::CreateSqlCTypeMetadataFactory();
            }

        private:
            void Check(int in_creator)
            {
                if (in_creator == m_failing)
                    throw std::runtime_error("the test utility factory was told to fail");
            }

            int m_failing;
        };

        /// A driver with the base driver's transfer limits and encodings, a file log and a message
        /// source; the parts that belong to later layers are not there.
        class TestDriver : public IDriver
        {
        public:
            explicit TestDriver(DriverOptions const& in_options) :
                m_options(in_options), m_instanceID(0), m_unloading(false)
            {
                ++s_liveDrivers;
                if (m_options.withMessageSource)
                    m_messageSource = new DAZMessageSource(true);
                m_properties.TakeOwnership(DAZ_DRIVER_PROP_DRIVER_VERSION,
                                           AttributeData::MakeNewWStringAttributeData(W(m_options.version)));
                m_properties.TakeOwnership(DAZ_DRIVER_PROP_RETRIEVE_DATA_FOR_LENGTH,
                                           AttributeData::MakeNewInt32AttributeData(m_options.extraChunk));
                m_properties.TakeOwnership(DAZ_DRIVER_PROP_PUSH_PARAM_DATA_CHUNK_SIZE,
                                           AttributeData::MakeNewInt32AttributeData(m_options.pushChunk));
                m_properties.TakeOwnership(DAZ_DRIVER_PROP_RETRIEVE_DATA_CHUNK_SIZE,
                                           AttributeData::MakeNewInt32AttributeData(m_options.retrieveChunk));
                m_properties.TakeOwnership(DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING,
                                           AttributeData::MakeNewInt16AttributeData(m_options.charEncoding));
                m_properties.TakeOwnership(DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING,
                                           AttributeData::MakeNewInt16AttributeData(m_options.wcharEncoding));
            }

            ~TestDriver() override
            {
                m_properties.DeleteClear();
                m_messageSource = nullptr;
                m_log.Attach(nullptr);
                --s_liveDrivers;
            }

            IEnvironment* CreateEnvironment() override { return nullptr; }

            ILogger* GetDriverLog() override
            {
                if (!m_options.withLog)
                    return nullptr;
                CriticalSectionGuard guard(m_logLock);
                if (m_log.IsNull())
                    m_log.Attach(new DAZFileLogger(W("driver.log")));
                return m_log.Get();
            }

            ThreadEventHandler GetEventHandler() override { return m_options.eventHandler; }
            uint64_t GetInstanceID() override { return m_instanceID; }
            SharedPtr<IMessageSource> GetMessageSource() override
            {
                return SharedPtr<IMessageSource>(m_messageSource.Get());
            }

            AttributeData* GetProperty(DAZDriverPropertyKey in_key) override
            {
                AutoValueMap<int32_t, AttributeData>::iterator found = m_properties.find(in_key);
                if (m_properties.end() == found)
                    throw std::out_of_range("no such driver property");
                return found->second;
            }

            bool IsDriverUnloading() override { return m_unloading; }
            void SetDriverUnloadingFlag() override { m_unloading = true; }
            void SetInstanceID(uint64_t in_instanceID) override { m_instanceID = in_instanceID; }

            AutoPtr<UtilityFactory> CreateUtilityFactory() override
            {
                return AutoPtr<UtilityFactory>(new TestUtilityFactory(m_options.failingCreator));
            }

            AutoPtr<ICredentialFactory> CreateCredentialFactory() override { return AutoPtr<ICredentialFactory>(); }

            kadro_wstring GetDriverLocation() const override { return W(m_options.location); }

            AutoPtr<ODBCSemantics> CreateODBCSemantics() override { KD_ABORT("The test driver has no ODBC semantics"); }

            AutoPtr<ServerSemantics> CreateServerSemantics() override
            {
                KD_ABORT("The test driver has no server semantics");
            }

        private:
            DriverOptions const m_options;
            SharedPtr<DAZMessageSource> m_messageSource;
            AutoPtr<ILogger> m_log;
            CriticalSection m_logLock;
            AutoValueMap<int32_t, AttributeData> m_properties;
            uint64_t m_instanceID;
            bool m_unloading;
        };
    }

    int FactoryCalls()
    {
        return s_factoryCalls.load();
    }

    int LiveDrivers()
    {
        return s_liveDrivers.load();
    }
}

namespace Kadro
{
    namespace DAZ
    {
        IDriver* DAZDriverFactory(uint64_t& out_instanceID)
        {
            ++DAZTest::s_factoryCalls;
            DAZTest::DriverOptions const options = DAZTest::CurrentDriverOptions();
            if (options.failFactory)
                throw std::runtime_error("the test driver factory was told to fail");
            // As the driver does: its own ini file name and variable replace the SDK's.
            KadroSettingReader::SetConfigurationIniFile(DAZTest::W("daz_test.ini"));
            KadroSettingReader::SetUnixConfigEnvVariable(DAZTest::W(DAZTest::INI_VARIABLE));
            out_instanceID = static_cast<uint64_t>(getpid());
            return new DAZTest::TestDriver(options);
        }
    }
}
