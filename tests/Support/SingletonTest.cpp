// Process singletons: set once, or created lazily under a lock.

#include "Support/SingletonWrapperT.h"
#include "Support/ThreadSafeLazy.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // Counts live instances across all types derived from Instance. Tests compare it with its
    // value at their start instead of with 0.
    std::atomic<int> s_alive{0};

    struct Instance
    {
        explicit Instance(int in_id = 0) : m_id(in_id) { ++s_alive; }
        ~Instance() { --s_alive; }
        int m_id;
    };

    // Distinct types: each SingletonWrapperT instantiation is one process-wide slot.
    struct SetTwice : Instance
    {
        using Instance::Instance;
    };
    // No test in this program gives this slot a lasting instance, which the abort checks rely on.
    struct Unset : Instance
    {
    };

    struct Creator
    {
        int id;
    };

    // Which DoCreateInstance overload runs depends on whether GetInstance is called with a
    // creator.
    class LazyInstance : public ThreadSafeLazy<Instance, LazyInstance, AutoPtr_DefaultDeallocator<Instance>, Creator>
    {
    public:
        std::atomic<int> creations{0};
        std::atomic<int> failuresLeft{0};

    protected:
        Instance* DoCreateInstance() override
        {
            // Counted before a possible throw, so failed attempts are included.
            ++creations;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // widen the race
            if (failuresLeft > 0)
            {
                --failuresLeft;
                throw std::runtime_error("creation failed");
            }
            return new Instance(1);
        }

        Instance* DoCreateInstance(Creator const* in_creator) override
        {
            ++creations;
            return new Instance(in_creator->id);
        }
    };

    // Overrides nothing.
    class IncompleteLazy : public ThreadSafeLazy<Instance, IncompleteLazy>
    {
    };
}

TEST(Singleton, SetReplaceAndDelete)
{
    int before = s_alive;
    SingletonWrapperT<SetTwice>::SetInstance(new SetTwice(1));
    EXPECT_EQ(1, SingletonWrapperT<SetTwice>::GetInstance()->m_id);
    // The slot owns its instance: storing the second deletes the first, and the live count stays
    // at one above the start.
    SingletonWrapperT<SetTwice>::SetInstance(new SetTwice(2));
    EXPECT_EQ(before + 1, s_alive) << "the first instance is deleted";
    EXPECT_EQ(2, SingletonWrapperT<SetTwice>::GetInstance()->m_id);
    SingletonWrapperT<SetTwice>::SetInstance(AutoPtr<SetTwice>(new SetTwice(3)));
    EXPECT_EQ(3, SingletonWrapperT<SetTwice>::GetInstance()->m_id);
    EXPECT_EQ(before + 1, s_alive);
    // The slot lasts as long as the process, so without this the instance would outlive the test.
    SingletonWrapperT<SetTwice>::DeleteInstance();
    EXPECT_EQ(before, s_alive);
}

// Each statement runs in a child process, so the slot here stays unset throughout. The newline
// that closes each pattern makes the quoted condition the end of the message.
TEST(SingletonDeathTest, ChecksAbort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(SingletonWrapperT<Unset>::GetInstance(), "for reason: Assertion Failed: s_instance\n");
    EXPECT_DEATH(SingletonWrapperT<Unset>::SetInstance(static_cast<Unset*>(nullptr)),
                 "for reason: Assertion Failed: in_instance\n");
    EXPECT_DEATH(SingletonWrapperT<Unset>::SetInstance(AutoPtr<Unset>()),
                 "for reason: Assertion Failed: !in_instance.IsNull\\(\\)\n");
}

TEST(ThreadSafeLazy, ConcurrentFirstUseCreatesOnce)
{
    LazyInstance lazy;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and nothing is
    // reallocated meanwhile.
    std::vector<Instance*> seen(8, nullptr);
    // The index is captured by value because the loop changes it while threads are already
    // running.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = lazy.GetInstance(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1, lazy.creations);
    for (Instance* instance : seen)
        EXPECT_EQ(seen[0], instance);
    // Allowed only now that the instance exists; the unlocked getter aborts instead of creating
    // one.
    EXPECT_EQ(seen[0], lazy.GetInstanceUnlocked());
}

TEST(ThreadSafeLazy, FailedCreationIsRetriedAndResetFrees)
{
    int before = s_alive;
    {
        LazyInstance lazy;
        // The first call throws and stores nothing, and the second tries again and succeeds, which
        // makes two creations and one live instance.
        lazy.failuresLeft = 1;
        EXPECT_THROW(lazy.GetInstance(), std::runtime_error);
        Instance* instance = lazy.GetInstance();
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(2, lazy.creations);
        EXPECT_EQ(before + 1, s_alive);
        // Empties the holder as well as freeing the instance, so the next GetInstance creates a
        // new one.
        lazy.Reset();
        EXPECT_EQ(before, s_alive);
        Creator creator{5};
        EXPECT_EQ(5, lazy.GetInstance(&creator)->m_id);
        // Creation without a creator would give id 1, so reading 5 shows that the existing
        // instance was returned.
        EXPECT_EQ(5, lazy.GetInstance()->m_id) << "created once, then kept";
    }
    EXPECT_EQ(before, s_alive) << "destruction frees the instance";
}

// The base versions of both DoCreateInstance overloads abort with a hint to the subclass author
// instead of returning null. As each call dies in its own child process, lazy stays empty here for
// the next check.
TEST(ThreadSafeLazyDeathTest, MissingCreationAndEarlyUnlockedUseAbort)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IncompleteLazy lazy;
    EXPECT_DEATH(lazy.GetInstanceUnlocked(), "for reason: Assertion Failed: !this->m_instance.IsNull\\(\\)\n");
    EXPECT_DEATH(lazy.GetInstance(), "for reason: Implement DoCreateInstance\\(\\) in your ThreadSafeLazy subclass\n");
    int creator = 0;
    EXPECT_DEATH(
        lazy.GetInstance(&creator),
        "for reason: Implement DoCreateInstance\\(const TConcreteCreator\\*\\) in your ThreadSafeLazy subclass\n");
}
