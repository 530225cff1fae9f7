// The resources as the program shows them: every dialog built from its
// template, the menus, the string and the icon.
#include "resources.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeView>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace quarvel::test {
namespace {

using res::ControlKind;

// One control a template must hold. A null `text` means the wording is not compared; an empty
// string is compared and must match.
struct Expected {
  int id;
  ControlKind kind;
  const char* text;
  // In dialog units, not pixels: a horizontal unit is a quarter of the font's base width, a
  // vertical one an eighth of its height.
  int x, y, width, height;
};

// The controls of the two dialogs the user works in, in tab order, as the
// program's face has them.
const std::vector<Expected> kMainControls = {
    {1000, ControlKind::kPushButton, "&Exit", 446, 365, 50, 14},
    {1001, ControlKind::kPushButton, "Load MDX", 389, 365, 50, 14},
    {1002, ControlKind::kPushButton, "Save MDX", 335, 365, 50, 14},
    {1011, ControlKind::kTreeView, "Tree1", 7, 6, 489, 355},
    {1012, ControlKind::kEdit, "", 7, 365, 204, 14},
    {1013, ControlKind::kDefaultPushButton, "Update", 217, 365, 50, 14},
    {1020, ControlKind::kPushButton, "View Model", 277, 365, 50, 14},
};
// The order here is the template's order, not the layout: OK comes first although it sits below
// the path box. The two labels share kNoId, so their position tells them apart.
const std::vector<Expected> kTextureControls = {
    {1031, ControlKind::kDefaultPushButton, "OK", 227, 69, 50, 14},
    {1027, ControlKind::kEdit, "", 173, 20, 104, 14},
    {res::kNoId, ControlKind::kStatic, "Path Name:", 173, 7, 38, 8},
    {res::kNoId, ControlKind::kStatic, "ReplaceableID:", 174, 39, 50, 8},
    {1029, ControlKind::kEdit, "", 175, 50, 20, 14},
    {1030, ControlKind::kListBox, "", 7, 7, 156, 76},
};
// Ids repeat from dialog to dialog (1 is OK here and in the About box), so an id means something
// only together with its dialog.
const std::vector<Expected> kViewerControls = {
    {1, ControlKind::kDefaultPushButton, "OK", 270, 7, 50, 14},
    {2, ControlKind::kPushButton, "Cancel", 270, 25, 50, 14},
    {1014, ControlKind::kPushButton, "&View Pixels", 270, 202, 50, 14},
    {1016, ControlKind::kPushButton, "&Rotate", 7, 202, 50, 14},
    {1017, ControlKind::kPushButton, "Zoom &In", 69, 202, 50, 14},
    {1018, ControlKind::kPushButton, "Zoom &Out", 129, 202, 50, 14},
    {1019, ControlKind::kPushButton, "Texture", 201, 202, 50, 14},
};
const std::vector<Expected> kAboutControls = {
    {res::kNoId, ControlKind::kIcon, "", 11, 17, 20, 20},
    {res::kNoId, ControlKind::kStatic, "Quarvel Version 1.0", 40, 10, 119, 8},
    {res::kNoId, ControlKind::kStatic, nullptr, 40, 25, 119, 8},  // wording of our own
    {1, ControlKind::kDefaultPushButton, "OK", 178, 7, 50, 14},
};

// `menu` is 0 for a dialog without a menu bar. gtest copies the case, and the copy still points at
// the same control list, so the list has to live as long as the tests; the ones used are at
// namespace scope.
struct DialogCase {
  int id;
  const char* caption;
  int width, height, pointSize, menu;
  const std::vector<Expected>* controls;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DialogCase.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* out) { *out << "dialog " << c.id; }

class Templates : public testing::TestWithParam<DialogCase> {};

// Checks the template data alone, with no widget built, so a failure here points at the data and
// one in the building test below at BuildDialog or at the pixel arithmetic.
TEST_P(Templates, HoldTheDialogsControlsInTabOrder) {
  const DialogCase& c = GetParam();
  const res::DialogTemplate& t = res::Dialog(c.id);
  EXPECT_EQ(t.id, c.id);
  EXPECT_EQ(t.caption, c.caption);
  EXPECT_EQ(t.width, c.width);
  EXPECT_EQ(t.height, c.height);
  EXPECT_EQ(t.font, "MS Sans Serif");
  EXPECT_EQ(t.pointSize, c.pointSize);
  EXPECT_EQ(t.menu, c.menu);
  // Fatal, because the loop indexes both lists with the template's count, and a shorter expected
  // list would be read past its end.
  ASSERT_EQ(t.controls.size(), c.controls->size());
  for (std::size_t i = 0; i < t.controls.size(); ++i) {
    const res::ControlTemplate& got = t.controls[i];
    const Expected& want = (*c.controls)[i];
    SCOPED_TRACE("control " + std::to_string(i));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.kind, want.kind);
    if (want.text) {
      EXPECT_EQ(got.text, want.text);
    }
    EXPECT_EQ(QRect(got.x, got.y, got.width, got.height),
              QRect(want.x, want.y, want.width, want.height));
  }
}

