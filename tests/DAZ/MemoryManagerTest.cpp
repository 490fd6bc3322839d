/*
 * Checks how MemoryManager accounts for memory: the limits it derives from driver properties, the
 * bytes it counts for reservations, allocations and file blocks, and the waiting of a query that
 * does not get its memory yet. A context stands for a query and an address serves as the token
 * under which bytes are booked. Many cases use a limit of 1000 and a low threshold of 800, so the
 * totals can be followed by hand. The waiting cases put the reservation on a second thread and use
 * the count of looks at the cancel flag to know when that thread is about to wait, before they
 * release memory or cancel.
 */
#include "DAZ/MemoryManager.h"

#include "DAZ/IMemoryContext.h"
#include "DataSideTestSupport.h"
#include "Support/SwapFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DataSideTest::Catch;
using DataSideTest::Thrown;

namespace
{
    constexpr uint64_t MIB = 1048576;
    // The limit that applies when the driver gives none or one that cannot be used.
    constexpr uint64_t TWO_GIB = 2147483648ULL;

    /// A requester's context; it counts how often the manager looks at the cancel flag, which it
    /// does before and after every wait.
    class Context : public IMemoryContext
    {
    public:
        Context(void const* in_query, uint32_t in_waitTime) : m_query(in_query), m_waitTime(in_waitTime) {}

        // Counts in a const method, which is why m_checks is mutable, and atomically, as the
        // waiting thread counts while the test thread reads. The flag is returned by reference, so
        // a change to m_cancel shows at the next look.
        bool const& GetCancelFlag() const override
        {
            ++m_checks;
            return m_cancel;
        }
        void const* GetQueryID() const override { return m_query; }
        // Milliseconds a query may spend waiting; 0 sets no limit.
        uint32_t GetWaitTime() const override { return m_waitTime; }

        /// Until the manager has looked at the flag that often (a waiter looks once before it waits).
        void AwaitChecks(int in_count) const
        {
            // The deadline bounds the loop if the manager never looks at the flag. The ASSERT at
            // the end then leaves only this method, so the calling test is marked as failed but
            // carries on.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while ((m_checks.load() < in_count) && (std::chrono::steady_clock::now() < deadline))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_GE(m_checks.load(), in_count);
        }

        bool m_cancel = false;
        mutable std::atomic<int> m_checks{0};

    private:
        void const* m_query;
        uint32_t m_waitTime;
    };

    /// Runs a reservation on a thread of its own and keeps what it threw.
    class Waiter
    {
    public:
        // The thread starts as soon as the object is built and asks for one block of in_bytes. The
        // manager and the context are held by reference and have to outlive the thread. m_done is
        // set last, after success as well as after an exception, so it says only that the call has
        // returned.
        Waiter(MemoryManager& io_manager, Context const& in_context, void const* in_token, uint64_t in_bytes) :
            m_thread(
                [this, &io_manager, &in_context, in_token, in_bytes]
                {
                    m_thrown = Catch([&] { io_manager.ReserveBlocks(in_context, in_token, 1, in_bytes); });
                    m_done = true;
                })
        {
        }
        // An ASSERT can leave a test before Join is called. Destroying a std::thread that is still
        // joinable would end the whole process, so it is joined here.
        ~Waiter()
        {
            if (m_thread.joinable())
            {
                m_thread.join();
            }
        }

        // May be called once, since a thread cannot be joined twice. The join has to come first:
        // m_thrown is written by the other thread without a lock and may be read only after that
        // thread has ended.
        Thrown Join()
        {
            m_thread.join();
            return m_thrown;
        }

        std::atomic<bool> m_done{false};

    private:
        Thrown m_thrown;
        // Has to stay the last member. Members are built in the order of their declaration, and
        // the thread writes to m_done and m_thrown as soon as it runs.
        std::thread m_thread;
    };

