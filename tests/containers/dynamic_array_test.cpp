/*
 * Checks a growing array through its public calls alone: when its capacity changes, what an index
 * out of range does, and whether copies are independent. A test builds an array with filled() or
 * itemset(), acts on it, then compares contents() with a sequence from ints() or one written out.
 * Capacity follows from the history of adds and removals, so the number of adds in a case also
 * sets the capacity it starts from. Elements are ints, long strings and nested arrays, so copying
 * and releasing elements is exercised as well as moving plain values.
 */
#include "containers/dynamic_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "containers/itemset_store.h"

using namespace apriori::containers;

namespace {

// expectRangeError compares the whole text, so a change of wording in the array has to be made
// here too.
constexpr const char* kRangeMessage = "DynamicArray<T> access out of range";

// Adds one at a time, so the capacity is the one that n adds lead to. filled(3, 5) holds 5, 6, 7
// in 500 slots; filled(500) holds 0 to 499 in 1000.
DynamicArray<int> filled(int n, int first = 0) {
  DynamicArray<int> array;
  for (int i = 0; i < n; ++i) array.add(first + i);
  return array;
}

// Items go in as given, neither sorted nor stripped of repeats; the equality test relies on this
// for {2, 1} and {1, 1, 2}.
Itemset itemset(std::initializer_list<int> items) {
  Itemset set;
  for (int item : items) set.add(item);
  return set;
}

// Reads through get() up to size(), so it works on const arrays and sees only elements, not spare
// slots.
template <class T>
std::vector<T> contents(const DynamicArray<T>& array) {
  std::vector<T> out;
  for (int i = 0; i < array.size(); ++i) out.push_back(array.get(i));
  return out;
}

// The expected contents of filled(n, first), with the arguments the other way round: ints(10, 3)
// is 10, 11, 12.
std::vector<int> ints(int first, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(first + i);
  return out;
}

// A string too long for the small-string buffer, so every copy owns heap memory.
std::string longText(int i) { return "element number " + std::to_string(i) + " of a long text"; }

TEST(DynamicArrayTest, NewArrayIsEmptyWithOneStep) {
  DynamicArray<int> array;
  EXPECT_EQ(array.size(), 0);
  // 500 is both the step and the smallest capacity; the other capacities expected in these tests
  // are multiples of it.
  EXPECT_EQ(array.capacity(), 500);
}

// The array grows right after the add that fills its last slot, never before.
TEST(DynamicArrayTest, AddGrowsByOneStepWhenTheLastSlotIsFilled) {
  struct Case {
    int adds;
    int capacity;
  };
  // The cases sit on both sides of each step: 499 adds leave one slot of 500 free, the 500th fills
  // it and brings 1000, and the 501st changes nothing.
  const Case cases[] = {{1, 500},    {499, 500},   {500, 1000},  {501, 1000},
                        {999, 1000}, {1000, 1500}, {1499, 1500}, {1500, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adds);
    const DynamicArray<int> array = filled(c.adds, 10);
    EXPECT_EQ(array.size(), c.adds);
    EXPECT_EQ(array.capacity(), c.capacity);
    EXPECT_EQ(contents(array), ints(10, c.adds));
  }
}

// The argument is an element of the very block that this add replaces, so its value must be taken
// before the old block goes.
TEST(DynamicArrayTest, AddOfOwnElementAcrossGrowthCopiesTheValue) {
  DynamicArray<std::string> array;
  for (int i = 0; i < 499; ++i) array.add(longText(i));
  array.add(array.at(3));  // fills the last slot, so the block moves
  EXPECT_EQ(array.capacity(), 1000);
  EXPECT_EQ(array.at(499), longText(3));
  EXPECT_EQ(array.at(3), longText(3));
}

// Both ways of reading must fail alike. FAIL() returns from the function, which therefore has to
// be void, and get() is not tried once at() has failed to throw.
template <class T>
void expectRangeError(const DynamicArray<T>& array, int index) {
  SCOPED_TRACE(index);
  try {
    (void)array.at(index);
    FAIL() << "at(" << index << ") did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), kRangeMessage);
  }
  try {
    (void)array.get(index);
    FAIL() << "get(" << index << ") did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), kRangeMessage);
  }
}

TEST(DynamicArrayTest, AccessOutsideTheElementsRaisesTheRangeError) {
  const DynamicArray<int> empty;
  for (int index : {-1, 0, 1, INT_MIN, INT_MAX}) expectRangeError(empty, index);

  const DynamicArray<int> three = filled(3, 5);
  // Three elements sit in 500 slots, so 3 and 499 are allocated but hold no element: the limit is
  // the size, not the capacity.
  for (int index : {-1, 3, 499, INT_MIN}) expectRangeError(three, index);
  EXPECT_EQ(three.at(2), 7);
  EXPECT_EQ(three.get(0), 5);
}

TEST(DynamicArrayTest, TheRangeErrorReadsTheSameForEveryElementType) {
  DynamicArray<std::string> strings;
  strings.add("a");
  ItemsetList lists;
  lists.add(itemset({1, 2}));
  DynamicArray<Itemset*> pointers;
  // Index 0 is left out because strings and lists hold one element there; pointers is empty, so
  // both indexes lie outside all three arrays.
  for (int index : {-1, 1}) {
    expectRangeError(strings, index);
    expectRangeError(lists, index);
    expectRangeError(pointers, index);
  }
  // The range error is a logic error, as callers of the standard library expect.
  EXPECT_THROW((void)lists.at(-1), std::logic_error);
}

TEST(DynamicArrayTest, AtChangesTheElementInPlaceAndGetReturnsACopy) {
  DynamicArray<int> array = filled(3);
  array.at(1) = 42;
  EXPECT_EQ(array.get(1), 42);

  ItemsetList list;
  list.add(itemset({1, 2}));
  // The copy grows to three items while the stored itemset keeps two. The add through at() then
  // changes the stored one, giving {1, 2, 9} without the copy's 3.
  Itemset copy = list.get(0);
  copy.add(3);
  EXPECT_EQ(list.at(0).size(), 2);
  list.at(0).add(9);
  EXPECT_EQ(contents(list.at(0)), (std::vector<int>{1, 2, 9}));
}

TEST(DynamicArrayTest, RemoveAtOutOfRangeReturnsFalseAndChangesNothing) {
  DynamicArray<int> empty;
  for (int index : {-1, 0, 1}) EXPECT_FALSE(empty.removeAt(index));
  EXPECT_EQ(empty.size(), 0);
  EXPECT_EQ(empty.capacity(), 500);

  // 500 adds leave 500 elements in 1000 slots, so index 500 is the first spare slot: allocated,
  // yet not removable.
  DynamicArray<int> grown = filled(500);
  for (int index : {-1, 500, INT_MIN, INT_MAX}) EXPECT_FALSE(grown.removeAt(index));
  EXPECT_EQ(grown.capacity(), 1000);
  EXPECT_EQ(contents(grown), ints(0, 500));
}

TEST(DynamicArrayTest, RemoveAtClosesTheGapKeepingOrder) {
  struct Case {
    int index;
    std::vector<int> left;
  };
  const Case cases[] = {{0, {7, 9}}, {1, {5, 9}}, {2, {5, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    DynamicArray<int> array;
    for (int v : {5, 7, 9}) array.add(v);
    EXPECT_TRUE(array.removeAt(c.index));
    EXPECT_EQ(contents(array), c.left);
  }
}

// A block shrinks only once more than a step and two slots are spare.
TEST(DynamicArrayTest, RemoveAtShrinksOnlyBelowCapacityMinusStepMinusTwo) {
  struct Case {
    int adds;          // builds the capacity
    int before;        // elements held before the last removal
    int capacityThen;  // capacity after it
  };
  // A removal shrinks the block when the size left is below capacity - 500 - 2. For 1000 slots the
  // limit is 498, so 498 left keeps the block and 497 shrinks it. For 500 slots the limit is -2,
  // which no size can reach.
  const Case cases[] = {
      {500, 500, 1000},  {500, 499, 1000},  {500, 498, 500},  // 1000 slots: 497 left shrinks
      {1000, 999, 1500}, {1000, 998, 1000},                   // 1500 slots: 997 left shrinks
      {10, 10, 500},     {10, 1, 500},                        // 500 slots never shrink
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adds << " adds, " << c.before << " before");
    DynamicArray<int> array = filled(c.adds);
    while (array.size() > c.before) ASSERT_TRUE(array.removeAt(array.size() - 1));
    // Draining from the back stops before any shrink is due, so this removal alone decides the
    // capacity. It takes the front element, so the rest must move down one place and read 1 to
    // before - 1, also when the block shrinks in the same call.
    ASSERT_TRUE(array.removeAt(0));
    EXPECT_EQ(array.size(), c.before - 1);
    EXPECT_EQ(array.capacity(), c.capacityThen);
    EXPECT_EQ(contents(array), ints(1, c.before - 1));
  }
}

// Emptying a large array gives back at most one step per removal, each at
// the element count the rule names.
TEST(DynamicArrayTest, EmptyingALargeArrayShrinksOneStepAtATime) {
  DynamicArray<int> array = filled(1500);
  ASSERT_EQ(array.capacity(), 2000);
  std::vector<int> shrinkCounts;
  int capacity = array.capacity();
  while (array.size() > 0) {
    // Removing from the middle shifts the later half each time; with one element left the index is
    // 0.
    ASSERT_TRUE(array.removeAt(array.size() / 2));
    if (array.capacity() != capacity) {
      EXPECT_EQ(array.capacity(), capacity - 500);
      capacity = array.capacity();
      shrinkCounts.push_back(array.size());
    }
  }
  // The limits are 2000 - 502 = 1498, 1500 - 502 = 998 and 1000 - 502 = 498, and each shrink comes
  // at the first size below its limit.
  EXPECT_EQ(shrinkCounts, (std::vector<int>{1497, 997, 497}));
  EXPECT_EQ(array.capacity(), 500);
}

TEST(DynamicArrayTest, ClearLeavesANewArray) {
  for (int adds : {0, 3, 499, 1000, 1499}) {
    SCOPED_TRACE(adds);
    DynamicArray<int> array = filled(adds);
    array.clear();
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(array.capacity(), 500);
    expectRangeError(array, 0);
    array.add(4);
    EXPECT_EQ(contents(array), (std::vector<int>{4}));
  }
}

// Each of the 1200 elements owns a block of its own, which clear() has to release along with the
// outer one.
TEST(DynamicArrayTest, ClearOfNestedArraysReleasesEveryInnerArray) {
  ItemsetList list;
  for (int i = 0; i < 1200; ++i) list.add(itemset({i, i + 1}));
  ASSERT_EQ(list.capacity(), 1500);
  list.clear();
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.capacity(), 500);
  list.add(itemset({8}));
  EXPECT_EQ(contents(list.at(0)), (std::vector<int>{8}));
}

TEST(DynamicArrayTest, CopyConstructionKeepsElementsAndCapacity) {
  const DynamicArray<int> source = filled(600, 3);
  DynamicArray<int> copy(source);
  EXPECT_EQ(copy.size(), 600);
  // The copy takes the capacity of 1000 that 600 adds led to in the source.
  EXPECT_EQ(copy.capacity(), 1000);
  EXPECT_TRUE(copy.equals(source));
  copy.at(0) = -1;
  copy.add(77);
  EXPECT_EQ(source.get(0), 3);
  EXPECT_EQ(source.size(), 600);
}

// Assignment ends with exactly the source's capacity, whatever the target had.
TEST(DynamicArrayTest, CopyAssignmentTakesTheSourcesElementsAndCapacity) {
  struct Case {
    int targetAdds;
    int sourceAdds;
    int capacity;
  };
  // The pairs cover a target with less, more and the same capacity as the source, and 700 to 700,
  // where the sizes agree too.
  const Case cases[] = {{0, 0, 500},      {0, 600, 1000},   {1200, 3, 500},
                        {700, 700, 1000}, {499, 500, 1000}, {1000, 2, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.targetAdds << " <- " << c.sourceAdds);
    // Target values start at 1000 and source values end at 706 or below, so an element left over
    // from the target would show.
    DynamicArray<int> target = filled(c.targetAdds, 1000);
    const DynamicArray<int> source = filled(c.sourceAdds, 7);
    target = source;
    EXPECT_EQ(target.capacity(), c.capacity);
    EXPECT_EQ(contents(target), ints(7, c.sourceAdds));

    DynamicArray<std::string> strings;
    for (int i = 0; i < c.targetAdds; ++i) strings.add(longText(-i));
    DynamicArray<std::string> stringSource;
    for (int i = 0; i < c.sourceAdds; ++i) stringSource.add(longText(i));
    strings = stringSource;
    EXPECT_EQ(strings.capacity(), c.capacity);
    EXPECT_EQ(contents(strings), contents(stringSource));
  }
}

TEST(DynamicArrayTest, SelfAssignmentKeepsEverything) {
  DynamicArray<int> ints = filled(700);
  // Assigning through a reference is still self-assignment, but does not draw the compiler warning
  // that ints = ints can.
  const DynamicArray<int>& sameInts = ints;
  ints = sameInts;
  EXPECT_EQ(ints.capacity(), 1000);
  // The local array hides the helper of the same name, hence the leading colons.
  EXPECT_EQ(contents(ints), ::ints(0, 700));

  // With nested arrays, releasing the target's elements before copying would destroy the source,
  // since they are the same.
  ItemsetList list;
  for (int i = 0; i < 3; ++i) list.add(itemset({i, i + 10}));
  const ItemsetList& sameList = list;
  list = sameList;
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(contents(list.at(2)), (std::vector<int>{2, 12}));
}

// Copies of nested arrays are deep: no inner block is shared either way.
TEST(DynamicArrayTest, CopiesOfItemsetListsAreIndependentAllTheWayDown) {
  ItemsetList source;
  for (int i = 0; i < 600; ++i) source.add(itemset({i, i + 1, i + 2}));

  ItemsetList constructed(source);
  ItemsetList assigned;
  // Gives the target an inner array of its own, which the assignment has to replace.
  assigned.add(itemset({99}));
  assigned = source;
  for (ItemsetList* copy : {&constructed, &assigned}) {
    ASSERT_EQ(copy->size(), 600);
    EXPECT_EQ(copy->capacity(), 1000);
    EXPECT_TRUE(copy->at(599).equals(itemset({599, 600, 601})));
    // Overwriting, adding and removing each act on a different inner array; sharing any of these
    // blocks would change the source's first three itemsets.
    copy->at(0).at(0) = -5;
    copy->at(1).add(1000);
    copy->at(2).removeAt(0);
  }
  EXPECT_TRUE(source.at(0).equals(itemset({0, 1, 2})));
  EXPECT_TRUE(source.at(1).equals(itemset({1, 2, 3})));
  EXPECT_TRUE(source.at(2).equals(itemset({2, 3, 4})));

  // The other direction: element 5 was {5, 6, 7}, and both copies must keep the 5.
  source.at(5).at(0) = 55;
  EXPECT_EQ(constructed.at(5).at(0), 5);
  EXPECT_EQ(assigned.at(5).at(0), 5);
}

TEST(DynamicArrayTest, NestedArraysKeepTheirContentsThroughGrowthAndRemoval) {
  ItemsetList list;
  for (int i = 0; i < 1001; ++i) list.add(itemset({i, 2 * i}));
  ASSERT_EQ(list.capacity(), 1500);
  // Taking 510 from the front crosses two shrinks, at 997 and 497 left, and leaves the element
  // first added as number 510 + i at place i.
  for (int i = 0; i < 510; ++i) ASSERT_TRUE(list.removeAt(0));
  ASSERT_EQ(list.size(), 491);
  EXPECT_EQ(list.capacity(), 500);
  for (int i = 0; i < list.size(); ++i) {
    EXPECT_TRUE(list.at(i).equals(itemset({510 + i, 2 * (510 + i)}))) << i;
  }
}

TEST(DynamicArrayTest, StringElementsKeepTheirValuesThroughCopiesAndRemovals) {
  DynamicArray<std::string> array;
  for (int i = 0; i < 1100; ++i) array.add(longText(i));
  const DynamicArray<std::string> copy(array);
  // Of 700 removals, the 234 with i divisible by 3 take the front and 466 the back, so elements
  // 234 to 633 remain.
  for (int i = 0; i < 700; ++i) ASSERT_TRUE(array.removeAt(i % 3 == 0 ? 0 : array.size() - 1));
  ASSERT_EQ(array.size(), 400);
  EXPECT_EQ(array.capacity(), 500);
  // Every third removal took the front, the others the back.
  for (int i = 0; i < array.size(); ++i) EXPECT_EQ(array.at(i), longText(234 + i)) << i;
  ASSERT_EQ(copy.size(), 1100);
  for (int i = 0; i < copy.size(); ++i) EXPECT_EQ(copy.at(i), longText(i)) << i;
}

TEST(DynamicArrayTest, EqualsIsASequenceComparison) {
  struct Case {
    // The lists refer to temporary arrays that live as long as cases because it is
    // brace-initialized in place; a Case returned from a function would refer to arrays already
    // gone.
    std::initializer_list<int> left;
    std::initializer_list<int> right;
    bool equal;
  };
  const Case cases[] = {
      {{1, 2}, {1, 2}, true},        {{1, 2}, {2, 1}, false}, {{1, 2}, {1}, false},
      {{1, 2}, {1, 2, 3}, false},    {{}, {}, true},          {{}, {0}, false},
      {{1, 1, 2}, {1, 2, 2}, false},
  };
  for (const Case& c : cases) {
    const Itemset left = itemset(c.left);
    const Itemset right = itemset(c.right);
    EXPECT_EQ(left.equals(right), c.equal) << testing::PrintToString(contents(left)) << " vs "
                                           << testing::PrintToString(contents(right));
    // Asking both ways puts the shorter sequence once on each side.
    EXPECT_EQ(right.equals(left), c.equal);
  }
  // Capacity plays no part: the same 498 values in 1000 slots and in 500.
  Itemset wide = filled(500);
  // 498 left is not below the limit of 498, so the 1000 slots stay; one more removal would shrink
  // the block and defeat the comparison.
  wide.removeAt(499);
  wide.removeAt(498);
  const Itemset narrow = filled(498);
  ASSERT_EQ(wide.capacity(), 1000);
  ASSERT_EQ(narrow.capacity(), 500);
  EXPECT_TRUE(wide.equals(narrow));
  // Only the last element differs, so the comparison has to reach the end.
  wide.at(497) = -1;
  EXPECT_FALSE(wide.equals(narrow));
}

}  // namespace