// The pixel size of dialog units: the font's average character width and
// its height.
QSize BaseUnitsOf(const QFont& font) {
  const QFontMetrics m(font);
  // The total width of 52 letters. Dividing it by 26 gives twice the average, so the halving below
  // can round to nearest: 338 pixels give 13, then (13 + 1) / 2 = 7 for a true average of 6.5.
  const int letters =
      m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, m.height()};
}

// Scales units to pixels, rounding halves up for the non-negative values used here: 7 units at
// base 6 over divisor 4 is 10.5, and (42 + 2) / 4 gives 11. Callers pass 4 for horizontal and 8
// for vertical measures.
int Round(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

// The name is compared with the widget's own meta-object, so a subclass with its own Q_OBJECT
// would not pass for its base class.
const char* ClassFor(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton:
      return "QPushButton";
    case ControlKind::kEdit:
      return "QLineEdit";
    case ControlKind::kStatic:
    case ControlKind::kIcon:
      return "QLabel";
    case ControlKind::kTreeView:
      return "QTreeView";
    case ControlKind::kListBox:
      return "QListWidget";
  }
  // Reached only by a value outside the cases above; the empty name then matches no widget class.
  return "";
}

// Works out the expected pixels from the built dialog's font instead of fixed numbers, so the test
// holds whichever font the machine puts in place of the named one.
TEST_P(Templates, BuildIntoADialogMeasuredInDialogUnits) {
  const DialogCase& c = GetParam();
  const res::DialogTemplate& t = res::Dialog(c.id);
  QDialog dialog;
  res::BuildDialog(dialog, t);
  EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.caption));
  EXPECT_EQ(dialog.font().pointSize(), c.pointSize);

  // Measured after BuildDialog, since the units depend on the font it sets.
  const QSize base = BaseUnitsOf(dialog.font());
  ASSERT_GT(base.width(), 0);
  int top = 0;
  if (c.menu) {
    auto* bar = dialog.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // QRect::bottom() is the last row inside the bar, so the client area starts one below: a bar
    // 22 high at y 0 has its bottom at 21 and `top` becomes 22. Without a menu `top` stays 0.
    top = bar->geometry().bottom() + 1;
    EXPECT_GT(top, 0);
  }
  // The client area below the menu is the template's size; the modal frame
  // cannot be resized.
  EXPECT_EQ(dialog.size(),
            QSize(Round(t.width, base.width(), 4), Round(t.height, base.height(), 8) + top));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

  std::vector<QWidget*> stops;
  for (const res::ControlTemplate& ct : t.controls) {
    SCOPED_TRACE(ct.text + " " + std::to_string(ct.id));
    QWidget* w = nullptr;
    // The name alone is not enough: controls with kNoId share one object name. The expected
    // position, moved down by the menu's height, picks the right one among them.
    for (QWidget* candidate : dialog.findChildren<QWidget*>(QStringLiteral("control%1").arg(ct.id)))
      if (candidate->geometry().topLeft() ==
          QPoint(Round(ct.x, base.width(), 4), Round(ct.y, base.height(), 8) + top))
        w = candidate;
    // Fatal, because the checks below dereference the widget.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->property("controlId").toInt(), ct.id);
    EXPECT_STREQ(w->metaObject()->className(), ClassFor(ct.kind));
    EXPECT_EQ(w->size(),
              QSize(Round(ct.width, base.width(), 4), Round(ct.height, base.height(), 8)));
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      // Compared with the ampersand still in it, as the mnemonic marker is part of the button's
      // text.
      EXPECT_EQ(b->text().toStdString(), ct.text);
      EXPECT_EQ(b->isDefault(), ct.kind == ControlKind::kDefaultPushButton);
    }
    // Icons are QLabels too, so the kind is tested to keep them out of the text check.
    if (auto* l = qobject_cast<QLabel*>(w); l && ct.kind == ControlKind::kStatic) {
      EXPECT_EQ(l->text().toStdString(), ct.text);
    }
    if (ct.kind == ControlKind::kIcon) {
      EXPECT_FALSE(qobject_cast<QLabel*>(w)->pixmap().isNull());
    }
    if (ct.style & res::kTabStop) stops.push_back(w);
    // Checked both ways: a control without the tab stop style must not take strong focus either.
    EXPECT_EQ(w->focusPolicy() == Qt::StrongFocus, (ct.style & res::kTabStop) != 0);
  }

  // Tab walks the tab stops in template order, and the first one has the
  // focus when the dialog opens.
  ASSERT_TRUE(ShowActive(dialog));
  // front() on an empty list would be undefined.
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(dialog.focusWidget(), stops.front());
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    QWidget* next = stops[i]->nextInFocusChain();
    // The focus chain also runs through widgets that are no tab stops, such as labels, so those
    // are skipped. The chain is a ring that contains the stops themselves, so the search ends.
    while (std::find(stops.begin(), stops.end(), next) == stops.end())
      next = next->nextInFocusChain();
    EXPECT_EQ(next, stops[i + 1]) << "after tab stop " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, Templates,
    testing::Values(DialogCase{102, "Quarvel", 503, 386, 6, 129, &kMainControls},
                    DialogCase{132, "Texture Editor", 284, 90, 8, 0, &kTextureControls},
                    DialogCase{130, "Model Viewer", 327, 223, 8, 0, &kViewerControls},
                    DialogCase{100, "About Quarvel", 235, 55, 8, 0, &kAboutControls}),
    [](const testing::TestParamInfo<DialogCase>& info) {
      // gtest allows letters, digits and underscores in this suffix and needs it unique, which the
      // dialog id ensures: the first case ends in "Dialog102".
      return "Dialog" + std::to_string(info.param.id);
    });

