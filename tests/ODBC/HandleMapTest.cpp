// Handle values: small numbers from one generator shared by the five maps, freed values reused
// first in first out, a value of the wrong kind not found.

#include "Driver/HandleMaps.h"
#include "KadroText.h"

#include "OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

using namespace Kadro::ODBC;

namespace
{
    using KadroTest::AsPointer;

    uintptr_t V(void* in_handle)
    {
        return reinterpret_cast<uintptr_t>(in_handle);
    }

    // The maps never look inside their objects, so any distinct addresses stand for them.
    template <class T>
    T* Object(int& in_storage)
    {
        return reinterpret_cast<T*>(&in_storage);
    }

    /// The five maps of one driver object over one generator.
    struct Maps
    {
        explicit Maps(uintptr_t in_maxHandle = UINTPTR_MAX) :
            generator(in_maxHandle), environments(generator), connections(generator), statements(generator),
            appDescriptors(generator), implDescriptors(generator)
        {
        }

        /// Whether any map other than the named one finds the value.
        int FoundIn(void* in_handle) const
        {
            return (environments.MapEnvironmentHandle(in_handle) ? 1 : 0) +
                   (connections.MapConnectionHandle(in_handle) ? 1 : 0) +
                   (statements.MapStatementHandle(in_handle) ? 1 : 0) +
                   (appDescriptors.MapDescriptorHandle(in_handle) ? 1 : 0) +
                   (implDescriptors.MapDescriptorHandle(in_handle) ? 1 : 0);
        }

        HandleGenerator<void*> generator;
        EnvironmentHandleMap environments;
        ConnectionHandleMap connections;
        StatementHandleMap statements;
        AppDescriptorHandleMap appDescriptors;
        ImplDescriptorHandleMap implDescriptors;
    };
}

TEST(HandleMaps, ValuesCountUpAcrossTheKindsAndAreFoundOnlyInTheirOwnMap)
{
    Maps maps;
    int storage[7] = {};
    void* const environment = maps.environments.AddEnvironment(Object<Environment>(storage[0]));
    void* const connection = maps.connections.AddConnection(Object<Connection>(storage[1]));
    // A statement draws its own value, then those of its four implicit descriptors.
    void* const statement = maps.statements.GenerateStatementHandle();
    void* descriptors[4];
    for (int i = 0; i < 4; ++i)
    {
        descriptors[i] = maps.appDescriptors.GenerateDescriptorHandle();
    }
    maps.statements.AddStatement(statement, Object<Statement>(storage[2]));
    maps.implDescriptors.AddDescriptor(descriptors[0], Object<Descriptor>(storage[3]));
    maps.implDescriptors.AddDescriptor(descriptors[1], Object<Descriptor>(storage[4]));
    maps.appDescriptors.AddDescriptor(descriptors[2], Object<AppDescriptor>(storage[5]));
    maps.appDescriptors.AddDescriptor(descriptors[3], Object<AppDescriptor>(storage[6]));

    EXPECT_EQ(1u, V(environment));
    EXPECT_EQ(2u, V(connection));
    EXPECT_EQ(3u, V(statement));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(4u + i, V(descriptors[i]));
    }

    EXPECT_EQ(Object<Environment>(storage[0]), maps.environments.MapEnvironmentHandle(environment));
    EXPECT_EQ(Object<Connection>(storage[1]), maps.connections.MapConnectionHandle(connection));
    EXPECT_EQ(Object<Statement>(storage[2]), maps.statements.MapStatementHandle(statement));
    EXPECT_EQ(Object<Descriptor>(storage[4]), maps.implDescriptors.MapDescriptorHandle(descriptors[1]));
    EXPECT_EQ(Object<AppDescriptor>(storage[6]), maps.appDescriptors.MapDescriptorHandle(descriptors[3]));
    for (uintptr_t value = 1; value <= 7; ++value)
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(1, maps.FoundIn(AsPointer(value)));
    }
    EXPECT_EQ(nullptr, maps.statements.MapStatementHandle(connection));
    EXPECT_EQ(nullptr, maps.connections.MapConnectionHandle(environment));
    EXPECT_EQ(0, maps.FoundIn(nullptr));
    EXPECT_EQ(0, maps.FoundIn(AsPointer(8)));
    EXPECT_EQ(0, maps.FoundIn(AsPointer(UINTPTR_MAX)));
}

