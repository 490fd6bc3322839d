// Reference-counted shared objects and the owning pointers and containers.

#include "Support/AutoArrayPtr.h"
#include "Support/AutoPtr.h"
#include "Support/AutoValueMap.h"
#include "Support/AutoVector.h"
#include "Support/SharedPtr.h"
#include "Support/ThreadSafeSharedObject.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace Kadro::Support;

namespace
{
    // Records each deletion and the count the object had then.
    struct Tracker
    {
        std::vector<int> deleted;
        std::vector<uint32_t> countAtDeletion;
    };

    // Keeps only a reference to the tracker, so the tracker has to be declared before the pointers
    // that own these objects and outlive them.
    class Shared : public ThreadSafeSharedObject
    {
    public:
        Shared(Tracker& in_tracker, int in_id) : m_tracker(in_tracker), m_id(in_id) {}
        ~Shared() override
        {
            m_tracker.deleted.push_back(m_id);
            // The base class destructor runs after this body, so the count can still be read here.
            m_tracker.countAtDeletion.push_back(GetRefCount());
        }

    private:
        Tracker& m_tracker;
        int m_id;
    };

    // Keeps itself alive at the final release instead of being deleted.
    class Recycled : public ThreadSafeSharedObject
    {
    public:
        mutable int finalReleases = 0;

    protected:
        // Because nothing is deleted at count 0, a Recycled object may live on the stack. The
        // counter is mutable because this hook is const.
        void OnFinalRelease() const override { ++finalReleases; }
    };

    // Has no reference count of its own; it serves the owners that hold an object alone, such as
    // AutoPtr, AutoVector and AutoValueMap.
    struct Counted
    {
        Counted(Tracker& in_tracker, int in_id) : m_tracker(in_tracker), m_id(in_id) {}
        ~Counted() { m_tracker.deleted.push_back(m_id); }
        Tracker& m_tracker;
        int m_id;
    };
}

TEST(SharedObject, DeletedWhenTheLastPointerGoes)
{
    Tracker tracker;
    Shared* object = new Shared(tracker, 1);
    // A new object starts at 0, not 1: the first SharedPtr adds the first reference.
    EXPECT_EQ(0u, object->GetRefCount());
    {
        SharedPtr<Shared> first(object);
        EXPECT_EQ(1u, object->GetRefCount());
        {
            SharedPtr<Shared> second = first;
            EXPECT_EQ(2u, object->GetRefCount());
        }
        EXPECT_EQ(1u, object->GetRefCount());
        EXPECT_TRUE(tracker.deleted.empty());
        EXPECT_FALSE(first.IsNull());
        EXPECT_EQ(object, first.Get());
    }
    // Fatal on a mismatch, because the next line reads element 0.
    ASSERT_EQ(std::vector<int>{1}, tracker.deleted);
    EXPECT_EQ(0u, tracker.countAtDeletion[0]);
}

TEST(SharedObject, AssignmentRetainsNewBeforeReleasingOld)
{
    Tracker tracker;
    SharedPtr<Shared> pointer(new Shared(tracker, 1));
    pointer = new Shared(tracker, 2);
    EXPECT_EQ(std::vector<int>{1}, tracker.deleted);
    // If the old object were released before the new one is retained, the count would fall from 1
    // to 0 here and the object would be deleted.
    pointer = *&pointer; // self-assignment keeps the object
    EXPECT_EQ(1u, pointer->GetRefCount());
    SharedPtr<Shared> other;
    EXPECT_TRUE(other.IsNull());
    other = pointer;
    pointer = nullptr;
    EXPECT_EQ(1u, other->GetRefCount());
    // By now other is the sole owner of object 2, so assigning an empty pointer deletes it.
    other = SharedPtr<Shared>();
    EXPECT_EQ((std::vector<int>{1, 2}), tracker.deleted);
}

// Eight threads do 20000 rounds each, and every round adds two references and drops two. After
// 160000 rounds only root's reference may remain; a lost update would leave another count or
// delete the object early.
TEST(SharedObject, CountsFromManyThreads)
{
    Tracker tracker;
    SharedPtr<Shared> root(new Shared(tracker, 7));
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
    {
        threads.emplace_back(
            [&root]
            {
                for (int j = 0; j < 20000; ++j)
                {
                    SharedPtr<Shared> copy = root;
                    root->Retain();
                    root->Release();
                }
            });
    }
    // All threads must have ended before the count is read, and before root, which they capture by
    // reference, is cleared.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1u, root->GetRefCount());
    EXPECT_TRUE(tracker.deleted.empty());
    root = nullptr;
    EXPECT_EQ(std::vector<int>{7}, tracker.deleted);
}

TEST(SharedObject, FinalReleaseCanBeOverridden)
{
    Recycled object;
    object.Retain();
    object.Release();
    EXPECT_EQ(1, object.finalReleases);
    EXPECT_EQ(0u, object.GetRefCount());
}