    /// The process strategy and swap limit as they were, put back when the scope ends.
    class ScopedMemoryGlobals
    {
    public:
        ScopedMemoryGlobals() :
            m_strategy(MemoryManager::GetProcessMemoryStrategy()), m_swapLimit(SwapFile::GetSwapFileLimit())
        {
        }
        ~ScopedMemoryGlobals()
        {
            MemoryManager::SetProcessMemoryStrategy(m_strategy);
            SwapFile::SetSwapFileLimit(m_swapLimit);
            // Drops a process manager that was made from a test's driver, so that a later
            // GetInstance makes a new one instead of handing out the limits of this test.
            MemoryManagerSingleton::GetHolder().Reset();
        }

    private:
        uint16_t m_strategy;
        uint64_t m_swapLimit;
    };

    // Running out of memory, a missing reservation and a bad token share this one error, so the
    // tests check its key, state and component together.
    void ExpectAllocError(Thrown const& in_thrown)
    {
        EXPECT_EQ("DAZException", in_thrown.type);
        EXPECT_EQ("HY000", in_thrown.sqlState);
        EXPECT_EQ(DAZ_ERROR, in_thrown.component);
        EXPECT_EQ("DAZMemAllocErr", in_thrown.key);
    }

    // Queries and tokens are told apart by address only.
    char QUERY_A;
    char QUERY_B;
    char TOKEN_1;
    char TOKEN_2;
    char TOKEN_3;
}

TEST(MemoryManagerSettings, DriverPropertiesGiveLimitThresholdStrategyAndSwap)
{
    // Declared before any driver and thus destroyed last, when the test's driver is no longer
    // installed.
    ScopedMemoryGlobals globals;
    struct Case
    {
        char const* name;
        std::function<void(DataSideTest::PropertyDriver&)> set;
        uint16_t strategy;
        uint64_t limit;
        // The percentage of the limit, 80 by default, rounded down: 2147483648 * 80 / 100 is
        // 1717986918.4 and gives 1717986918. Under strategy 1 it equals the limit, even with a
        // percentage of 50 set.
        uint64_t threshold;
        // The property counts in MiB and the setting in bytes, so 10 becomes 10485760 under
        // strategy 3. Strategy 1 does not swap, and its limit stays 0.
        uint64_t swap;
    } const cases[] = {
        {"nothing set", [](DataSideTest::PropertyDriver&) {}, 2, TWO_GIB, 1717986918, 0},
        {"strategy 1",
         [](DataSideTest::PropertyDriver& d)
         {
             d.Set(DAZ_DRIVER_PROP_MEM_STRATEGY, AttributeData::MakeNewUInt16AttributeData(1));
             d.Set(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(50));
             d.Set(DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(10));
         },
         1, TWO_GIB, TWO_GIB, 0},
        {"strategy 3 with swap",
         [](DataSideTest::PropertyDriver& d)
         {
             d.Set(DAZ_DRIVER_PROP_MEM_STRATEGY, AttributeData::MakeNewUInt16AttributeData(3));
             d.Set(DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(10));
         },
         3, TWO_GIB, 1717986918, 10 * MIB},
        {"invalid strategy keeps the process's",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_STRATEGY, AttributeData::MakeNewUInt16AttributeData(4)); },
         2, TWO_GIB, 1717986918, 0},
        {"limit 0",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(0)); },
         2, TWO_GIB, 1717986918, 0},
        {"limit 1 MiB",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(1)); },
         2, MIB, 838860, 0},
        {"largest limit at 99 %",
         [](DataSideTest::PropertyDriver& d)
         {
             // The largest number of MiB whose byte count fits in 64 bits. One more, 2^44, would
             // be 2^64 bytes; that case falls back to the default limit.
             d.Set(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewUIntNativeAttributeData((1ULL << 44) - 1));
             d.Set(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(99));
         },
         // The product of limit and percent passes 64 bits; the threshold is still exact.
         2, ((1ULL << 44) - 1) * MIB, 18262276632971418009ULL, 0},
        {"limit past 2^44 - 1 MiB",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(1ULL << 44)); },
         2, TWO_GIB, 1717986918, 0},
        {"percent 100",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(100)); },
         2, TWO_GIB, TWO_GIB, 0},
        {"percent above 100",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(150)); },
         2, TWO_GIB, TWO_GIB, 0},
        {"percent 0",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_THRESHOLD_PERCENT, AttributeData::MakeNewUInt16AttributeData(0)); },
         2, TWO_GIB, 0, 0},
        {"limit of the wrong kind is missing",
         [](DataSideTest::PropertyDriver& d)
         { d.Set(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewWStringAttributeData(kadro_wstring("5"))); },
         2, TWO_GIB, 1717986918, 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from strategy 2, which is what the case with the invalid strategy 4
        // has to find again.
        MemoryManager::SetProcessMemoryStrategy(2);
        DataSideTest::PropertyDriver driver;
        c.set(driver);
        // Declared after the driver, so it is destroyed first and never refers to a driver that is
        // gone.
        DataSideTest::ScopedDriver installed(driver);
        MemoryManagerSingleton::Settings const settings = MemoryManagerSingleton::ReadSettings();
        EXPECT_EQ(c.strategy, settings.strategy);
        EXPECT_EQ(c.limit, settings.maximumMemorySize);
        EXPECT_EQ(c.threshold, settings.lowMemoryThreshold);
        EXPECT_EQ(c.swap, settings.swapFileLimit);
    }

    // Without a driver the defaults hold.
    MemoryManagerSingleton::Settings const none = MemoryManagerSingleton::ReadSettings();
    EXPECT_EQ(TWO_GIB, none.maximumMemorySize);
    EXPECT_EQ(1717986918u, none.lowMemoryThreshold);
}