TEST(HandleMaps, FreedValuesComeBackFirstInFirstOutWhateverTheMap)
{
    Maps maps;
    int storage[8] = {};
    for (int i = 0; i < 8; ++i)
    {
        maps.connections.AddConnection(Object<Connection>(storage[i]));
    }
    maps.connections.RemoveConnection(AsPointer(5));
    maps.connections.RemoveConnection(AsPointer(3));
    maps.connections.RemoveConnection(AsPointer(7));
    EXPECT_EQ(5u, V(maps.statements.GenerateStatementHandle()));
    EXPECT_EQ(3u, V(maps.appDescriptors.GenerateDescriptorHandle()));
    // A value freed while others wait joins the end of the queue.
    maps.connections.RemoveConnection(AsPointer(1));
    EXPECT_EQ(7u, V(maps.environments.AddEnvironment(Object<Environment>(storage[0]))));
    EXPECT_EQ(1u, V(maps.statements.GenerateStatementHandle()));
    EXPECT_EQ(9u, V(maps.statements.GenerateStatementHandle()));
}

TEST(HandleMaps, ARemovedValueIsGoneBeforeItIsHandedOutAgain)
{
    Maps maps;
    int storage[2] = {};
    void* const connection = maps.connections.AddConnection(Object<Connection>(storage[0]));
    maps.connections.RemoveConnection(connection);
    EXPECT_EQ(nullptr, maps.connections.MapConnectionHandle(connection));

    void* const statement = maps.statements.GenerateStatementHandle();
    ASSERT_EQ(connection, statement);
    maps.statements.AddStatement(statement, Object<Statement>(storage[1]));
    EXPECT_EQ(Object<Statement>(storage[1]), maps.statements.MapStatementHandle(statement));
    EXPECT_EQ(nullptr, maps.connections.MapConnectionHandle(statement));
}

TEST(HandleMaps, TheMapGrowsOnRegistrationOnly)
{
    HandleGenerator<void*> generator;
    HandleMap<Statement> map(generator);
    for (int i = 0; i < 10; ++i)
    {
        generator.GenerateHandle();
    }
    EXPECT_EQ(nullptr, map.MapHandle(AsPointer(1000)));
    EXPECT_EQ(0u, map.GetSlotCount());

    int storage = 0;
    map.AssociateHandle(AsPointer(10), *Object<Statement>(storage));
    EXPECT_EQ(10u, map.GetSlotCount());
    for (uintptr_t value = 1; value < 10; ++value)
    {
        EXPECT_EQ(nullptr, map.MapHandle(AsPointer(value)));
    }
    EXPECT_EQ(Object<Statement>(storage), map.MapHandle(AsPointer(10)));
    EXPECT_EQ(9u, HandleMap<Statement>::HandleToIndex(AsPointer(10)));

    // Growth at least doubles, so a dense run of values does not resize at every one.
    int more = 0;
    map.AssociateHandle(AsPointer(11), *Object<Statement>(more));
    EXPECT_GE(map.GetSlotCount(), 20u);
}

