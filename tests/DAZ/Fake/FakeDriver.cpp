/*
 * Builds the driver that DAZDriverFactory hands out, with its behaviour taken from a copy of
 * Script().driver. The factory copies the options, sets the ini file name and variable, and passes
 * the copy to a FakeDriver, whose constructor turns it into driver properties. The overridden
 * getters read the same options later, and some of them fall back to DAZDriver when no substitute
 * is asked for. Two atomic counters follow factory calls and driver lifetimes outside any one
 * driver, so they can be read when no driver is installed.
 */
#include "FakeDriver.h"

#include "FakeEnvironment.h"
#include "FakeText.h"

#include "DAZ/DAZDriverFactory.h"
#include "DAZ/DAZDriverSingleton.h"
#include "Support/AttributeData.h"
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

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    namespace
    {
        std::atomic<int> s_factoryCalls(0);
        // Raised by the FakeDriver constructor and lowered by its destructor, so it returns to its
        // earlier value once a driver is destroyed.
        std::atomic<int> s_liveDrivers(0);

        /// The standard utility factory, one of whose creators may be told to fail.
        class FakeUtilityFactory : public UtilityFactory
        {
        public:
            // in_failing is the number of the creator that must throw, from 1 to 6 in the order
            // below; a number outside that range lets them all work.
            explicit FakeUtilityFactory(int in_failing) : m_failing(in_failing) {}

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
            // Runs before the base creator, so a failing creator makes nothing. With m_failing at
            // 3, CreateSqlDataTypeUtilities throws while the other five still return the standard
            // objects.
            void Check(int in_creator)
            {
                if (in_creator == m_failing)
                    throw std::runtime_error("the fake utility factory was told to fail");
            }

            int m_failing;
        };
    }

    FakeDriver::FakeDriver(DriverOptions const& in_options) : m_options(in_options)
    {
        ++s_liveDrivers;
        SetProperty(DAZ_DRIVER_PROP_DRIVER_VERSION,
                    AttributeData::MakeNewWStringAttributeData(Wide(m_options.version)));
        SetProperty(DAZ_DRIVER_PROP_RETRIEVE_DATA_FOR_LENGTH,
                    AttributeData::MakeNewInt32AttributeData(m_options.extraChunk));
        SetProperty(DAZ_DRIVER_PROP_PUSH_PARAM_DATA_CHUNK_SIZE,
                    AttributeData::MakeNewInt32AttributeData(m_options.pushChunk));
        SetProperty(DAZ_DRIVER_PROP_RETRIEVE_DATA_CHUNK_SIZE,
                    AttributeData::MakeNewInt32AttributeData(m_options.retrieveChunk));
        SetProperty(DAZ_DRIVER_PROP_DATABASE_CHAR_ENCODING,
                    AttributeData::MakeNewInt16AttributeData(m_options.charEncoding));
        SetProperty(DAZ_DRIVER_PROP_DATABASE_WCHAR_ENCODING,
                    AttributeData::MakeNewInt16AttributeData(m_options.wcharEncoding));
        // These come after the fixed properties, so an entry with one of the keys above is set
        // last. The map holds makers, not values: each driver calls them again for attribute data
        // of its own.
        for (std::map<DAZDriverPropertyKey, PropertyMaker>::const_iterator it = m_options.properties.begin();
             it != m_options.properties.end(); ++it)
        {
            SetProperty(it->first, it->second());
        }
        if (m_options.recordingLog)
        {
            // Made only on request; m_recordingLog stays null otherwise, and GetDriverLog relies
            // on that to choose the log.
            m_recordingLog.Attach(new RecordingLogger(LOG_TRACE));
        }
    }

    FakeDriver::~FakeDriver()
    {
        --s_liveDrivers;
    }

    IEnvironment* FakeDriver::CreateEnvironment()
    {
        Script().Enter("Driver::CreateEnvironment");
        return new FakeEnvironment(this);
    }

    ILogger* FakeDriver::GetDriverLog()
    {
        // Tested first, so switching the log off wins even when a recording log was made.
        if (!m_options.withLog)
        {
            return nullptr;
        }
        if (!m_recordingLog.IsNull())
        {
            // The driver keeps ownership; the pointer is good only as long as the driver lives.
            return m_recordingLog.Get();
        }
        return DAZDriver::GetDriverLog();
    }

    ThreadEventHandler FakeDriver::GetEventHandler()
    {
        return m_options.eventHandler;
    }

    SharedPtr<IMessageSource> FakeDriver::GetMessageSource()
    {
        if (!m_options.withMessageSource)
        {
            // An empty SharedPtr stands for a driver without a message source.
            return SharedPtr<IMessageSource>();
        }
        return DAZDriver::GetMessageSource();
    }

    AutoPtr<UtilityFactory> FakeDriver::CreateUtilityFactory()
    {
        return AutoPtr<UtilityFactory>(new FakeUtilityFactory(m_options.failingCreator));
    }

    kadro_wstring FakeDriver::GetDriverLocation() const
    {
        if (!m_options.location.empty())
        {
            return Wide(m_options.location);
        }
        return DAZDriver::GetDriverLocation();
    }

    FakeDriver* InstalledFakeDriver()
    {
        // The cast also gives null when the installed driver is of some other class.
        return dynamic_cast<FakeDriver*>(DAZDriverSingleton::GetDAZDriver());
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
            // Counted before the failure test, so calls that throw are included in FactoryCalls().
            // The counter sits in an unnamed namespace, which can be reached through KadroFake
            // only within this source file.
            ++KadroFake::s_factoryCalls;
            // A copy, so that the whole call works from one state of the options. A scripted
            // failure leaves the ini settings and out_instanceID untouched, because it is thrown
            // before they are set.
            KadroFake::DriverOptions const options = KadroFake::Script().driver;
            if (options.failFactory)
                throw std::runtime_error("the fake driver factory was told to fail");
            // As a driver does: its own ini file name and variable replace the SDK's.
            Support::KadroSettingReader::SetConfigurationIniFile(KadroFake::Wide(options.iniFileName));
            Support::KadroSettingReader::SetUnixConfigEnvVariable(KadroFake::Wide(options.iniVariable));
            // The process ID serves as instance ID, so repeated calls in one process give the same
            // number.
            out_instanceID = static_cast<uint64_t>(getpid());
            return new KadroFake::FakeDriver(options);
        }
    }
}
