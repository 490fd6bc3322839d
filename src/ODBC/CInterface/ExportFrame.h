#ifndef KADRO_ODBC_CINTERFACE_EXPORTFRAME_H
#define KADRO_ODBC_CINTERFACE_EXPORTFRAME_H

// What every exported function runs inside: the module's driver state, a clean errno, the
// caller's floating-point environment held and given back, entry and exit records, the data
// store driver's events, and the number casts of the ANSI forms.

#include "CInterface/ODBCExports.h"
#include "Support/CriticalSection.h"
#include "Support/ILogger.h"
#include "Support/NumberConverter.h"
#include "Support/ThreadPool.h"
#include "Tools/KadroTrace.h"

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <string>

namespace Kadro
{
    namespace DAZ
    {
        class IConnection;
        class IEnvironment;
        class IStatement;
    }

    namespace ODBC
    {
        /// 0: no driver object; 1: the driver exists; 2: the driver is gone for good (the driver
        /// registers no exit handler: at exit it stays as it is, so that the application's own exit
        /// handlers may still disconnect and free).
        enum DriverModuleState : int
        {
            DRIVER_STATE_NONE = 0,
            DRIVER_STATE_READY = 1,
            DRIVER_STATE_DESTROYED = 2
        };

        struct ExportModule
        {
            static std::atomic<int> s_driverState;
            static std::atomic<bool> s_staticDestructorsHaveRun;
            /// The setting LenientFreeWithoutEnvironment: SQLDisconnect and SQLFreeHandle called while
            /// the driver holds no environment answer SQL_SUCCESS instead of SQL_ERROR.
            static std::atomic<bool> s_lenientFreeWithoutEnvironment;

            /// The lock of environment and connection allocation and freeing. Never destroyed:
            /// a driver manager may still call in while the library's statics go away.
            static Support::CriticalSection& GetCriticalSection();
        };

        /// The module state check of an export: true when the call may go on. Otherwise writes
        /// the refusal line on the standard error stream and the call answers SQL_ERROR.
        bool CheckDriverState(char const* in_functionName, int in_line);

        /// Writes the refusal line for the current state.
        void ReportDriverState(char const* in_functionName, int in_line);

        /// The driver log the frame writes to; null before a driver exists.
        Support::ILogger* GetExportLog();

        /// The data store driver's event callback, or null.
        Support::ThreadEventHandler GetExportEventHandler();

        /// What a call's frame takes of the driver object: its log and its event callback.
        struct ExportServices
        {
            Support::ILogger* log = nullptr;
            Support::ThreadEventHandler eventHandler = nullptr;
        };

        /// Both through one look at the driver object (nulls before a driver exists).
        ExportServices GetExportServices();

        /// How the frame reaches the driver object: installed by the exports' unit, so that the
        /// frame's pieces can be used (and tested) without the driver linked in.
        struct ExportDriverAccess
        {
            ExportServices (*services)();
        };
        void SetExportDriverAccess(ExportDriverAccess const& in_access);

        /// Entry and exit records of one exported call.
        class ProfileLogger
        {
        public:
            explicit ProfileLogger(char const* in_functionName);
            /// With the driver log the frame looked up already (null: none). Inline, as the
            /// destructor: every export runs one, and the common case writes nothing.
            ProfileLogger(char const* in_functionName, Support::ILogger* in_driverLog) :
                m_functionName(in_functionName), m_log(nullptr)
            {
                if (kadro_trace_mode || (in_driverLog && (Support::LOG_TRACE == in_driverLog->GetLogLevel())))
                {
                    Enter(in_driverLog);
                }
            }

            ~ProfileLogger()
            {
                if (kadro_trace_mode || m_log)
                {
                    Exit();
                }
            }

            ProfileLogger(ProfileLogger const&) = delete;
            ProfileLogger& operator=(ProfileLogger const&) = delete;

            /// Forgets the log, so the exit record does not use a log that the call deleted.
            void DropLog() { m_log = nullptr; }

        private:
            void Enter(Support::ILogger* in_driverLog);
            void Exit();

            char const* m_functionName;
            Support::ILogger* m_log;
        };

        /// The data store driver's start and end events around one call.
        class EventHandlerHelper
        {
        public:
            EventHandlerHelper(uint32_t in_functionID, Support::ThreadEventHandler in_eventHandler) :
                m_functionID(in_functionID), m_eventHandler(in_eventHandler), m_isStarted(false)
            {
            }

            ~EventHandlerHelper()
            {
                if (m_isStarted && m_eventHandler)
                {
                    End();
                }
            }

            EventHandlerHelper(EventHandlerHelper const&) = delete;
            EventHandlerHelper& operator=(EventHandlerHelper const&) = delete;

            void StartEnvironmentFunction(DAZ::IEnvironment* in_environment) { Start(2, in_environment); }
            void StartConnectionFunction(DAZ::IConnection* in_connection) { Start(3, in_connection); }
            void StartStatementFunction(DAZ::IStatement* in_statement) { Start(4, in_statement); }

            bool IsStarted() const { return m_isStarted; }

        private:
            void Start(int in_code, void* in_argument)
            {
                if (m_eventHandler)
                {
                    m_eventHandler(static_cast<Support::ThreadEventID>(in_code), in_argument);
                }
                m_isStarted = true;
            }
            /// The end event; the handler's exception is logged and swallowed.
            void End() noexcept;

