/*
 * Tests a driver start-up that fails inside the data store and a second one that succeeds in the
 * same process. The fixture prepares only a settings file, the variables that point to it and a
 * fake script, and leaves the first GetDriver call to the test, because the failure has to be
 * scripted before it.
 */
#include "HandlesTestSupport.h"

#include "Support/Platform.h"

namespace HandlesTest
{
    namespace
    {
        /// Copies of log lines to the standard error stream are switched off again however the
        /// test ends (a failed start-up switches them on).
        struct StdErrCopyOff
        {
            ~StdErrCopyOff() { Kadro::Support::Platform::SetLogToStdErr(false); }
        };
    }

    class DriverStartUpTest : public ::testing::Test
    {
    protected:
        DriverStartUpTest() :
            m_ini(m_dir.Path() + "/daz_test.ini"), m_iniVariable("KADRO_DAZ_TEST_INI", m_ini),
            m_sdkIniVariable("KADROINI", m_ini)
        {
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before anything reads it.
            std::ofstream(m_ini) << "[Driver]\n";
        }

        // The body runs before the members are destroyed, so the settings reader is shut down
        // while the file and its variables still exist.
        ~DriverStartUpTest() override { Kadro::Support::KadroSettingReader::Finalize(); }

        // The order of these members matters: the path is built from the directory, and the
        // variables take the path.
        KadroTest::TempDir m_dir;
        std::string m_ini;
        ScopedVariable m_iniVariable;
        ScopedVariable m_sdkIniVariable;
        KadroFake::ScopedFakeScript m_script;
    };

    TEST_F(DriverStartUpTest, FailedDataStoreStartUpIsReportedOnStandardErrorAndLeavesNoLog)
    {
        StdErrCopyOff restore;
        KadroFake::Script().driver.failFactory = true;
        // Has to begin before GetDriver, which writes the error while it runs.
        testing::internal::CaptureStderr();
        // A failed start-up still returns a driver object, one without a log.
        Driver* driver = Driver::GetDriver();
        std::string const output = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, output.find("[ODBC] Driver initialization error: ")) << output;
        EXPECT_NE(std::string::npos, output.find("the fake driver factory was told to fail")) << output;
        EXPECT_EQ(nullptr, driver->GetDAZLog());

        // Nothing to build an environment on; the partly started driver is deleted cleanly.
        SQLHANDLE handle = reinterpret_cast<SQLHANDLE>(uintptr_t(77));
        EXPECT_EQ(SQL_ERROR, driver->CreateEnvironment(&handle));
        EXPECT_EQ(reinterpret_cast<SQLHANDLE>(uintptr_t(77)), handle);
        std::unique_ptr<Driver> taken = Driver::TakeDriver();
        EXPECT_EQ(driver, taken.get());
        taken.reset();
        EXPECT_FALSE(Driver::HasDriver());

        // A later start-up that succeeds starts everything afresh.
        KadroFake::Script().driver.failFactory = false;
        Driver* second = Driver::GetDriver();
        SQLHANDLE environment = nullptr;
        ASSERT_EQ(SQL_SUCCESS, second->CreateEnvironment(&environment));
        EXPECT_EQ(1u, reinterpret_cast<uintptr_t>(environment));
        std::unique_ptr<Driver> out;
        EXPECT_EQ(SQL_SUCCESS, second->FreeEnvironment(environment, out));
        // The only environment is gone, so the driver was handed over and is deleted with this
        // pointer.
        EXPECT_NE(nullptr, out.get());
    }
}