// The object leaves its scope with a count of 1, which the base destructor answers by aborting.
// The threadsafe style runs the statement in a re-executed test process, so this one survives.
TEST(SharedObjectDeathTest, DestroyedWhileReferenced)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Recycled object;
            object.Retain();
        },
        "kadro_abort\\(\\) called from ~ThreadSafeSharedObject\\(\\) at .*ThreadSafeSharedObject\\.cpp:[0-9]+ for "
        "reason: Assertion Failed: !m_refCount");
}

TEST(AutoPtr, OwnsDetachesAndAttaches)
{
    Tracker tracker;
    {
        AutoPtr<Counted> pointer(new Counted(tracker, 1));
        EXPECT_FALSE(pointer.IsNull());
        EXPECT_EQ(1, pointer->m_id);
        pointer.Attach(new Counted(tracker, 2));
        EXPECT_EQ(std::vector<int>{1}, tracker.deleted);
        // Detach hands ownership back without deleting, so the test has to delete the object
        // itself further down.
        Counted* detached = pointer.Detach();
        EXPECT_TRUE(pointer.IsNull());
        EXPECT_EQ(std::vector<int>{1}, tracker.deleted);
        AutoPtr<Counted> moved(new Counted(tracker, 3));
        AutoPtr<Counted> target(std::move(moved));
        EXPECT_TRUE(moved.IsNull());
        // Happens while target still owns object 3, which gives the deletion order 1, 2, 3.
        delete detached;
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), tracker.deleted);

    // A stack object must not be deleted by a pointer, so the borrowing AutoPtr needs NonDeleter.
    // Id 9 is recorded only when the test ends, after the last check.
    Counted kept(tracker, 9);
    {
        AutoPtr<Counted, NonDeleter<Counted>> borrowed(&kept);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), tracker.deleted);
}

TEST(AutoArrayPtr, ReallocatesOnlyForAnotherLength)
{
    AutoArrayPtr<int> array(4);
    EXPECT_EQ(4u, array.GetLength());
    int* first = array.Get();
    array[0] = 42;
    // The same length keeps both the buffer and its contents.
    array.Reallocate(4);
    EXPECT_EQ(first, array.Get());
    EXPECT_EQ(42, array[0]);
    array.Reallocate(10);
    EXPECT_EQ(10u, array.GetLength());
    AutoArrayPtr<std::string> empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(0u, empty.GetLength());
    // The length is 0 before and after, yet a null array still gets a buffer, so null and zero
    // length are separate states.
    empty.Reallocate(0);
    EXPECT_FALSE(empty.IsNull());
}

TEST(AutoVector, DeleteResizeFreesTheTail)
{
    Tracker tracker;
    {
        AutoVector<Counted> vector;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(i, vector.TakeOwnership(new Counted(tracker, i))->m_id);
        // A null element is accepted and counts towards the size.
        vector.TakeOwnership(nullptr);
        EXPECT_EQ(6u, vector.size());
        // Drops indexes 2 to 5. The null at index 5 frees nothing, so only ids 2, 3 and 4 are
        // recorded.
        vector.DeleteResize(2, nullptr);
        EXPECT_EQ(2u, vector.size());
        EXPECT_EQ((std::vector<int>{2, 3, 4}), tracker.deleted);
        // Growing fills the new places with the second argument, so two of the four elements are
        // null.
        vector.DeleteResize(4, nullptr);
        EXPECT_EQ(nullptr, vector[3]);
        int count = 0;
        for (Counted* element : vector)
            count += element ? 1 : 0;
        EXPECT_EQ(2, count);
    }
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1}), tracker.deleted);
}

TEST(AutoValueMap, TakeOwnershipReplacesAndFrees)
{
    Tracker tracker;
    {
        AutoValueMap<std::string, Counted> map;
        map.TakeOwnership("a", new Counted(tracker, 1));
        // The key exists already: the old value is deleted, the new one takes its place and the
        // size stays 1.
        auto position = map.TakeOwnership("a", new Counted(tracker, 2));
        EXPECT_EQ(std::vector<int>{1}, tracker.deleted);
        EXPECT_EQ(2, position->second->m_id);
        EXPECT_EQ(1u, map.size());
        AutoPtr<Counted> holder(new Counted(tracker, 3));
        // Passing an AutoPtr moves ownership into the map and leaves the holder null, so object 3
        // is freed once.
        map.TakeOwnership("b", holder);
        EXPECT_TRUE(holder.IsNull());
        map.DeleteClear();
        EXPECT_TRUE(map.empty());
        EXPECT_EQ((std::vector<int>{1, 2, 3}), tracker.deleted);
        // Left in the map on purpose of the last check: the map's destructor has to free it.
        map.TakeOwnership("c", new Counted(tracker, 4));
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), tracker.deleted);
}
