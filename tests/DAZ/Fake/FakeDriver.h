#ifndef KADRO_TESTS_DAZ_FAKE_FAKEDRIVER_H
#define KADRO_TESTS_DAZ_FAKE_FAKEDRIVER_H

#include "FakeScript.h"
#include "RecordingLogger.h"

#include "DAZ/DAZDriver.h"
#include "Support/AutoPtr.h"
#include "Support/CriticalSection.h"

namespace KadroFake
{
    /// The driver of the fake data store, made by DAZDriverFactory from Script().driver: the base
    /// driver's properties with the options' transfer limits, encodings, version and overrides.
    class FakeDriver : public Kadro::DAZ::DAZDriver
    {
    public:
        explicit FakeDriver(DriverOptions const& in_options);
        ~FakeDriver() override;

        /// A FakeEnvironment.
        Kadro::DAZ::IEnvironment* CreateEnvironment() override;

        Kadro::Support::ILogger* GetDriverLog() override;
        Kadro::Support::ThreadEventHandler GetEventHandler() override;
        Kadro::Support::SharedPtr<Kadro::Support::IMessageSource> GetMessageSource() override;
        Kadro::Support::AutoPtr<Kadro::Support::UtilityFactory> CreateUtilityFactory() override;
        Kadro::Support::kadro_wstring GetDriverLocation() const override;

        /// The recording log, when the options ask for one; null otherwise.
        RecordingLogger* GetRecordingLog() { return m_recordingLog.Get(); }

    private:
        DriverOptions const m_options;
        Kadro::Support::AutoPtr<RecordingLogger> m_recordingLog;
    };

    /// The installed driver as a FakeDriver; null when none is installed.
    FakeDriver* InstalledFakeDriver();
}

#endif