TEST(HandleMaps, NoValueLeftIsTooManyHandles)
{
    Maps maps(3);
    int storage[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        maps.connections.AddConnection(Object<Connection>(storage[i]));
    }
    EXPECT_EQ(nullptr, maps.generator.GenerateHandle());
    for (auto const& generate :
         std::vector<std::function<void()>>{[&] { maps.statements.GenerateStatementHandle(); },
                                            [&] { maps.appDescriptors.GenerateDescriptorHandle(); },
                                            [&] { maps.environments.AddEnvironment(Object<Environment>(storage[0])); },
                                            [&] { maps.connections.AddConnection(Object<Connection>(storage[0])); }})
    {
        try
        {
            generate();
            ADD_FAILURE() << "a value was handed out";
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            EXPECT_STREQ("HY014", e.GetSQLState().c_str());
            EXPECT_EQ(Kadro::Support::ODBC_ERROR, e.GetComponentId());
            EXPECT_EQ("TooManyHandles", OdbcTest::Utf8(e.GetMessageKeyOrText()));
            EXPECT_EQ(-1, e.GetRowNumber());
        }
    }

    // A freed value can be used again, even after the last fresh one.
    maps.connections.RemoveConnection(AsPointer(2));
    EXPECT_EQ(2u, V(maps.statements.GenerateStatementHandle()));
    maps.generator.RemoveHandle(AsPointer(3)); // every value was handed out, so 3 may come back
    EXPECT_EQ(3u, V(maps.generator.GenerateHandle()));
}

TEST(HandleMaps, AValueNeverHandedOutCannotBeFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HandleGenerator<void*> generator;
    generator.GenerateHandle();
    EXPECT_DEATH(generator.RemoveHandle(AsPointer(2)), "Freeing handle 0x2 that was never generated");
    EXPECT_DEATH(generator.RemoveHandle(nullptr), "Assertion Failed: in_handle");
}

