// TPtr: shared ownership of documents and settings across windows, tasks and streams.
#include "foundation/Ptr.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Tests shared ownership by counting how many objects are built and destroyed. The objects keep
// two static counters, which outlive a test, so the fixture zeroes them before each one. The tests
// copy, assign, cast and release handles, then compare the share count with these counters. The
// counters are plain ints, so objects must not be built or destroyed on several threads at once.
struct TCounted {
    static inline int Alive = 0;
    static inline int Deleted = 0;
    TCounted() { ++Alive; }
    virtual ~TCounted()
    {
        --Alive;
        ++Deleted;
    }
    int Value = 7;
};

struct TDerived : TCounted {
    int Extra = 9;
};

struct TOther : TCounted {};

class PtrTest : public ::testing::Test {
protected:
    void SetUp() override { TCounted::Alive = TCounted::Deleted = 0; }
};

} // namespace

TEST_F(PtrTest, LastOfThreeHandlesDeletesTheObjectOnce)
{
    auto a = TPtr<TCounted>::New();
    TPtr<TCounted> b = a;
    TPtr<TCounted> c;
    c = b;
    EXPECT_EQ(a.UseCount(), 3);
    a.Release();
    EXPECT_TRUE(a.IsEmpty());
    b.Release();
    EXPECT_EQ(TCounted::Deleted, 0);
    EXPECT_EQ(c->Value, 7);
    c.Release();
    EXPECT_EQ(TCounted::Deleted, 1);
    c.Release(); // an empty handle: nothing happens
    EXPECT_EQ(TCounted::Deleted, 1);
}

TEST_F(PtrTest, SelfAssignmentAndAssigningAShareKeepTheObject)
{
    auto a = TPtr<TCounted>::New();
    TPtr<TCounted>& alias = a;
    // The count is 1 here, so an assignment that dropped the old share before taking the new one
    // would delete the object.
    a = alias;
    TPtr<TCounted> b = a;
    a = b;
    EXPECT_EQ(TCounted::Deleted, 0);
    EXPECT_EQ(a.UseCount(), 2);
    b = TPtr<TCounted>::New(); // the old object keeps living through a
    EXPECT_EQ(TCounted::Deleted, 0);
    a = b; // now the first object loses its last share
    EXPECT_EQ(TCounted::Deleted, 1);
    EXPECT_EQ(TCounted::Alive, 1);
}

TEST_F(PtrTest, BaseHandlesShareTheDerivedObjectAndDeleteItWhole)
{
    TPtr<TCounted> base;
    {
        auto derived = TPtr<TDerived>::New();
        base = derived;
        EXPECT_EQ(base.UseCount(), 2);
        EXPECT_TRUE(base == derived);
        EXPECT_EQ(StaticPtrCast<TDerived>(base)->Extra, 9);
        // The object is a TDerived, and TOther is only its sibling, so the checked cast gives an
        // empty handle.
        EXPECT_TRUE(DynamicPtrCast<TOther>(base).IsEmpty());
    }
    EXPECT_EQ(base.UseCount(), 1);
    base.Release();
    EXPECT_EQ(TCounted::Deleted, 1);
    EXPECT_EQ(TCounted::Alive, 0);
}

TEST_F(PtrTest, HandlesOfOneObjectMayBeCopiedOnSeveralThreads)
{
    auto shared = TPtr<TCounted>::New();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Capturing by value gives each closure its own share.
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i) {
                TPtr<TCounted> copy = shared;
                copy.Release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Valid only after the joins: the threads' shares are gone, leaving the local one.
    EXPECT_EQ(shared.UseCount(), 1);
    EXPECT_EQ(TCounted::Deleted, 0);
}
