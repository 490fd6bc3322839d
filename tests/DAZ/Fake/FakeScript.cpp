/*
 * Gives the fake data store its behaviour and remembers the calls made to it. A test registers
 * failures, delays and holds under a call name; a fake passes the same name to Enter, which
 * records the call, waits and throws accordingly. One mutex guards the call list and those three
 * tables, but not the public fields, and one condition variable signals both held calls and
 * releases. Script returns whichever script ScopedFakeScript has put in place.
 */
#include "FakeScript.h"

#include "DAZ/DAZException.h"
#include "DAZ/DAZResultTypes.h"

#include <thread>

namespace KadroFake
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    namespace
    {
        // Returns the owning pointer itself, so that ScopedFakeScript can swap another script in.
        std::unique_ptr<FakeScript>& CurrentScript()
        {
            // The one script of the test program.
            static std::unique_ptr<FakeScript> s_script(new FakeScript());
            return s_script;
        }
    }

    FakeResult FakeResult::RowCount(uint64_t in_rowCount)
    {
        FakeResult result;
        result.rowCount = in_rowCount;
        return result;
    }

    FakeResult FakeResult::Rows(std::vector<FakeColumn> in_columns, std::vector<FakeRow> in_rows)
    {
        FakeResult result;
        result.isResultSet = true;
        // The count stays unknown even though the rows are at hand; a caller that wants one sets
        // rowCount on the returned value.
        result.rowCount = ROW_COUNT_UNKNOWN;
        result.columns = std::move(in_columns);
        result.rows = std::move(in_rows);
        return result;
    }

    void FakeScript::FailAt(std::string const& in_call, ErrorException const& in_error, int in_occurrence)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_failures.insert(std::make_pair(in_call, Failure{in_occurrence, in_error}));
    }

    void FakeScript::DelayAt(std::string const& in_call, std::chrono::milliseconds in_delay)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_delays[in_call] = in_delay;
    }

    void FakeScript::HoldAt(std::string const& in_call)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_holds[in_call].first = true;
    }

    void FakeScript::ReleaseHeld(std::string const& in_call)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The entry stays in the map with its count, so the iterator of an Enter still waiting on
        // it remains valid.
        m_holds[in_call].first = false;
        m_holdChanged.notify_all();
    }

    // The count covers the calls held under the name over the script's whole life and does not
    // fall on release: after one call was held and let go, waiting for the next needs in_count 2.
    // Returns false when in_bound runs out first.
    bool FakeScript::WaitUntilHeld(std::string const& in_call, size_t in_count, std::chrono::milliseconds in_bound)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_holdChanged.wait_for(guard, in_bound, [&] { return m_holds[in_call].second >= in_count; });
    }

    void FakeScript::Record(std::string const& in_call)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(in_call);
    }

    void FakeScript::Enter(std::string const& in_call, std::function<bool()> const& in_isCanceled)
    {
        std::chrono::milliseconds delay(0);
        std::unique_ptr<ErrorException> failure;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back(in_call);
            std::map<std::string, std::chrono::milliseconds>::const_iterator delayed = m_delays.find(in_call);
            if (m_delays.end() != delayed)
            {
                delay = delayed->second;
            }
            std::pair<std::multimap<std::string, Failure>::iterator, std::multimap<std::string, Failure>::iterator>
                range = m_failures.equal_range(in_call);
            for (std::multimap<std::string, Failure>::iterator it = range.first; it != range.second; ++it)
            {
                // Registered with occurrence 3, a lone entry goes to 2, then 1, and fires on the
                // third call.
                if (0 == --it->second.remaining)
                {
                    // Copied out because the entry is erased now, while the throw comes only after
                    // the waits.
                    failure.reset(new ErrorException(it->second.error));
                    // Erasing invalidates the iterator, so the loop has to end before its
                    // increment.
                    m_failures.erase(it);
                    break;
                }
            }
        }
        // The delay runs without the lock, so other threads can record and enter meanwhile.
        std::chrono::steady_clock::time_point const end = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < end)
        {
            if (in_isCanceled && in_isCanceled())
            {
                throw OperationCanceledException(DAZ_ERROR, kadro_wstring("OperationCanceled"));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::unique_lock<std::mutex> guard(m_lock);
        std::map<std::string, std::pair<bool, size_t>>::iterator const held = m_holds.find(in_call);
        if ((m_holds.end() != held) && held->second.first)
        {
            ++held->second.second;
            m_holdChanged.notify_all();
            // A cancel is not an event of this script: it is looked at between short waits.
            std::chrono::steady_clock::time_point const limit =
                std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Each wait_for gives up the lock, which lets ReleaseHeld and Record in. in_isCanceled
            // runs with the lock held here, so it must not call back into this script. After 60 s
            // the call goes on as if released.
            while (held->second.first && (std::chrono::steady_clock::now() < limit))
            {
                if (in_isCanceled && in_isCanceled())
                {
                    throw OperationCanceledException(DAZ_ERROR, kadro_wstring("OperationCanceled"));
                }
                m_holdChanged.wait_for(guard, std::chrono::milliseconds(2));
            }
        }
        guard.unlock();
        if (failure)
        {
            throw ErrorException(*failure);
        }
    }

    std::vector<std::string> FakeScript::Calls() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

    size_t FakeScript::CountOf(std::string const& in_call) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t count = 0;
        for (std::string const& call : m_calls)
        {
            count += (call == in_call) ? 1 : 0;
        }
        return count;
    }

    void FakeScript::ClearCalls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.clear();
    }

    FakeScript& Script()
    {
        return *CurrentScript();
    }

    ScopedFakeScript::ScopedFakeScript() : m_saved(new FakeScript())
    {
        // After the swap m_saved holds the previous script; the destructor's swap puts it back,
        // and the fresh one dies with m_saved. Scopes must therefore end in reverse order, with no
        // other thread using Script() during a swap.
        CurrentScript().swap(m_saved);
    }

    ScopedFakeScript::~ScopedFakeScript()
    {
        CurrentScript().swap(m_saved);
    }
}
