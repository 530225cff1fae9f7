#include "tree/tree_store.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <stdexcept>
#include <string>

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

// Printed in blocks, the text is the whole print cut into pieces of at least
// the block's size, whatever the size.
TEST(TreeStore, PrintInBlocksIsTheWholePrintInPieces) {
  TreeStore t;
  for (int i = 0; i < 50; ++i)
    t.InsertItem("item " + std::to_string(i), t.InsertItem("A\\", kTreeTop));
  std::string whole;
  t.Print(whole);
  for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{100}, whole.size() + 1}) {
    std::string joined;
    std::size_t pieces = 0, shortOnes = 0;
    t.Print(block, [&](std::string_view text) {
      joined += text;
      ++pieces;
      if (text.size() < block) ++shortOnes;
    });
    EXPECT_EQ(joined, whole) << block;
    EXPECT_LE(shortOnes, 1u) << block;  // only the last may be short
    EXPECT_LE(pieces, whole.size() / block + 1) << block;
  }
}

TEST(TreeStore, PrintEscapesBackslashesAndControlBytes) {
  TreeStore t;
  t.InsertItem(std::string_view("a\\b\x01\x1f\x7f\xe9 z", 9), kTreeTop);
  std::string out;
  t.Print(out);
  EXPECT_EQ(out, "a\\\\b\\x01\\x1f\\x7f\xe9 z\n");
}

// Long texts print eight bytes at a time: every byte value, at every place
// of such a word and past the last whole one, prints as the rule says.
TEST(TreeStore, PrintEscapesEveryByteWhereverItStands) {
  auto expected = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      const auto b = static_cast<unsigned char>(c);
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += b == '\\' ? std::string("\\\\") : (b < 0x20 || b == 0x7F) ? std::string(hex)
                                                                       : std::string(1, c);
    }
    return out + "\n";
  };
  for (int value = 0; value < 256; ++value)
    for (std::size_t at : {0u, 3u, 7u, 8u, 13u, 16u, 18u}) {
      std::string text(19, 'm');
      text[at] = static_cast<char>(value);
      TreeStore t;
      t.InsertItem(text, kTreeTop);
      std::string out;
      t.Print(out);
      ASSERT_EQ(out, expected(text)) << "byte " << value << " at " << at;
    }
}

TEST(TreeStore, WindowsShowControlBytesEscapedAndBackslashesAsTheyAre) {
  // An escape sequence of a downloaded file (ESC [ 2 J clears a screen),
  // a path's backslash, DEL and a Latin-1 letter.
  std::string shown, printed;
  const std::string text = "Textures\\A\x1b[2J\x7f\xe9";
  AppendShownText(shown, text);
  AppendEscapedText(printed, text);
  EXPECT_EQ(shown, "Textures\\A\\x1b[2J\\x7f\xe9");
  EXPECT_EQ(printed, "Textures\\\\A\\x1b[2J\\x7f\xe9");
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

// Texts stored past the first 4 GiB of the arena keep their own labels: an
// offset cut to 32 bits would show texts from the start instead.
TEST(TreeStore, TextsPastFourGiBKeepTheirLabels) {
  TreeStore t;
  const TreeItem first = t.InsertItem("first", kTreeTop);
  const TreeItem kept = t.InsertItem("stays as it was", first);
  for (std::uint64_t skip :
       {(std::uint64_t{4} << 30) - 5, std::uint64_t{1} << 32, std::uint64_t{40} << 30}) {
    t.SkipTextForTest(skip);
    const TreeItem late = t.InsertItem("late " + std::to_string(skip), first);
    const TreeItem child = t.InsertItem("its child", late);
    EXPECT_EQ(t.Text(late), "late " + std::to_string(skip));
    EXPECT_EQ(t.Text(child), "its child");
    t.SetItemText(first, "relabelled after " + std::to_string(skip));
    EXPECT_EQ(t.Text(first), "relabelled after " + std::to_string(skip));
  }
  EXPECT_EQ(t.Text(kept), "stays as it was");
  std::string out;
  t.Print(out);
  EXPECT_EQ(out,
            "relabelled after 42949672960\n"
            "  stays as it was\n"
            "  late 4294967291\n    its child\n"
            "  late 4294967296\n    its child\n"
            "  late 42949672960\n    its child\n");
  // What was skipped holds no memory.
  EXPECT_LT(t.MemoryBytes(), std::size_t{64} << 20);
}

// Handles are 32 bits in a node: the item after the last handle is refused
// with an error, and the tree stays as it was.
TEST(TreeStore, RefusesTheItemPastTheLastHandle) {
  TreeStore t;
  const TreeItem root = t.InsertItem("root", kTreeTop);
  t.SkipItemsForTest(TreeStore::kMaxItems - 70000);
  // The skip ends where a block of nodes starts, at most one block on.
  TreeItem last = kTreeTop;
  std::uint64_t added = 0;
  bool refused = false;
  while (!refused && added <= 70000 + 65536) {
    try {
      last = t.InsertItem("item", root);
      ++added;
    } catch (const std::length_error& e) {
      refused = true;
      EXPECT_NE(std::string(e.what()).find("4294967295 items"), std::string::npos) << e.what();
    }
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(last, TreeStore::kMaxItems);
  EXPECT_GE(added, 1u);
  EXPECT_EQ(t.Text(last), "item");
  EXPECT_EQ(t.ChildCount(root), added);
  EXPECT_EQ(t.Text(t.ChildAt(root, static_cast<std::uint32_t>(added - 1))), "item");
  EXPECT_THROW(t.InsertItem("again", kTreeTop), std::length_error);
  EXPECT_EQ(t.ChildCount(kTreeTop), 1u);
  t.SetItemText(root, "still works");  // relabelling needs no new item
  EXPECT_EQ(t.Text(root), "still works");
}

}  // namespace
}  // namespace quarvel