TEST(MemoryManagerSettings, TheProcessManagerIsMadeOnceFromTheDriver)
{
    ScopedMemoryGlobals globals;
    DataSideTest::PropertyDriver driver;
    driver.Set(DAZ_DRIVER_PROP_MEM_STRATEGY, AttributeData::MakeNewUInt16AttributeData(3));
    driver.Set(DAZ_DRIVER_PROP_MEM_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(64));
    driver.Set(DAZ_DRIVER_PROP_MEM_SWAP_DISK_LIMIT, AttributeData::MakeNewUIntNativeAttributeData(7));
    DataSideTest::ScopedDriver installed(driver);

    // An earlier test may have left a process manager, and GetInstance would return that one
    // without reading this driver's properties.
    MemoryManagerSingleton::GetHolder().Reset();
    MemoryManager* manager = MemoryManagerSingleton::GetHolder().GetInstance();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(64 * MIB, manager->GetMaximumMemorySize());
    EXPECT_EQ(53687091u, manager->GetLowMemoryThreshold()); // 80 %, rounded down
    EXPECT_EQ(0u, manager->GetAllocatedMemorySize());
    EXPECT_EQ(3, manager->GetMemoryStrategy());
    // The swap limit belongs to SwapFile and not to the manager; making the manager from the
    // settings has to pass it on.
    EXPECT_EQ(7 * MIB, SwapFile::GetSwapFileLimit());
    EXPECT_EQ(manager, MemoryManagerSingleton::GetHolder().GetInstance());
}

TEST(MemoryManagerStrategy, StrategiesDecideSwappingAndBlockCounts)
{
    ScopedMemoryGlobals globals;
    struct Case
    {
        uint16_t strategy;
        bool valid;
        bool canSwap;
        uint64_t blocks; ///< ChooseBlockCount(9)
    } const cases[] = {
        {0, false, true, 9}, {1, true, false, 0}, {2, true, true, 9}, {3, true, true, 0}, {4, false, true, 9},
    };
    // One manager serves all cases, because the strategy belongs to the process and is looked up
    // at each call, not fixed when a manager is built.
    MemoryManager manager(1000, 800);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.strategy);
        EXPECT_EQ(c.valid, MemoryManager::IsValidMemoryStrategy(c.strategy));
        // Sets a known valid strategy first. A refused one, 0 or 4, then shows up as 2, with the
        // swapping and the block count of 2.
        MemoryManager::SetProcessMemoryStrategy(2);
        MemoryManager::SetProcessMemoryStrategy(c.strategy);
        EXPECT_EQ(c.valid ? c.strategy : 2, manager.GetMemoryStrategy());
        EXPECT_EQ(c.canSwap, manager.CanSwap());
        EXPECT_EQ(c.blocks, manager.ChooseBlockCount(9));
    }
}

