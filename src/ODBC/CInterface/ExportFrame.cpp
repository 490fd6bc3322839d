/*
 * Holds the parts of an exported call's frame that the inline checks in the header leave out of
 * line: refusal lines, entry and exit records, the end event, checked narrowing and the full
 * floating-point hold. The log and the event handler are reached through one installed function
 * pointer, so both are null until it is set. The driver state, kept in shared atomics, decides
 * whether a call may go on. Objects such as ProfileLogger and FPExceptionDisabler pair a step at
 * construction with one at destruction, and the second does its work only if the first took
 * effect.
 */
#include "CInterface/ExportFrame.h"

#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

#include <cerrno>
#include <cstdio>
#include <new>

namespace Kadro
{
    namespace ODBC
    {
        std::atomic<int> ExportModule::s_driverState(DRIVER_STATE_NONE);
        std::atomic<bool> ExportModule::s_staticDestructorsHaveRun(false);
        std::atomic<bool> ExportModule::s_lenientFreeWithoutEnvironment(false);

        namespace
        {
            char const* const EXPORTS_FILE = "CInterface/CInterface";

            /// Tells the exports that the library's statics are going away.
            struct NoticeStaticDestructorsRunning
            {
                // The flag is an atomic with a trivial destructor, so writing it this late, at
                // exit or unload, is still valid.
                ~NoticeStaticDestructorsRunning() { ExportModule::s_staticDestructorsHaveRun = true; }
            };

            NoticeStaticDestructorsRunning s_noticeStaticDestructorsRunning;

            // Constant-initialised: a lookup that comes before SetExportDriverAccess finds a null
            // pointer, even during static initialisation.
            ExportDriverAccess s_driverAccess = {nullptr};

            // The argument only picks the overload; its value is ignored, so the casts pass int()
            // or short().
            std::string TypeName(short)
            {
                return "short";
            }
            std::string TypeName(int)
            {
                return "int";
            }
        }

        Support::CriticalSection& ExportModule::GetCriticalSection()
        {
            // Built on first use and never destroyed, so a late call from a driver manager's
            // own clean-up never takes a destroyed lock.
            alignas(Support::CriticalSection) static unsigned char storage[sizeof(Support::CriticalSection)];
            // A local static's initialiser runs once even when threads race to it. As the static
            // is only a pointer, no destructor is registered for the lock.
            static Support::CriticalSection* lock = new (storage) Support::CriticalSection();
            return *lock;
        }

        // Built at load, before any export can run.
        static Support::CriticalSection& s_criticalSectionAtLoad = ExportModule::GetCriticalSection();

        void SetExportDriverAccess(ExportDriverAccess const& in_access)
        {
            s_driverAccess = in_access;
        }

        ExportServices GetExportServices()
        {
            // Without an installed accessor the default object answers, with a null log and a null
            // handler.
            return s_driverAccess.services ? s_driverAccess.services() : ExportServices();
        }

        Support::ILogger* GetExportLog()
        {
            return GetExportServices().log;
        }

        Support::ThreadEventHandler GetExportEventHandler()
        {
            return GetExportServices().eventHandler;
        }

        // Writes to stderr because the log belongs to the driver object, which these states lack.
        // Any state other than DESTROYED gets the "not yet initialized" text.
        void ReportDriverState(char const* in_functionName, int in_line)
        {
            if (DRIVER_STATE_DESTROYED == ExportModule::s_driverState)
                fprintf(stderr, "%s:%s:%d: Driver already destroyed!\n", EXPORTS_FILE, in_functionName, in_line);
            else
                fprintf(stderr, "%s:%s:%d: Driver not yet initialized!\n", EXPORTS_FILE, in_functionName, in_line);
            fflush(stderr);
        }

        bool CheckDriverState(char const* in_functionName, int in_line)
        {
            if (DRIVER_STATE_READY == ExportModule::s_driverState)
                return true;
            ReportDriverState(in_functionName, in_line);
            return false;
        }

        ProfileLogger::ProfileLogger(char const* in_functionName) : m_functionName(in_functionName), m_log(nullptr)
        {
            Enter(GetExportLog());
        }

        // Checks the level itself, since the inline constructor also comes here when only tracing
        // is on. In that case the trace line is written, m_log stays null and Exit writes no log
        // record.
        void ProfileLogger::Enter(Support::ILogger* in_driverLog)
        {
            KD_TRACE(4, "Entering function");
            // The level is read once: a call that writes no entry record writes no exit record,
            // and keeps no log to ask again.
            if (in_driverLog && (Support::LOG_TRACE == in_driverLog->GetLogLevel()))
            {
                m_log = in_driverLog;
                m_log->LogFunctionEntrance("", "CInterface", m_functionName);
            }
        }

        void ProfileLogger::Exit()
        {
            KD_TRACE(4, "----- exit -----");
            if (m_log)
                m_log->LogTrace("", "CInterface", m_functionName, "----- exit -----");
        }

