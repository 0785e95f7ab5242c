/*
 * Tests a snapshot enumerator over IUnknown pointers. Create takes one reference on each item, and
 * Next hands the caller a further reference per item. Skip, Reset and Clone move or copy the
 * position. BudgetTraits makes copies fail on demand. TearDown expects every fake back at zero
 * references, so each test must release everything it fetched and every enumerator it made.
 */
#include <gtest/gtest.h>

#include "com/Enumerators.h"
#include "tests/win/fakes/FakeUnknown.h"

namespace {

// Hands out references until its budget runs out; -1 is no limit.
struct BudgetTraits
{
    // Shared by every test through the static, which is why TearDown puts it back to -1.
    static inline int budget = -1;
    static bool Copy(IUnknown* const& src, IUnknown** dst)
    {
        // For example, with a budget of 2 the first two copies pass and take it to 0, and the
        // third and every later copy fail.
        if (budget == 0)
            return false;
        if (budget > 0)
            --budget;
        return zav::InterfaceItemTraits<IUnknown>::Copy(src, dst);
    }
    static void Free(IUnknown*& item) { item->Release(); }
};

using CEnumFakes = zav::CSnapshotEnum<IEnumUnknown, IUnknown*, &IID_IEnumUnknown, BudgetTraits>;

class SnapshotEnumTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Reset before the checks so a failed expectation cannot leave a limit on the next test.
        BudgetTraits::budget = -1;
        for (auto& item : items)
            EXPECT_EQ(0, item.Refs());
    }

    CountedFake<IUnknown> items[3];
    std::vector<IUnknown*> Items() { return {&items[0], &items[1], &items[2]}; }
};

TEST_F(SnapshotEnumTest, StepsSkipsAndClonesOverItsOwnReferences)
{
    IEnumUnknown* e = nullptr;
    ASSERT_EQ(S_OK, CEnumFakes::Create(Items(), &e));
    // The snapshot's own reference is the only one after creation.
    EXPECT_EQ(1, items[2].Refs());

    IUnknown* got[3] = {};
    // A request for more than one item with no count pointer is refused.
    EXPECT_EQ(E_POINTER, e->Next(2, got, nullptr));
    ULONG fetched = 9;
    EXPECT_EQ(S_OK, e->Next(2, got, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(&items[0], got[0]);
    // Two references: the snapshot's and the one Next handed out.
    EXPECT_EQ(2, items[1].Refs());
    got[0]->Release();
    got[1]->Release();

    // The position is 2 with one item left, so skipping 5 falls short and leaves nothing to fetch.
    EXPECT_EQ(S_FALSE, e->Skip(5));
    EXPECT_EQ(S_FALSE, e->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_OK, e->Skip(1));
    IEnumUnknown* clone = nullptr;
    ASSERT_EQ(S_OK, e->Clone(&clone));
    // Releasing the original leaves the clone holding its own references.
    e->Release();
    EXPECT_EQ(1, items[0].Refs()); // the clone's own
    // The clone starts at position 1, copied from the original after Reset and Skip(1).
    EXPECT_EQ(S_OK, clone->Next(1, got, nullptr));
    EXPECT_EQ(&items[1], got[0]);
    got[0]->Release();
    clone->Release();
}

TEST_F(SnapshotEnumTest, ACopyThatFailsGivesNothingAndLosesNoPlace)
{
    BudgetTraits::budget = 2;
    // Non-null so the test can see that a failed Create clears it.
    IEnumUnknown* e = reinterpret_cast<IEnumUnknown*>(1);
    EXPECT_EQ(E_OUTOFMEMORY, CEnumFakes::Create(Items(), &e));
    EXPECT_EQ(nullptr, e);
    // The two copies made before the failure were released again.
    EXPECT_EQ(0, items[0].Refs());

    BudgetTraits::budget = -1;
    ASSERT_EQ(S_OK, CEnumFakes::Create(Items(), &e));
    // Next copies the first item, fails on the second, releases the first and reports nothing
    // fetched.
    BudgetTraits::budget = 1;
    IUnknown* got[3] = {};
    ULONG fetched = 9;
    EXPECT_EQ(E_OUTOFMEMORY, e->Next(3, got, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(1, items[0].Refs());

    BudgetTraits::budget = -1;
    // The failed Next did not move the position, so all three come from the start.
    EXPECT_EQ(S_OK, e->Next(3, got, &fetched));
    EXPECT_EQ(3u, fetched);
    EXPECT_EQ(&items[0], got[0]);
    for (ULONG i = 0; i < fetched; ++i)
        got[i]->Release();
    e->Release();
}

} // namespace