TEST(MemoryManager, ReservationsAreUsedUpThenGivenBack)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    // A reservation is charged to the total at once, 3 * 100 = 300. Allocating from it later only
    // turns reserved bytes into used ones, so the total stays at 300 after the next call.
    manager.ReserveBlocks(a, &TOKEN_1, 3, 100);
    EXPECT_EQ(300u, manager.GetAllocatedMemorySize());
    EXPECT_EQ(2u, manager.AllocateBlocks(a, &TOKEN_1, 2, 100, true));
    EXPECT_EQ(300u, manager.GetAllocatedMemorySize()); // 200 used, 100 still reserved
    // 100 reserved does not cover 200: it goes back and 200 are allocated afresh.
    EXPECT_EQ(2u, manager.AllocateBlocks(a, &TOKEN_1, 2, 100, true));
    EXPECT_EQ(400u, manager.GetAllocatedMemorySize());
    // The reservation is used up now.
    ExpectAllocError(Catch([&] { manager.AllocateBlocks(a, &TOKEN_1, 1, 100, true); }));
    // A block size of 0 takes nothing from a reservation.
    manager.ReserveBlocks(a, &TOKEN_2, 1, 50);
    EXPECT_EQ(4u, manager.AllocateBlocks(a, &TOKEN_2, 4, 0, true));
    EXPECT_EQ(450u, manager.GetAllocatedMemorySize());

    // Both allocations of this token are returned in a single call, 200 + 200. The 50 that remain
    // are the reservation of the second token, which was never used.
    manager.ReleaseBlock(&TOKEN_1, 400);
    EXPECT_EQ(50u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManager, UnreservedBlocksGetWhatIsFree)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    EXPECT_EQ(7u, manager.AllocateBlocks(a, &TOKEN_1, 7, 107, false)); // 749
    EXPECT_EQ(749u, manager.GetAllocatedMemorySize());
    // 251 bytes are free, one fewer than asked for. Without a reservation this is no error: the
    // return value is the number of blocks granted, here 0.
    EXPECT_EQ(0u, manager.AllocateBlocks(a, &TOKEN_1, 1, 252, false));
    EXPECT_EQ(2u, manager.AllocateBlocks(a, &TOKEN_2, 5, 100, false)); // 251 free: 2 blocks
    EXPECT_EQ(949u, manager.GetAllocatedMemorySize());
    // A request whose byte count passes 64 bits still gets the whole blocks that are free.
    EXPECT_EQ(1u, manager.AllocateBlocks(a, &TOKEN_3, std::numeric_limits<uint32_t>::max(), 51, false));
    // The last 51 bytes were granted with 949 in use, so AllocateBlocks is bound by the limit of
    // 1000 and not by the threshold of 800.
    EXPECT_EQ(1000u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManager, UnreservedAllocationsStopAtTheLowThreshold)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    EXPECT_TRUE(manager.IsMemoryAvailable(1000));
    EXPECT_FALSE(manager.IsMemoryAvailable(1001));
    // The threshold is compared with the total before the request. At 0 and at 799 the manager is
    // still below 800, so the second call may go all the way to 1000; from then on even a request
    // for 0 bytes is refused.
    EXPECT_TRUE(manager.AllocateUnreservedBlock(a, &TOKEN_1, 799));
    EXPECT_TRUE(manager.AllocateUnreservedBlock(a, &TOKEN_1, 201)); // below the threshold before
    EXPECT_FALSE(manager.IsMemoryAvailable(1));
    EXPECT_FALSE(manager.AllocateUnreservedBlock(a, &TOKEN_2, 0));
    manager.ReleaseBlock(&TOKEN_1, 300);
    // After the release 700 are in use, which is below the threshold again. This request fails on
    // size alone, as only 300 are free, and the total does not move.
    EXPECT_FALSE(manager.AllocateUnreservedBlock(a, &TOKEN_1, 701)); // more than is free
    EXPECT_EQ(700u, manager.GetAllocatedMemorySize());
    EXPECT_EQ("InvalidArgumentException", Catch([&] { manager.IsMemoryAvailable(0); }).type);
}

