/*
 * Turns dialog templates and menus, kept here as constant data, into Qt widgets. A caller looks a
 * template up by its id with Dialog and hands it to BuildDialog, which chooses the font, measures
 * the dialog unit in it, then creates the menu bar and the controls and places them in pixels. No
 * Qt layout takes part, so positions are settled once, when the dialog is built. Afterwards a
 * control is found through its object name, and a menu entry is told by its property "commandId".
 */
#include "resources.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeView>
#include <map>
#include <stdexcept>

namespace quarvel::res {

namespace {

constexpr unsigned kButton = kTabStop;
constexpr unsigned kEditBox = kBorder | kTabStop | kAutoHScroll;

// The About box.
const DialogTemplate kAbout{
    100,
    "About Quarvel",
    235,
    55,
    "MS Sans Serif",
    8,
    0,
    kPopup | kCaption | kSysMenu | kModalFrame,
    {
        {kNoId, ControlKind::kIcon, "", 11, 17, 20, 20, 0},
        {kNoId, ControlKind::kStatic, "Quarvel Version 1.0", 40, 10, 119, 8, 0},
        {kNoId, ControlKind::kStatic, "MDX model editor and viewer", 40, 25, 119, 8, 0},
        {1, ControlKind::kDefaultPushButton, "OK", 178, 7, 50, 14, kButton},
    }};

// The main window.
const DialogTemplate kMain{
    102,
    "Quarvel",
    503,
    386,
    "MS Sans Serif",
    6,
    129,
    kPopup | kCaption | kSysMenu | kMinimizeBox | kMaximizeBox | kModalFrame | kCentered |
        kAppWindow,
    {
        {1000, ControlKind::kPushButton, "&Exit", 446, 365, 50, 14, kButton},
        {1001, ControlKind::kPushButton, "Load MDX", 389, 365, 50, 14, kButton},
        {1002, ControlKind::kPushButton, "Save MDX", 335, 365, 50, 14, kButton},
        {1011, ControlKind::kTreeView, "Tree1", 7, 6, 489, 355,
         kBorder | kTabStop | kHasButtons | kHasLines | kLinesAtRoot | kEditLabels |
             kShowSelAlways | kNoToolTips},
        {1012, ControlKind::kEdit, "", 7, 365, 204, 14, kEditBox},
        {1013, ControlKind::kDefaultPushButton, "Update", 217, 365, 50, 14, kButton},
        {1020, ControlKind::kPushButton, "View Model", 277, 365, 50, 14, kButton},
    }};

// The 3-D view; the view itself covers the client area under the buttons.
const DialogTemplate kViewer{
    130,
    "Model Viewer",
    327,
    223,
    "MS Sans Serif",
    8,
    0,
    kTopLevel | kModalFrame | kCaption | kSysMenu | kToolWindow | kClientEdge,
    {
        {1, ControlKind::kDefaultPushButton, "OK", 270, 7, 50, 14, kButton},
        {2, ControlKind::kPushButton, "Cancel", 270, 25, 50, 14, kButton},
        {1014, ControlKind::kPushButton, "&View Pixels", 270, 202, 50, 14, kButton},
        {1016, ControlKind::kPushButton, "&Rotate", 7, 202, 50, 14, kButton},
        {1017, ControlKind::kPushButton, "Zoom &In", 69, 202, 50, 14, kButton},
        {1018, ControlKind::kPushButton, "Zoom &Out", 129, 202, 50, 14, kButton},
        {1019, ControlKind::kPushButton, "Texture", 201, 202, 50, 14, kButton},
    }};

// A vertex editor that no window opens yet.
const DialogTemplate kVertexEdit{
    131,
    "VertexEdit",
    110,
    84,
    "MS Sans Serif",
    8,
    0,
    kPopup | kCaption | kSysMenu | kModalFrame,
    {
        {kNoId, ControlKind::kStatic, "X:", 7, 10, 10, 8, 0},
        {1023, ControlKind::kEdit, "", 22, 7, 80, 14, kEditBox},
        {kNoId, ControlKind::kStatic, "Y:", 7, 28, 10, 8, 0},
        {1024, ControlKind::kEdit, "", 22, 25, 80, 14, kEditBox},
        {kNoId, ControlKind::kStatic, "Z:", 7, 46, 10, 8, 0},
        {1025, ControlKind::kEdit, "", 22, 43, 80, 14, kEditBox},
        {1026, ControlKind::kPushButton, "&Update", 52, 63, 50, 14, kButton},
    }};

// The texture list.
const DialogTemplate kTextureEditor{
    132,
    "Texture Editor",
    284,
    90,
    "MS Sans Serif",
    8,
    0,
    kPopup | kCaption | kSysMenu | kModalFrame,
    {
        {1031, ControlKind::kDefaultPushButton, "OK", 227, 69, 50, 14, kButton},
        {1027, ControlKind::kEdit, "", 173, 20, 104, 14, kEditBox},
        {kNoId, ControlKind::kStatic, "Path Name:", 173, 7, 38, 8, 0},
        {kNoId, ControlKind::kStatic, "ReplaceableID:", 174, 39, 50, 8, 0},
        {1029, ControlKind::kEdit, "", 175, 50, 20, 14, kEditBox | kDigitsOnly},
        {1030, ControlKind::kListBox, "", 7, 7, 156, 76,
         kBorder | kVScroll | kHScroll | kTabStop | kNotify | kSorted | kNoIntegralHeight},
    }};

// The viewer's context menu: its first popup is what is shown.
const MenuTemplate kViewerMenu{103,
                               {{"Viewer",
                                 0,
                                 {
                                     {"&Texture file...", 32775, {}},
                                     {"&Rotate", 32772, {}},
                                     {"&Size",
                                      0,
                                      {
                                          {"&Increase\tCtrl +", 32773, {}},
                                          {"&Decrease\tCtrl -", 32774, {}},
                                      }},
                                     {"", 0, {}},
                                     {"&About...", 32771, {}},
                                 }}}};

// The main window's menu bar.
const MenuTemplate kMainMenu{129,
                             {
                                 {"&File",
                                  0,
                                  {
                                      {"&Export", 32772, {}},
                                      {"Export &glTF...", 32779, {}},
                                      {"&Import", 32773, {}},
                                      {"E&xit", 32771, {}},
                                  }},
                                 {"Edit",
                                  0,
                                  {
                                      {"Textures", 32775, {}},
                                      {"&Check Model\tF7", 32778, {}},
                                  }},
                                 {"&Help",
                                  0,
                                  {
                                      {"Help &Topics", 32777, {}},
                                      {"&About", 32776, {}},
                                  }},
                             }};

int Scale(int units, int base, int divisor) {
  // Rounded to the nearest pixel, halves away from zero.
  const long long product = static_cast<long long>(units) * base;
  // Half the divisor is added before dividing: 7 units at base 6 and divisor 4 give (42 + 2) / 4 =
  // 11 for 10.5. Division cuts towards zero, so a negative product is rounded as a positive one
  // and its sign put back: -7 units give -11.
  return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor
                                       : -((-product + divisor / 2) / divisor));
}

// The size is set last, so that it holds for the system's font as well as for the template's own
// family. BuildDialog measures its units in this font, so a substitute changes the pixel size of
// the dialog and its controls together.
QFont DialogFont(const DialogTemplate& t) {
  const QString family = QString::fromStdString(t.font);
  QFont font(family);
  if (!QFontDatabase::hasFamily(family)) {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSize(t.pointSize);
  return font;
}

// The average character width and the height of the font, the two numbers
// dialog units are measured in.
QSize BaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The 52 letters' width divided by 26 is twice the average, and adding 1 before halving rounds
  // it to the nearest pixel: 338 pixels make 13, then 14 / 2 = 7 for an average of 6.5.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

Qt::WindowFlags WindowFlagsFor(unsigned style) {
  Qt::WindowFlags flags = (style & kToolWindow) ? Qt::Tool : Qt::Dialog;
  // CustomizeWindowHint turns off the title bar hints Qt would add by itself, so only those named
  // by the style bits below are asked for. kModalFrame gives no flag here; BuildDialog answers it
  // with a fixed size.
  flags |= Qt::CustomizeWindowHint;
  if (style & kCaption) flags |= Qt::WindowTitleHint;
  if (style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  if (style & kMaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

// Without its bit a scroll bar stays hidden even when the content is larger than the area.
void ApplyScrollBars(QAbstractScrollArea& area, unsigned style) {
  area.setVerticalScrollBarPolicy((style & kVScroll) ? Qt::ScrollBarAsNeeded
                                                     : Qt::ScrollBarAlwaysOff);
  area.setHorizontalScrollBarPolicy((style & kHScroll) ? Qt::ScrollBarAsNeeded
                                                       : Qt::ScrollBarAlwaysOff);
}

// Every widget gets the dialog as its parent, so Qt deletes it with the dialog and the caller must
// not. Place, id, focus and tab order are left to BuildDialog.
QWidget* CreateControl(QDialog& dialog, const ControlTemplate& c) {
  const QString text = QString::fromStdString(c.text);
  switch (c.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton: {
      auto* button = new QPushButton(text, &dialog);
      // A push button that has the focus takes Enter; otherwise the default
      // button does, as the dialog manager does it.
      button->setAutoDefault(true);
      button->setDefault(c.kind == ControlKind::kDefaultPushButton);
      return button;
    }
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(text, &dialog);
      edit->setFrame(c.style & kBorder);
      // The pattern matches the empty text too, so the field can be cleared. The validator is a
      // child of the edit and is deleted with it.
      if (c.style & kDigitsOnly)
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      return edit;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(text, &dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (c.style & kSunken) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      return label;
    }
    case ControlKind::kIcon: {
      auto* label = new QLabel(&dialog);
      label->setPixmap(Icon(128).pixmap(32, 32));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::kTreeView: {
      auto* tree = new QTreeView(&dialog);
      tree->setHeaderHidden(true);
      // Lets the view measure one row and use its height for all, which is right only while the
      // rows are equally high.
      tree->setUniformRowHeights(true);
      tree->setRootIsDecorated(c.style & kLinesAtRoot);
      tree->setItemsExpandable(c.style & kHasButtons);
      tree->setEditTriggers((c.style & kEditLabels) ? QAbstractItemView::SelectedClicked |
                                                          QAbstractItemView::EditKeyPressed
                                                    : QAbstractItemView::NoEditTriggers);
      tree->setFrameShape((c.style & kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
      // Long labels scroll sideways rather than being cut.
      tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
      tree->header()->setStretchLastSection(false);
      if (c.style & kHasLines) {
        // The classic style draws the dotted lines and the plus and minus boxes.
        if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
          // setStyle does not take ownership, so the tree is made the parent that deletes the
          // style. Where the style cannot be created, the tree keeps the one it has.
          classic->setParent(tree);
          tree->setStyle(classic);
        }
      }
      return tree;
    }
    case ControlKind::kListBox: {
      auto* list = new QListWidget(&dialog);
      list->setSortingEnabled(false);  // entries are always added at the end
      list->setFrameShape((c.style & kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
      ApplyScrollBars(*list, c.style);
      return list;
    }
  }
  // Each kind returns from the switch, so only a value outside the enumeration gets here.
  throw std::logic_error("unknown control kind");
}

// Goes down the tree of items by recursion. The test for sub-items comes first, because a submenu
// such as "&Size" has command 0 just as a separator does.
void AddItems(QMenu& popup, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (!item.items.empty()) {
      QMenu* sub = popup.addMenu(QString::fromStdString(item.text));
      AddItems(*sub, item.items);
    } else if (item.text.empty() && item.command == 0) {
      popup.addSeparator();
    } else {
      // Text after a tab, such as the F7 of "&Check Model", is only shown in the shortcut column;
      // no key is bound here.
      QAction* action = popup.addAction(QString::fromStdString(item.text));
      // Ids are unique only within one menu: 32772 is "&Rotate" in menu 103 and "&Export" in menu
      // 129, so a handler must know which menu the action came from.
      action->setProperty("commandId", item.command);
    }
  }
}

}  // namespace

// An unknown id throws. The templates hold strings and vectors built at start-up, so a static
// initialiser in another file must not count on them being ready.
const DialogTemplate& Dialog(int id) {
  static const std::map<int, const DialogTemplate*> dialogs{
      {100, &kAbout}, {102, &kMain}, {130, &kViewer}, {131, &kVertexEdit}, {132, &kTextureEditor}};
  auto it = dialogs.find(id);
  if (it == dialogs.end()) throw std::out_of_range("no dialog template " + std::to_string(id));
  return *it->second;
}

const MenuTemplate& Menu(int id) {
  if (id == 103) return kViewerMenu;
  if (id == 129) return kMainMenu;
  throw std::out_of_range("no menu " + std::to_string(id));
}

// Unlike Dialog and Menu, this answers an unknown id with a null string rather than an exception.
QString String(int id) {
  if (id == 101) return QStringLiteral("&About Quarvel...");
  return {};
}

// Expects a dialog not built before: a second call would add another set of controls with the same
// names. It belongs before the dialog is shown, since Qt hides a window whose flags are changed.
void BuildDialog(QDialog& dialog, const DialogTemplate& t) {
  dialog.setWindowTitle(QString::fromStdString(t.caption));
  dialog.setWindowFlags(WindowFlagsFor(t.style));
  dialog.setWindowIcon(Icon(128));
  const QFont font = DialogFont(t);
  dialog.setFont(font);
  const QSize base = BaseUnits(font);
  // With a base of 6 by 13 pixels, the About box's OK button at 178, 7, sized 50 by 14, lands at
  // 267, 11 and is 75 by 23 pixels.
  auto px = [&](int x, int y, int w, int h) {
    return QRect(Scale(x, base.width(), 4), Scale(y, base.height(), 8), Scale(w, base.width(), 4),
                 Scale(h, base.height(), 8));
  };

  // Control positions are measured from the client area, which starts
  // below the menu bar.
  int top = 0;
  if (t.menu) {
    auto* bar = new QMenuBar(&dialog);
    bar->setObjectName(QStringLiteral("menu%1").arg(t.menu));
    // A native bar can be shown outside the dialog, but the controls are moved down by this one's
    // height, so it must stay inside.
    bar->setNativeMenuBar(false);
    bar->setFont(QApplication::font("QMenuBar"));
    BuildMenuBar(*bar, Menu(t.menu));
    // The bar must be filled before its size hint is read, because the hint depends on its
    // entries.
    top = bar->sizeHint().height();
    bar->setGeometry(0, 0, Scale(t.width, base.width(), 4), top);
  }

  QWidget* previous = nullptr;
  QWidget* firstStop = nullptr;
  for (const ControlTemplate& c : t.controls) {
    QWidget* w = CreateControl(dialog, c);
    // Control searches by this name. The controls without an id all share "control-1", so it
    // cannot tell them apart.
    w->setObjectName(QStringLiteral("control%1").arg(c.id));
    w->setProperty("controlId", c.id);
    w->setGeometry(px(c.x, c.y, c.width, c.height).translated(0, top));
    // Pictures and texts take no focus whatever their style; another control without kTabStop can
    // still be focused by a click.
    if (c.kind == ControlKind::kIcon || c.kind == ControlKind::kStatic)
      w->setFocusPolicy(Qt::NoFocus);
    else
      w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    if (c.style & kTabStop) {
      // Each stop is linked to the one before it, so the template's order decides and not the
      // place on screen: the texture editor's list comes last though it stands leftmost.
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
      if (!firstStop) firstStop = w;
    }
  }

  const QSize client(Scale(t.width, base.width(), 4), Scale(t.height, base.height(), 8) + top);
  // All five templates here have kModalFrame, so each gets a fixed size, which suits controls that
  // no layout would move.
  if (t.style & kModalFrame)
    dialog.setFixedSize(client);
  else
    dialog.resize(client);
  // The dialog opens with the focus on its first tab stop.
  if (firstStop) firstStop->setFocus(Qt::OtherFocusReason);
}

// The search covers all descendants of the dialog, not just its direct children.
QWidget* Control(const QWidget& dialog, int id) {
  return dialog.findChild<QWidget*>(QStringLiteral("control%1").arg(id));
}

// Every top-level item becomes a popup, even one without items, and its own command is not read.
void BuildMenuBar(QMenuBar& bar, const MenuTemplate& menu) {
  for (const MenuItem& item : menu.items) {
    QMenu* popup = bar.addMenu(QString::fromStdString(item.text));
    BuildPopup(*popup, item);
  }
}

// Only the entries under `item` are added, after what the popup already holds; the item's own text
// and command are not used.
void BuildPopup(QMenu& popup, const MenuItem& item) { AddItems(popup, item.items); }

}  // namespace quarvel::res
