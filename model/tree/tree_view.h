// The tree the model shows itself in, and the two other outward seams of the
// model: message boxes and the drawing of triangles.
#pragma once

#include <cstdint>
#include <string_view>

#include "tree/locator.h"

namespace quarvel {

// A tree item handle; 0 stands for "no item" and, as a parent, for the top
// level of the tree.
using TreeItem = std::uintptr_t;
constexpr TreeItem kTreeTop = 0;

// Item data is pointer-sized: a bound text's item data is its address.
using TreeItemData = std::uintptr_t;

class TreeView {
 public:
  virtual ~TreeView() = default;
  // Inserts an item with `text` as the last child of `parent` (kTreeTop for
  // the top level) and returns its handle. Its item data is 0.
  virtual TreeItem InsertItem(std::string_view text, TreeItem parent) = 0;
  virtual void SetItemData(TreeItem item, TreeItemData data) = 0;
  virtual void SetItemText(TreeItem item, std::string_view text) = 0;
  virtual TreeItem GetSelectedItem() const = 0;
  virtual TreeItemData GetItemData(TreeItem item) const = 0;
  // Sets every item's data to 0. A load starts with it: the items of an
  // earlier load stay, but what they were bound to is the new model's now,
  // and an edit through them would reach it.
  virtual void ClearItemData() = 0;
  // Says that `item` shows the model's place `where`. A tree that finds its
  // items by place keeps it; the default keeps nothing.
  virtual void Locate(TreeItem item, const Locator& where) {
    static_cast<void>(item);
    static_cast<void>(where);
  }
};

// Message boxes of the model: a text and a caption, one OK button, waiting
// until the user has closed it.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void Notify(std::string_view text, std::string_view caption) = 0;
};

// Receives the geosets' triangles: one batch per triangle, a normal before
// each vertex.
class GeometrySink {
 public:
  virtual ~GeometrySink() = default;
  virtual void BeginTriangles() = 0;
  virtual void Normal(float x, float y, float z) = 0;
  virtual void Vertex(float x, float y, float z) = 0;
  virtual void End() = 0;
};

}  // namespace quarvel