TEST(MemoryManager, ReserveMaxAddsAThirdOfWhatIsFree)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    ExpectAllocError(Catch([&] { manager.ReserveMax(&TOKEN_1); }));
    manager.ReserveBlocks(a, &TOKEN_1, 1, 100);
    // The token must already have a reservation, which is why the first call fails. With 100
    // taken, 900 are free and a third of that is 300, which joins the token's reservation; 4
    // blocks of 100 then use up exactly 400.
    EXPECT_EQ(300u, manager.ReserveMax(&TOKEN_1));
    EXPECT_EQ(400u, manager.GetAllocatedMemorySize());
    EXPECT_EQ(4u, manager.AllocateBlocks(a, &TOKEN_1, 4, 100, true));
    EXPECT_EQ(400u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManager, BadRequestsFailWithoutChangingAnything)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    Context const b(&QUERY_B, 0);
    // Gives the table a starting point with 200 bytes in use by one token of one query; each case
    // below has to leave that total as it is.
    manager.ReserveBlocks(a, &TOKEN_1, 2, 100);
    ASSERT_EQ(2u, manager.AllocateBlocks(a, &TOKEN_1, 2, 100, true));
    struct Case
    {
        char const* name;
        std::function<void()> call;
        char const* type;
    } const cases[] = {
        {"reserve with a null token", [&] { manager.ReserveBlocks(a, nullptr, 1, 1); }, "DAZException"},
        {"allocate with a null token", [&] { manager.AllocateBlocks(a, nullptr, 1, 1, false); }, "DAZException"},
        {"unreserved with a null token", [&] { manager.AllocateUnreservedBlock(a, nullptr, 1); }, "DAZException"},
        {"reserve max with a null token", [&] { manager.ReserveMax(nullptr); }, "DAZException"},
        {"release with a null token", [&] { manager.ReleaseBlock(nullptr, 1); }, "DAZException"},
        {"token of another query", [&] { manager.AllocateBlocks(b, &TOKEN_1, 1, 1, false); }, "DAZException"},
        {"reserving for a token of another query", [&] { manager.ReserveBlocks(b, &TOKEN_1, 1, 1); }, "DAZException"},
        {"past the query's limit", [&] { manager.ReserveBlocks(a, &TOKEN_2, 9, 100); }, "DAZException"},
        {"bytes past 64 bits", [&] { manager.ReserveBlocks(a, &TOKEN_2, 4, UINT64_MAX / 2); }, "DAZException"},
        {"no reservation", [&] { manager.AllocateBlocks(a, &TOKEN_2, 1, 10, true); }, "DAZException"},
        {"release of a token never seen", [&] { manager.ReleaseBlock(&TOKEN_3, 1); }, "DAZException"},
        {"release of more than used", [&] { manager.ReleaseBlock(&TOKEN_1, 201); }, "InvalidArgumentException"},
        {"no blocks", [&] { manager.AllocateBlocks(a, &TOKEN_1, 0, 100, false); }, "InvalidArgumentException"},
        {"empty blocks", [&] { manager.AllocateBlocks(a, &TOKEN_1, 1, 0, false); }, "InvalidArgumentException"},
        {"empty file block", [&] { manager.AllocateMemoryFileBlock(0); }, "InvalidArgumentException"},
    };
    // A request that the query's own bytes already rule out fails at once instead of waiting: 200
    // + 900 is more than 1000, whatever others release. The multiplication must not wrap either: 4
    // * (UINT64_MAX / 2) would wrap to 2^64 - 4, and adding the 200 in use would wrap again to
    // 196, which looks as if it fits.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Thrown const thrown = Catch(c.call);
        EXPECT_EQ(c.type, thrown.type);
        if (std::string("DAZException") == c.type)
        {
            ExpectAllocError(thrown);
        }
        EXPECT_EQ(200u, manager.GetAllocatedMemorySize());
    }
    // The query's own count was restored too: it may still take the rest of the limit.
    manager.ReserveBlocks(a, &TOKEN_2, 8, 100);
    // 200 + 8 * 100 reaches the limit exactly. A single byte left on the query by one of the
    // failed cases would have made this reservation fail.
    EXPECT_EQ(1000u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManager, MemoryFileBlocksCountTheirOverhead)
{
    MemoryManager manager(1000, 800);
    MemoryFileBlock* block = manager.AllocateMemoryFileBlock(468);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(468u, block->GetBlockSize());
    // Each block is charged 32 bytes beyond its size, so 468 costs 500. For the same reason 469 no
    // longer fits into the other 500, and 268 brings the total to exactly 800.
    EXPECT_EQ(500u, manager.GetAllocatedMemorySize());
    // The buffer is handed out filled with zeros.
    for (uint64_t i = 0; i < block->GetBlockSize(); ++i)
    {
        ASSERT_EQ(0, block->GetBuffer()[i]);
    }
    EXPECT_EQ(nullptr, manager.AllocateMemoryFileBlock(469)); // 501 more than is free
    MemoryFileBlock* second = manager.AllocateMemoryFileBlock(268);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, manager.AllocateMemoryFileBlock(1)); // at the threshold
    EXPECT_EQ(nullptr, manager.AllocateMemoryFileBlock(std::numeric_limits<size_t>::max()));
    EXPECT_TRUE(manager.ReleaseBlock(block));
    EXPECT_TRUE(manager.ReleaseBlock(second));
    EXPECT_TRUE(manager.ReleaseBlock(static_cast<MemoryFileBlock*>(nullptr)));
    EXPECT_EQ(0u, manager.GetAllocatedMemorySize());
    MemoryFileBlock foreign(10);
    // A block that did not come from the manager is refused, and the total is not pushed below 0.
    EXPECT_EQ("InvalidArgumentException", Catch([&] { manager.ReleaseBlock(&foreign); }).type);
    EXPECT_EQ(0u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManagerWaits, AReservationWaitsUntilEnoughIsReleased)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    Context const b(&QUERY_B, 0);
    ASSERT_EQ(9u, manager.AllocateBlocks(a, &TOKEN_1, 9, 100, false));
    Waiter waiter(manager, b, &TOKEN_2, 300);
    b.AwaitChecks(1);
    manager.ReleaseBlock(&TOKEN_1, 100); // 200 free: not enough, it waits again
    // The first look comes before the first wait, the second after the wake-up and the third
    // before the next wait. Waiting for three thus shows that the release of 100 was noticed and
    // found too small for 300.
    b.AwaitChecks(3);
    EXPECT_FALSE(waiter.m_done.load());
    manager.ReleaseBlock(&TOKEN_1, 100);
    Thrown const thrown = waiter.Join();
    EXPECT_FALSE(thrown.thrown) << thrown.key;
    // 700 bytes remain with the first query, and the 300 that were waited for fill the limit.
    EXPECT_EQ(1000u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManagerWaits, AWaitEndsWhenTheQuerysTimeIsUsedUp)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    Context const b(&QUERY_B, 20);
    ASSERT_EQ(9u, manager.AllocateBlocks(a, &TOKEN_1, 9, 100, false));
    // 300 bytes do not fit beside the 900 in use and nobody releases any, so the wait ends after
    // 20 milliseconds with the error for missing memory, not the one for cancelling.
    ExpectAllocError(Waiter(manager, b, &TOKEN_2, 300).Join());
    // Nothing was kept for the query that gave up, and its time is used up for good.
    manager.ReleaseBlock(&TOKEN_1, 900);
    EXPECT_EQ(0u, manager.GetAllocatedMemorySize());
    // A query without waiting time left can still reserve what is free right away. The full 1000
    // also shows that the failed request left nothing on the query's own count.
    manager.ReserveBlocks(b, &TOKEN_2, 10, 100);
    EXPECT_EQ(1000u, manager.GetAllocatedMemorySize());
}

