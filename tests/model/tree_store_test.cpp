#include <gtest/gtest.h>

#include "tree_store.h"

namespace quarvel {
namespace {

TEST(TreeStore, AppendsChildrenInOrderAndPrintsTreeOrder) {
  TreeStore t;
  TreeItem a = t.InsertItem("A", kTreeTop);
  TreeItem a1 = t.InsertItem("A1", a);
  TreeItem b = t.InsertItem("B", kTreeTop);
  t.InsertItem("A1x", a1);
  t.InsertItem("A2", a);  // added to A after B exists: still under A, last
  t.InsertItem("B1", b);
  std::string out;
  t.Print(out);
  EXPECT_EQ(out, "A\n  A1\n    A1x\n  A2\nB\n  B1\n");
  EXPECT_EQ(t.Count(), 6u);
  EXPECT_EQ(t.ChildCount(kTreeTop), 2u);
  EXPECT_EQ(t.ChildCount(a), 2u);
  EXPECT_EQ(t.Parent(a1), a);
  EXPECT_EQ(t.Row(b), 1u);
  EXPECT_EQ(t.Text(t.ChildAt(a, 1)), "A2");
}

TEST(TreeStore, PrintEscapesBackslashesAndControlBytes) {
  TreeStore t;
  t.InsertItem(std::string_view("a\\b\x01\x1f\x7f\xe9 z", 9), kTreeTop);
  std::string out;
  t.Print(out);
  EXPECT_EQ(out, "a\\\\b\\x01\\x1f\\x7f\xe9 z\n");
}

TEST(TreeStore, ChildAtWalksLongListsInAnyOrder) {
  TreeStore t;
  TreeItem p = t.InsertItem("P", kTreeTop);
  for (int i = 0; i < 10000; ++i) t.InsertItem(std::to_string(i), p);
  for (std::uint32_t row : {0u, 1u, 5000u, 4999u, 9999u, 17u, 9998u})
    EXPECT_EQ(t.Text(t.ChildAt(p, row)), std::to_string(row));
  EXPECT_EQ(t.ChildAt(p, 10000), kTreeTop);
}

TEST(TreeStore, DataTextAndSelection) {
  TreeStore t;
  TreeItem a = t.InsertItem("A", kTreeTop);
  TreeItem b = t.InsertItem("B", a);
  const char name[] = "bound";
  const auto address = reinterpret_cast<TreeItemData>(name);
  t.SetItemData(b, address);
  EXPECT_EQ(t.GetItemData(b), address);  // the whole pointer, not 32 bits of it
  EXPECT_EQ(t.GetItemData(a), 0u);
  t.SetItemText(b, "renamed");
  EXPECT_EQ(t.Text(b), "renamed");
  t.Select(b);
  EXPECT_EQ(t.GetSelectedItem(), b);
  // Handles that name no item are ignored.
  EXPECT_EQ(t.InsertItem("x", 12345), kTreeTop);
  t.SetItemText(12345, "x");
  EXPECT_EQ(t.Count(), 2u);
}

TEST(TreeStore, StaysCompactForManyItems) {
  TreeStore t;
  TreeItem p = t.InsertItem("Coordinate", kTreeTop);
  for (int i = 0; i < 500000; ++i) t.InsertItem("-12.345678", p);
  EXPECT_LE(static_cast<double>(t.MemoryBytes()) / static_cast<double>(t.Count()), 48.0);
}

}  // namespace
}  // namespace quarvel