// A plain TEST, so it runs under the suite "Templates", while the parameterised ones run under
// "Dialogs/Templates".
TEST(Templates, VertexEditHasThreeLabelledBoxesAndItsButton) {
  const res::DialogTemplate& t = res::Dialog(131);
  std::vector<std::pair<int, std::string>> got;
  for (const auto& c : t.controls) got.emplace_back(c.id, c.text);
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{res::kNoId, "X:"},
                                                           {1023, ""},
                                                           {res::kNoId, "Y:"},
                                                           {1024, ""},
                                                           {res::kNoId, "Z:"},
                                                           {1025, ""},
                                                           {1026, "&Update"}}));
  QDialog dialog;
  res::BuildDialog(dialog, t);
  // qobject_cast gives null for a null pointer as well as for another class, so a missing control
  // and one of the wrong kind both fail here.
  for (int id : {1023, 1024, 1025})
    EXPECT_NE(qobject_cast<QLineEdit*>(res::Control(dialog, id)), nullptr);
  EXPECT_NE(qobject_cast<QPushButton*>(res::Control(dialog, 1026)), nullptr);
  EXPECT_THROW(res::Dialog(101), std::out_of_range);
}

// Covers settings that the geometry test leaves out: how the tree, the edits and the list behave
// once built.
TEST(Templates, ControlStylesReachTheWidgets) {
  QDialog main;
  res::BuildDialog(main, res::Dialog(102));
  auto* tree = qobject_cast<QTreeView*>(res::Control(main, 1011));
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->rootIsDecorated());
  EXPECT_TRUE(tree->isHeaderHidden());
  EXPECT_NE(tree->editTriggers() & QAbstractItemView::EditKeyPressed, 0);
  EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);

  QDialog textures;
  res::BuildDialog(textures, res::Dialog(132));
  // The replaceable id box takes digits only.
  auto* id = qobject_cast<QLineEdit*>(res::Control(textures, 1029));
  ASSERT_NE(id, nullptr);
  // The keys arrive one at a time, so the letter is refused and the digits on both sides of it
  // stay.
  QTest::keyClicks(id, QStringLiteral("12a3"));
  EXPECT_EQ(id->text(), QStringLiteral("123"));
  auto* path = qobject_cast<QLineEdit*>(res::Control(textures, 1027));
  // The counterpart to the id box: letters pass here, so the digit rule belongs to that one
  // control.
  QTest::keyClicks(path, QStringLiteral("a1"));
  EXPECT_EQ(path->text(), QStringLiteral("a1"));
  // Entries stay in the order they were added.
  auto* list = qobject_cast<QListWidget*>(res::Control(textures, 1030));
  // "b" goes in before "a", so a list that sorted would show "a" at row 0.
  list->addItem(QStringLiteral("b"));
  list->addItem(QStringLiteral("a"));
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("b"));
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// A menu entry reduced to values, so a whole menu compares in one expectation. The defaulted
// comparison descends into `items`, which makes order and nesting count.
struct Item {
  std::string text;
  int command;
  std::vector<Item> items;
  bool operator==(const Item&) const = default;
};