TEST(MemoryManagerWaits, ACancelledQueryStopsWaiting)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    Context b(&QUERY_B, 0);
    ASSERT_EQ(10u, manager.AllocateBlocks(a, &TOKEN_1, 10, 100, false));
    Waiter waiter(manager, b, &TOKEN_2, 500);
    b.AwaitChecks(1);
    // Wakes the waiters without cancelling anything itself; each looks at its own flag and goes
    // back to waiting if that is not set.
    manager.NotifyCancellation(); // not cancelled yet: it waits again
    b.AwaitChecks(3);
    EXPECT_FALSE(waiter.m_done.load());
    // The flag has to be set before the notification. The other way round, the waiter could wake,
    // find it unset and wait again, with no time limit to end it.
    b.m_cancel = true;
    manager.NotifyCancellation();
    Thrown const thrown = waiter.Join();
    EXPECT_EQ("OperationCanceledException", thrown.type);
    EXPECT_EQ("HY008", thrown.sqlState);
    EXPECT_EQ(ODBC_ERROR, thrown.component);
    EXPECT_EQ("OperationCanceled", thrown.key);
    // The total is what the first query holds; the 500 that were asked for were not added.
    EXPECT_EQ(1000u, manager.GetAllocatedMemorySize());
    manager.ReleaseBlock(&TOKEN_1, 1000);
    b.m_cancel = false;
    manager.ReserveBlocks(b, &TOKEN_2, 1, 1000); // the query's count was restored
}