            uint32_t m_functionID;
            Support::ThreadEventHandler m_eventHandler;
            bool m_isStarted;
        };

        /// The number casts of the ANSI forms.
        short kadro_number_cast_throw_short(int in_value, char const* in_functionName, char const* in_fileName,
                                            int in_line);
        short kadro_number_cast_throw_short_from_size(unsigned long long in_value, char const* in_functionName,
                                                      char const* in_fileName, int in_line);
        int kadro_number_cast_throw_int(unsigned long long in_value, char const* in_functionName,
                                        char const* in_fileName, int in_line);

        template <typename T, typename S>
        T kadro_number_cast_throw(S in_value, char const* in_functionName, char const* in_fileName, int in_line);

        template <>
        inline short kadro_number_cast_throw<short, int>(int in_value, char const* in_functionName,
                                                         char const* in_fileName, int in_line)
        {
            return kadro_number_cast_throw_short(in_value, in_functionName, in_fileName, in_line);
        }

        template <>
        inline short kadro_number_cast_throw<short, unsigned long long>(unsigned long long in_value,
                                                                        char const* in_functionName,
                                                                        char const* in_fileName, int in_line)
        {
            return kadro_number_cast_throw_short_from_size(in_value, in_functionName, in_fileName, in_line);
        }

        template <>
        inline int kadro_number_cast_throw<int, unsigned long long>(unsigned long long in_value,
                                                                    char const* in_functionName,
                                                                    char const* in_fileName, int in_line)
        {
            return kadro_number_cast_throw_int(in_value, in_functionName, in_fileName, in_line);
        }
    }
}

/// Holds the calling thread's floating-point environment for one call and reinstalls it: the
/// driver's code runs with every exception masked and no flag raised, the caller gets back its
/// own control words and flags, and none of the driver's flags. On x86-64 the common case (every
/// x87 exception masked, no x87 flag raised, as compiled code leaves it) only reads and writes
/// the SSE control/status register and checks the x87 words; anything else takes the C
/// library's full hold and update.
class FPExceptionDisabler
{
public:
    // Inline: every export runs one, and the common case is a few register reads.
    FPExceptionDisabler() : m_isHeld(false), m_isFast(false), m_mxcsr(0), m_x87Control(0)
    {
        errno = 0;
#if defined(__x86_64__)
        m_x87Control = ReadX87Control();
        if ((X87_MASKS == (m_x87Control & X87_MASKS)) && (0 == (ReadX87Status() & X87_FLAGS)))
        {
            m_isFast = true;
            m_mxcsr = ReadMxcsr();
            uint32_t const held = (m_mxcsr | MXCSR_MASKS) & ~MXCSR_FLAGS;
            if (held != m_mxcsr)
                WriteMxcsr(held);
            return;
        }
#endif
        HoldFully();
    }

    ~FPExceptionDisabler()
    {
#if defined(__x86_64__)
        if (m_isFast)
        {
            if (ReadMxcsr() != m_mxcsr)
                WriteMxcsr(m_mxcsr);
            // The caller's x87 status had no flag: clearing gives it back. Its control word had
            // every mask set; the driver may have changed its rounding or precision.
            if (0 != (ReadX87Status() & X87_FLAGS))
                __asm__ __volatile__("fnclex");
            if (ReadX87Control() != m_x87Control)
                __asm__ __volatile__("fldcw %0" : : "m"(m_x87Control));
            errno = 0;
            return;
        }
#endif
        UpdateFully();
    }

    FPExceptionDisabler(FPExceptionDisabler const&) = delete;
    FPExceptionDisabler& operator=(FPExceptionDisabler const&) = delete;

    /// True when the register path holds this call (for tests).
    bool IsFastPath() const
    {
        return m_isFast;
    }

private:
#if defined(__x86_64__)
    // MXCSR: exception flags in bits 0-5, their masks in bits 7-12. x87: the control word's
    // masks in bits 0-5; the status word's flags, stack fault and error summary in bits 0-7.
    static constexpr uint32_t MXCSR_FLAGS = 0x3F;
    static constexpr uint32_t MXCSR_MASKS = 0x1F80;
    static constexpr uint16_t X87_MASKS = 0x3F;
    static constexpr uint16_t X87_FLAGS = 0xFF;

    static uint32_t ReadMxcsr()
    {
        uint32_t value;
        __asm__ __volatile__("stmxcsr %0" : "=m"(value));
        return value;
    }

    static void WriteMxcsr(uint32_t in_value)
    {
        __asm__ __volatile__("ldmxcsr %0" : : "m"(in_value));
    }

    static uint16_t ReadX87Control()
    {
        uint16_t value;
        __asm__ __volatile__("fnstcw %0" : "=m"(value));
        return value;
    }

    static uint16_t ReadX87Status()
    {
        uint16_t value;
        __asm__ __volatile__("fnstsw %0" : "=am"(value));
        return value;
    }
#endif

    /// The C library's full hold and update, for anything but the common case.
    void HoldFully();
    void UpdateFully();

    fenv_t m_fenv;
    bool m_isHeld;
    bool m_isFast;
    uint32_t m_mxcsr;
    uint16_t m_x87Control;
};

#endif
