/*
 * Checks a collection of raw pointers at its limits: filled to capacity, grown, asked to shrink,
 * and destroyed before its items. Refusals arrive as ZavCollectionException, whose whole text is
 * compared through MessageOf.
 */
#include "core/ObjectCollection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Only ZavCollectionException is turned into text; any other exception passes through and fails
// the test.
std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZavCollectionException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(ObjectCollection, FillsToCapacityAndRefusesOverflowWithoutChange)
{
    int a = 1, b = 2, c = 3;
    CObjectCollection<int> collection;
    collection.SetCapacity(2);
    EXPECT_EQ(0, collection.Add(&a));
    EXPECT_EQ(1, collection.Add(&b));
    EXPECT_EQ("ObjectCollection - collection overflow (size:2)", MessageOf([&] { collection.Add(&c); }));
    EXPECT_EQ(2, collection.count);
    EXPECT_EQ(&b, collection.GetAt(1));
    // Index 2 equals the count, one past the last item: GetAt answers null there instead of
    // throwing.
    EXPECT_EQ(nullptr, collection.GetAt(2));
    EXPECT_EQ(nullptr, collection.GetAt(-1));
}

TEST(ObjectCollection, CapacityOnlyGrowsAndKeepsItems)
{
    int a = 1, b = 2;
    CObjectCollection<int> collection;
    collection.SetCapacity(2);
    collection.Add(&a);
    collection.Add(&b);
    collection.SetCapacity(5);
    EXPECT_EQ(&a, collection.GetAt(0));
    EXPECT_EQ(&b, collection.GetAt(1));
    // Slots 2 to 4 lie past the count of 2, so the array is read directly to see that growth left
    // them null.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(nullptr, collection.items[i]);
    EXPECT_EQ("ObjectCollection - invalid size (current :5, requested :3)",
              MessageOf([&] { collection.SetCapacity(3); }));
    EXPECT_EQ(5, collection.capacity);
    // Requesting the current capacity again is no shrink, so it must not throw.
    collection.SetCapacity(5);
    EXPECT_EQ(2, collection.count);
}

TEST(ObjectCollection, DestroyingLeavesItemsAlive)
{
    auto item = std::make_shared<int>(42);
    {
        CObjectCollection<int> collection;
        collection.SetCapacity(1);
        // Only the raw pointer is handed over; the shared_ptr stays the owner.
        collection.Add(item.get());
    }
    EXPECT_EQ(42, *item);  // ASan would report a use after free had the collection deleted it
}