// Recurses into submenus, keeping the order of the actions.
std::vector<Item> FromActions(const QList<QAction*>& actions) {
  std::vector<Item> items;
  for (QAction* a : actions) {
    // An action without a "commandId" property yields an invalid QVariant, whose toInt() is 0;
    // that is the 0 in the expected lists for submenus and the separator.
    Item item{a->text().toStdString(), a->property("commandId").toInt(), {}};
    if (a->menu()) item.items = FromActions(a->menu()->actions());
    items.push_back(std::move(item));
  }
  return items;
}

// Command numbers are unique within a menu, not across them: 32772 is Export in the bar and Rotate
// in the popup, so a handler has to know which menu a command came from.
TEST(Menus, MainMenuBarAndViewerPopupCarryTheirCommands) {
  QMenuBar bar;
  res::BuildMenuBar(bar, res::Menu(129));
  EXPECT_EQ(
      FromActions(bar.actions()),
      (std::vector<Item>{
          {"&File",
           0,
           {{"&Export", 32772, {}},
            {"Export &glTF...", 32779, {}},
            {"&Import", 32773, {}},
            {"E&xit", 32771, {}}}},
          {"Edit", 0, {{"Textures", 32775, {}}, {"&Check Model\tF7", 32778, {}}}},
          {"&Help", 0, {{"Help &Topics", 32777, {}}, {"&About", 32776, {}}}},
      }));

  QMenu popup;
  // The popup's entries hang under the first item of menu 103, so that item is passed and not the
  // menu.
  res::BuildPopup(popup, res::Menu(103).items.at(0));
  EXPECT_EQ(FromActions(popup.actions()),
            (std::vector<Item>{
                {"&Texture file...", 32775, {}},
                {"&Rotate", 32772, {}},
                {"&Size", 0, {{"&Increase\tCtrl +", 32773, {}}, {"&Decrease\tCtrl -", 32774, {}}}},
                {"", 0, {}},
                {"&About...", 32771, {}},
            }));
  // In the list above a separator looks the same as an action with no text and no command, so its
  // kind is checked separately.
  EXPECT_TRUE(popup.actions().at(3)->isSeparator());
  EXPECT_THROW(res::Menu(130), std::out_of_range);
}

TEST(Strings, AboutItemAndVersion) {
  EXPECT_EQ(res::String(101), QStringLiteral("&About Quarvel..."));
  // An unknown string gives an empty result, whereas unknown dialogs and menus throw.
  EXPECT_TRUE(res::String(102).isEmpty());
  EXPECT_STREQ(res::kVersion, "1.0.0.1");
}

TEST(Icon, HasBothSizesInSixteenColours) {
  const QIcon icon = res::Icon(128);
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  // Written without alpha, which is why the pixels are masked before they are looked up.
  const QList<QRgb> palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                               0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
  for (int side : {32, 16}) {
    SCOPED_TRACE(side);
    // ARGB32 is not premultiplied, so a pixel's colour can be compared as it stands.
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    // Fatal, because the loops read pixels up to `side` in both directions.
    ASSERT_EQ(image.size(), QSize(side, side));
    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const QRgb p = image.pixel(x, y);
        if (qAlpha(p) == 0) continue;
        EXPECT_EQ(qAlpha(p), 255) << "transparency is all or nothing";
        ++opaque;
        // Drops the alpha byte: 0xff800000 becomes 0x800000, as in the palette. The set reports a
        // wrong colour once, not for each pixel that has it.
        colours.insert(p & 0xffffff);
      }
    for (QRgb c : colours) EXPECT_TRUE(palette.contains(c)) << std::hex << c;
    // A picture, not a blank or a filled square.
    EXPECT_GE(colours.size(), 3);
    // At 32 pixels a side this asks for more than 256 opaque pixels and fewer than 1024; at 16,
    // more than 64 and fewer than 256.
    EXPECT_GT(opaque, side * side / 4);
    EXPECT_LT(opaque, side * side);
  }
  EXPECT_TRUE(res::Icon(129).isNull());
}

}  // namespace
}  // namespace quarvel::test