        // Runs from the destructor, possibly while another exception unwinds, so nothing may
        // escape: under noexcept that would terminate the process.
        void EventHandlerHelper::End() noexcept
        {
            try
            {
                // The function ID travels as the pointer's value, widened to pointer size first.
                // It points at nothing, so a handler must not dereference it.
                m_eventHandler(static_cast<Support::ThreadEventID>(5),
                               reinterpret_cast<void*>(static_cast<uintptr_t>(m_functionID)));
            }
            catch (...)
            {
                // Looking up the log or writing to it can throw as well, hence the second guard.
                try
                {
                    if (Support::ILogger* log = GetExportLog())
                        Support::ErrorException::LogCurrentException(*log, "Kadro::ODBC", "EventHandlerHelper",
                                                                     "~EventHandlerHelper");
                    KD_TRACE(1, "Exception thrown by the end event handler.");
                }
                catch (...)
                {
                }
            }
        }

        // Narrows first, then judges the result. A changed sign names the bound: 40000 becomes
        // -25536 (maximum), -40000 becomes 25536 (minimum). A wrap that keeps the sign is caught
        // by the final comparison: 70000 becomes 4464 and gets the general text.
        short kadro_number_cast_throw_short(int in_value, char const* in_functionName, char const* in_fileName,
                                            int in_line)
        {
            const short result = static_cast<short>(in_value);
            char const* reason = nullptr;
            if ((in_value < 0) && (result >= 0))
                reason = "due to being outside the minimum bound of the new type.";
            else if ((in_value >= 0) && (result < 0))
                reason = "due to being outside the maximum bound of the new type.";
            else if (static_cast<int>(result) != in_value)
                reason = "due to being outside the bound of the new type.";
            if (reason)
                Support::Impl::ThrowNumberCastException(in_functionName, in_line, std::to_string(in_value).c_str(),
                                                        TypeName(int()).c_str(), TypeName(short()).c_str(), in_fileName,
                                                        reason);
            return result;
        }

        // Keeps the low 16 bits. 40000 turns negative and reports the maximum bound; 65536 turns
        // into 0, which only the comparison with the full value catches. That comparison sees no
        // negative result, so widening it back cannot sign-extend.
        short kadro_number_cast_throw_short_from_size(unsigned long long in_value, char const* in_functionName,
                                                      char const* in_fileName, int in_line)
        {
            const short result = static_cast<short>(static_cast<uint16_t>(in_value));
            char const* reason = nullptr;
            if (result < 0)
                reason = "due to being outside the maximum bound of the new type.";
            else if (static_cast<unsigned long long>(result) != in_value)
                reason = "due to being outside the bound of the new type.";
            if (reason)
                Support::Impl::ThrowNumberCastException(in_functionName, in_line, std::to_string(in_value).c_str(),
                                                        "unsigned long long", TypeName(short()).c_str(), in_fileName,
                                                        reason);
            return result;
        }

        // The same test on the low 32 bits: 3000000000 turns negative, while 4294967301 turns into
        // 5 and fails the comparison.
        int kadro_number_cast_throw_int(unsigned long long in_value, char const* in_functionName,
                                        char const* in_fileName, int in_line)
        {
            const int result = static_cast<int>(static_cast<uint32_t>(in_value));
            char const* reason = nullptr;
            if (result < 0)
                reason = "due to being outside the maximum bound of the new type.";
            else if (static_cast<unsigned long long>(result) != in_value)
                reason = "due to being outside the bound of the new type.";
            if (reason)
                Support::Impl::ThrowNumberCastException(in_functionName, in_line, std::to_string(in_value).c_str(),
                                                        "unsigned long long", TypeName(int()).c_str(), in_fileName,
                                                        reason);
            return result;
        }
    }
}

void FPExceptionDisabler::HoldFully()
{
    // feholdexcept saves the environment, clears the flags and stops traps, returning nonzero on
    // failure. The call then still runs, but with nothing saved to give back.
    m_isHeld = (0 == feholdexcept(&m_fenv));
    if (!m_isHeld)
        KD_TRACE(1, "feholdexcept failed:");
}

void FPExceptionDisabler::UpdateFully()
{
    // m_fenv was never filled in this case, and installing it would load indeterminate control
    // words.
    if (!m_isHeld)
        return;
    errno = 0;
    // Must come before feupdateenv, which raises again whatever flags are set once the caller's
    // environment is back. Left uncleared, the driver's flags would reach the caller, or trap if
    // it has exceptions unmasked.
    if (0 != feclearexcept(FE_ALL_EXCEPT))
        KD_TRACE(1, "feclearexcept(FE_ALL_EXCEPT) failed:");
    errno = 0;
    if (0 != feupdateenv(&m_fenv))
        KD_TRACE(1, "feupdateenv() failed:");
    // A trace line may have set errno; the caller sees 0.
    errno = 0;
}