TEST(MemoryManagerWaits, AQueryCancelledBeforeItAsksDoesNotWait)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    Context b(&QUERY_B, 0);
    ASSERT_EQ(10u, manager.AllocateBlocks(a, &TOKEN_1, 10, 100, false));
    b.m_cancel = true;
    // No one calls NotifyCancellation or releases memory here, and the query has no time limit.
    // Only the look at the flag before the first wait can end the call; without it the join would
    // never return.
    EXPECT_EQ("OperationCanceledException", Waiter(manager, b, &TOKEN_2, 500).Join().type);
}

TEST(MemoryManagerWaits, AQueryThatFirstAllocatedWaitsWithoutLimit)
{
    MemoryManager manager(1000, 800);
    Context const a(&QUERY_A, 0);
    Context const b(&QUERY_B, 5); // its status is made by the allocation below, with no limit
    // This allocation makes the query known before it ever reserves. In the test of the used-up
    // time the query's first call is a reservation, and there the context's limit does apply.
    ASSERT_EQ(1u, manager.AllocateBlocks(b, &TOKEN_2, 1, 100, false));
    ASSERT_EQ(9u, manager.AllocateBlocks(a, &TOKEN_1, 9, 100, false));
    Waiter waiter(manager, b, &TOKEN_3, 200);
    b.AwaitChecks(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // twenty times the context's limit
    EXPECT_FALSE(waiter.m_done.load());
    manager.ReleaseBlock(&TOKEN_1, 200);
    // The release leaves exactly the 200 bytes asked for, and the reservation succeeds although
    // the wait lasted far beyond 5 milliseconds.
    EXPECT_FALSE(waiter.Join().thrown);
}
