/*
 * Keeps a process-wide map from raw handle values to live FakeTaskHandle objects, guarded by one
 * mutex, and joins it to the driver's handle lookup through a HandleTraits specialization.
 * Construction registers the object and destruction removes it. In between, Hide and Show take the
 * entry out and put it back, so a test can make a lookup fail while the object still exists.
 * Meanwhile the object counts the start and finish callbacks of its tasks and collects posted
 * diagnostics, which the test reads back as text.
 */
#ifndef KADRO_TESTS_ODBC_TASKTESTSUPPORT_H
#define KADRO_TESTS_ODBC_TASKTESTSUPPORT_H

// A handle that is only a task container with diagnostics, registered under a small handle
// value, so that the task frame can be driven without the driver's handles.

#include "CInterface/HandleTraits.h"
#include "Diagnostics/DiagManager.h"
#include "OdbcTestSupport.h"
#include "Tasks/ODBCTaskContainer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace OdbcTest
{
    class FakeTaskHandle : public Kadro::ODBC::ODBCTaskContainer
    {
    public:
        explicit FakeTaskHandle(void* in_value) : m_value(in_value), m_diagnostics(m_messages, "", "")
        {
            std::lock_guard<std::mutex> lock(Registry());
            // Handle values must be unique among live objects: the entry is stored and erased by
            // value, so a second object with the same value would replace this one in lookups.
            Handles()[m_value] = this;
        }

        ~FakeTaskHandle() override
        {
            std::lock_guard<std::mutex> lock(Registry());
            // Erasing an absent key does nothing, so a hidden handle can be destroyed without
            // calling Show first.
            Handles().erase(m_value);
        }

        static FakeTaskHandle* Find(void* in_value)
        {
            // The lock covers the lookup only. The map does not own the objects, so the test must
            // keep the handle alive while a returned pointer is in use.
            std::lock_guard<std::mutex> lock(Registry());
            auto found = Handles().find(in_value);
            return (found == Handles().end()) ? nullptr : found->second;
        }

        void* Value() const { return m_value; }

        /// Lookups no longer find the handle, as when a free or a disconnect on another thread has
        /// closed it; Show makes it found again.
        void Hide()
        {
            std::lock_guard<std::mutex> lock(Registry());
            Handles().erase(m_value);
        }

        void Show()
        {
            std::lock_guard<std::mutex> lock(Registry());
            Handles()[m_value] = this;
        }
        Kadro::ODBC::DiagManager& Diagnostics() { return m_diagnostics; }

        /// SQLSTATE and text of every record, in order.
        std::vector<std::string> Records()
        {
            std::vector<std::string> records;
            // Record numbers start at 1, and the first result other than SQL_SUCCESS ends the
            // list.
            for (SQLSMALLINT i = 1;; ++i)
            {
                WideBuffer state;
                WideBuffer text;
                SQLINTEGER native = 0;
                SQLSMALLINT length = 0;
                if (SQL_SUCCESS != m_diagnostics.SQLGetDiagRecW(i, state.Data(), &native, text.Data(), 900, &length))
                    return records;
                records.push_back(state.Text() + " " + text.Text());
            }
        }

        int m_started = 0;
        int m_finished = 0;

        void OnTaskStarted() override { ++m_started; }
        void OnTaskFinished() override { ++m_finished; }

    private:
        static std::mutex& Registry()
        {
            static std::mutex mutex;
            return mutex;
        }

        static std::map<void*, FakeTaskHandle*>& Handles()
        {
            // A function-local static is built on first use, and being in an inline member
            // function it is one map for all translation units that include the header.
            static std::map<void*, FakeTaskHandle*> handles;
            return handles;
        }

        void* m_value;
        // Must stay declared before m_diagnostics, which is constructed from it: members are built
        // in declaration order.
        FakeMessageSource m_messages;
        Kadro::ODBC::DiagManager m_diagnostics;
    };
}

namespace Kadro
{
    namespace ODBC
    {
        template <>
        struct HandleTraits<OdbcTest::FakeTaskHandle>
        {
            static constexpr bool IS_AVAILABLE = true;
            // Yields null for a value that was not registered or is hidden at the moment.
            static OdbcTest::FakeTaskHandle* Map(void* in_handle) { return OdbcTest::FakeTaskHandle::Find(in_handle); }
            static char const* InvalidHandleText() { return "Invalid fake handle."; }
            static DiagManager& GetDiagManager(OdbcTest::FakeTaskHandle& in_handle) { return in_handle.Diagnostics(); }
            static void StartEvent(EventHandlerHelper&, OdbcTest::FakeTaskHandle&) {}
        };
    }
}

#endif
