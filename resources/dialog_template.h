// Dialog templates, menus and strings as data, in the units the dialogs
// were designed in (dialog units), and the one builder that turns a
// template into a Qt dialog.
#pragma once

#include <string>
#include <vector>

namespace quarvel::res {

enum class ControlKind {
  kPushButton,
  kDefaultPushButton,
  kEdit,
  kStatic,
  kIcon,     // shows icon 128
  kTreeView,
  kListBox,
};

// Style bits of a control; only those the templates use.
enum ControlStyle : unsigned {
  kTabStop = 1u << 0,
  kBorder = 1u << 1,
  kAutoHScroll = 1u << 2,
  kDigitsOnly = 1u << 3,
  kVScroll = 1u << 4,
  kHScroll = 1u << 5,
  kNotify = 1u << 6,
  kSorted = 1u << 7,
  kNoIntegralHeight = 1u << 8,
  kHasButtons = 1u << 9,
  kHasLines = 1u << 10,
  kLinesAtRoot = 1u << 11,
  kEditLabels = 1u << 12,
  kShowSelAlways = 1u << 13,
  kNoToolTips = 1u << 14,
  kSunken = 1u << 15,
};

// Style bits of a dialog window.
enum DialogStyle : unsigned {
  kPopup = 1u << 0,
  kCaption = 1u << 1,
  kSysMenu = 1u << 2,
  kMinimizeBox = 1u << 3,
  kMaximizeBox = 1u << 4,
  kModalFrame = 1u << 5,
  kCentered = 1u << 6,
  kAppWindow = 1u << 7,     // shown in the task bar
  kToolWindow = 1u << 8,    // small title bar
  kClientEdge = 1u << 9,    // sunken client edge
  kTopLevel = 1u << 10,     // neither child nor pop-up
};

constexpr int kNoId = -1;  // controls without an id (static texts)

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::string text;
  int x, y, width, height;  // dialog units
  unsigned style;
};

struct DialogTemplate {
  int id;
  std::string caption;
  int width, height;  // dialog units
  std::string font;   // "MS Sans Serif"
  int pointSize;
  int menu;           // menu resource id, 0 for none
  unsigned style;
  std::vector<ControlTemplate> controls;  // in tab order
};

struct MenuItem {
  std::string text;           // "" with command 0 and no items: a separator
  int command = 0;
  std::vector<MenuItem> items;  // a popup's items
};

struct MenuTemplate {
  int id;
  std::vector<MenuItem> items;  // the top-level popups
};

}  // namespace quarvel::res