TEST(HandleMaps, ConcurrentUseNeverGivesOneValueToTwoLiveObjects)
{
    Maps maps;
    std::atomic<bool> clash(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::vector<int> storage(64);
                std::vector<void*> mine;
                for (int round = 0; round < 200; ++round)
                {
                    for (int i = 0; i < 8; ++i)
                    {
                        int& slot = storage[(round * 8 + i) % storage.size()];
                        void* handle = nullptr;
                        if (0 == t % 2)
                        {
                            handle = maps.connections.AddConnection(Object<Connection>(slot));
                        }
                        else
                        {
                            handle = maps.statements.GenerateStatementHandle();
                            maps.statements.AddStatement(handle, Object<Statement>(slot));
                        }
                        mine.push_back(handle);
                    }
                    for (void* handle : mine)
                    {
                        if (1 != maps.FoundIn(handle))
                        {
                            clash = true;
                        }
                        if (0 == t % 2)
                        {
                            maps.connections.RemoveConnection(handle);
                        }
                        else
                        {
                            maps.statements.RemoveStatement(handle);
                        }
                    }
                    mine.clear();
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_FALSE(clash);
    // Reuse keeps the values small: at most the 32 alive at one time.
    EXPECT_LE(V(maps.statements.GenerateStatementHandle()), 33u);
}

namespace
{
    /// An object that counts its calls, and says whether it is still alive.
    struct CountedObject : CountedHandle
    {
        std::atomic<int> alive{1};
    };
}

// Lookups take no lock: a free that closes the object, waits for its uses, removes it and deletes
// it must never be reached by a lookup that read the slot before the removal (under the address
// sanitizer such a lookup is a use after free; elsewhere it sees the object dead).
TEST(HandleMaps, ALookupNeverReachesAnObjectItsFreeDeleted)
{
    HandleGenerator<void*> generator;
    HandleMap<CountedObject> map(generator);
    std::atomic<bool> done(false);
    std::atomic<bool> dead(false);
    std::atomic<uintptr_t> current(0);
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back(
            [&]
            {
                while (!done)
                {
                    HandleRef<CountedObject> pinned = map.PinHandle(AsPointer(current.load()));
                    if (pinned && (1 != pinned->alive.load()))
                    {
                        dead = true;
                    }
                }
            });
    }
    for (int round = 0; round < 3000; ++round)
    {
        void* const handle = map.GenerateHandle();
        auto* object = new CountedObject();
        map.AssociateHandle(handle, *object);
        current = reinterpret_cast<uintptr_t>(handle);
        std::this_thread::yield();
        // The free's order: closed to new uses, the others waited for, out of the map, deleted.
        ASSERT_TRUE(object->GetHandleUses().Close());
        object->GetHandleUses().WaitForOthers(0);
        map.RemoveHandle(handle);
        object->alive = 0;
        delete object;
    }
    done = true;
    for (std::thread& reader : readers)
    {
        reader.join();
    }
    EXPECT_FALSE(dead);
}

// A call of a group's handle that begins while a disconnect holds the group waits for the outcome:
// counted once the group is reopened (the disconnect refused or failed), refused once it is
// closed (the handle is about to go), also when it woke in the middle of its count. Nothing is
// left counted in the group by a refused call.
TEST(HandleUsesGroup, ACallBeganWhileTheGroupIsHeldFollowsTheOutcome)
{
    for (bool const closes : {true, false})
    {
        SCOPED_TRACE(closes ? "closed" : "reopened");
        for (int round = 0; round < 400; ++round)
        {
            HandleUses group;
            HandleUses member;
            member.JoinGroup(group);
            ASSERT_TRUE(group.HoldIfIdle());
            EXPECT_FALSE(group.HoldIfIdle());
            std::atomic<bool> started(false);
            bool counted = !closes;
            std::thread caller(
                [&]
                {
                    started = true;
                    counted = member.TryAdd();
                });
            while (!started)
            {
                std::this_thread::yield();
            }
            if (closes)
            {
                EXPECT_TRUE(group.Close());
            }
            else
            {
                group.Reopen();
            }
            caller.join();
            ASSERT_EQ(!closes, counted) << "round " << round;
            if (counted)
            {
                // Counted in both: the disconnect that comes next is refused until it ends.
                EXPECT_FALSE(group.IsOpenAndIdle());
                EXPECT_FALSE(group.HoldIfIdle());
                member.Release();
            }
            else
            {
                group.Reopen();
            }
            EXPECT_TRUE(group.IsOpenAndIdle());
            EXPECT_TRUE(member.IsIdle());
        }
    }
}

// A call is counted in its handle and in every group above it, or in none of them: a refusal at any
// level gives back what the levels before it counted.
TEST(HandleUsesGroup, ACallIsCountedAtEveryLevelOrAtNone)
{
    struct Case
    {
        char const* name;
        int levels; // 1: the handle alone; 2: in a group; 3: the group in a group of its own
        int closed; // the level closed before the call (0: none; 1: the handle, 2: its group, 3: the top)
    };
    Case const cases[] = {
        {"handle alone", 1, 0},
        {"handle alone, closed", 1, 1},
        {"in a group", 2, 0},
        {"in a group, handle closed", 2, 1},
        {"in a group, group closed", 2, 2},
        {"two groups", 3, 0},
        {"two groups, handle closed", 3, 1},
        {"two groups, middle closed", 3, 2},
        {"two groups, top closed", 3, 3},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        HandleUses top;
        HandleUses group;
        HandleUses handle;
        HandleUses* const levels[] = {&handle, &group, &top};
        if (c.levels >= 3)
        {
            group.JoinGroup(top);
        }
        if (c.levels >= 2)
        {
            handle.JoinGroup(group);
        }
        if (0 != c.closed)
        {
            ASSERT_TRUE(levels[c.closed - 1]->Close());
        }
        bool const counted = handle.TryAdd();
        EXPECT_EQ(0 == c.closed, counted);
        for (int level = 0; level < c.levels; ++level)
        {
            // Counted: every level has the call; refused: none keeps it.
            EXPECT_EQ(!counted, levels[level]->IsIdle()) << "level " << level + 1;
        }
        if (counted)
        {
            handle.Release();
            for (int level = 0; level < c.levels; ++level)
            {
                EXPECT_TRUE(levels[level]->IsOpenAndIdle()) << "level " << level + 1;
            }
        }
    }
}
