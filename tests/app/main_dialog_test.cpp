// The main window, driven through its real buttons, menu items and keys,
// with the file dialogs and message boxes answered by the test.
#include "main_dialog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>

#include "about_dialog.h"
#include "app_test_support.h"
#include "base/file_handle.h"
#include "editor_app.h"
#include "help_dialog.h"
#include "resources.h"

namespace quarvel::test {
namespace {

// A file that cannot be opened reads as "<missing>", so a comparison with the expected text fails
// visibly and is not mistaken for an empty file.
std::string ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// The helpers act on the window's widgets as a user would, while the answers to file dialogs wait
// in `ui`. Afterwards tests compare three things: the tree as shown, `model`, and the boxes `ui`
// collected.
class MainWindow : public MainWindowTest {
 protected:
  // The path is queued before the click, because the click's own handler asks for it.
  void LoadPath(const QString& path) {
    ui.openAnswers.push_back(path);
    Click(MainDialog::kLoadButton);
  }

  // The item reached by following labels from the top level.
  QModelIndex Find(const std::vector<QString>& labels, int root = 0) {
    // `root` is the row of a top-level item. Each load adds one, so 0 is the first file loaded and
    // 1 the second.
    const QAbstractItemModel& m = dialog->TreeModel();
    QModelIndex at = m.index(root, 0);
    for (const QString& label : labels) {
      QModelIndex next;
      // The search stops at the first match, so among siblings with the same label the upper one
      // is taken.
      for (int r = 0; r < m.rowCount(at) && !next.isValid(); ++r)
        if (m.index(r, 0, at).data().toString() == label) next = m.index(r, 0, at);
      if (!next.isValid()) {
        // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The
        // test is marked failed and goes on with an invalid index.
        ADD_FAILURE() << "no item " << label.toStdString();
        return {};
      }
      at = next;
    }
    return at;
  }
  // The "Name" item is just a label and the name itself is its first child. Tests therefore use
  // `NameValue().parent()` when they want an item next to the name that holds no editable text.
  QModelIndex NameValue(int root = 0) {
    const QModelIndex name =
        Find({QStringLiteral("MODL - Model Header"), QStringLiteral("Name")}, root);
    return dialog->TreeModel().index(0, 0, name);
  }
  // Selects like a click on the item.
  void Select(const QModelIndex& index) {
    // A click on the item that is already selected would start a label edit.
    if (Tree().currentIndex() == index) return;
    // The click below goes to a point in the viewport, so the item has to be scrolled into view
    // first; a mouse event cannot reach a row that is outside it.
    Tree().scrollTo(index);
    // The view lays its items out and scrolls from its event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // An empty rectangle means the view has no place for the item yet. The top left corner
          // is enough to test, since the click lands close to it.
          const QRect item = Tree().visualRect(index);
          return !item.isEmpty() && Tree().viewport()->rect().contains(item.topLeft());
        },
        10000))
        << "the item never came into view";
    // The rectangle is read again after the wait, because scrolling moves it. The click goes half
    // way into a narrow label but at most 8 pixels in: a label 10 wide is hit at 5, one 200 wide
    // at 8.
    const QRect r = Tree().visualRect(index);
    // Near the label's start: a long label reaches past the view.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + std::min(r.width() / 2, 8), r.center().y()));
    // This shows that the click hit the item meant. A failed ASSERT leaves just this helper, so
    // the calling test still runs on with the failure recorded.
    ASSERT_EQ(Tree().currentIndex(), index);
  }
  // Back to the tree from the edit box, and Enter.
  void EnterInTree() {
    // QTest sends the key straight to the tree whatever has the focus. The focus is moved as well,
    // so that code which looks at the focused widget sees what it would for a real user.
    Tree().setFocus();
    QTest::keyClick(&Tree(), Qt::Key_Return);
  }
  // The text goes in at the cursor and does not replace what is there, so tests that want a fresh
  // text clear the box first.
  void Type(QWidget& w, const QString& text) {
    w.setFocus();
    QTest::keyClicks(&w, text);
  }
  // The text has the same form as `CliTree` and `Print(tree)` give, so the window, the command
  // line and a tree loaded by hand can be compared as strings.
  std::string Shown() { return PrintItemModel(dialog->TreeModel()); }
};

// The key is sent to whichever widget has the focus, so the test fails if the window opens with it
// elsewhere. The result 0 is QDialog::Rejected.
TEST_F(MainWindow, OpensWithTheFocusOnExitSoEnterEndsIt) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Quarvel"));
  EXPECT_EQ(QApplication::focusWidget(), &Button(MainDialog::kExitButton));
  QSignalSpy finished(dialog.get(), &QDialog::finished);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MainWindow, ExitButtonMenuItemEscapeAndCloseBoxEndTheWindow) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"button", [&] { Click(MainDialog::kExitButton); }},
      {"menu", [&] { Menu(MainDialog::kMenuExit); }},
      {"escape", [&] { QTest::keyClick(&Edit(), Qt::Key_Escape); }},
      {"close box", [&] { dialog->close(); }},
  };
  for (const auto& [way, act] : ways) {
    SCOPED_TRACE(way);
    // Every way ends the window, so each round opens it again. The spy is made after that, to
    // watch the dialog this round closes.
    Open();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    act();
    // Exactly one signal: a way out that closed the window twice would count 2.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST_F(MainWindow, UpdateBeforeAnyLoadShowsSixteenAlsoFromEnterInTheEditBox) {
  // With the focus in the edit box, Update is the default button and Exit is not. That is why
  // Enter there runs Update, while on the freshly opened window it ends the program.
  Edit().setFocus();
  EXPECT_TRUE(Button(MainDialog::kUpdateButton).isDefault());
  EXPECT_FALSE(Button(MainDialog::kExitButton).isDefault());
  Click(MainDialog::kUpdateButton);
  EXPECT_EQ(Edit().text(), QStringLiteral("16"));
  Edit().clear();
  Type(Edit(), QStringLiteral("typed"));
  QTest::keyClick(&Edit(), Qt::Key_Return);
  EXPECT_EQ(Edit().text(), QStringLiteral("16"));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MainWindow, UpdateShowsEachGeosetsBoxThenTheNewSize) {
  // Two geosets: one box each.
  MdxBuilder geosets;
  // The second geoset has one vertex and no indices, so the two differ and their boxes can be told
  // apart if they come in the wrong order.
  geosets.Sized(GeosetBody(kTriangle, {0, 1, 2})).Sized(GeosetBody({1, 1, 1}, {}));
  const Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("two")).Chunk("GEOS", geosets);
  Load(QStringLiteral("two.mdx"), file);
  // Only the boxes that Update raises are to be counted, so whatever the load left is dropped.
  ui.boxes.clear();

  // A second model, loaded from the same bytes and updated with a notifier that records, supplies
  // the expected texts and size. The window is thus held to what the model itself reports, with no
  // text spelled out here.
  Model expected;
  TreeStore tree;
  expected.Load(file.data(), file.size(), tree);
  RecordingNotifier boxes;
  const std::int32_t newSize = expected.UpdateSizes(boxes);
  ASSERT_EQ(boxes.boxes.size(), 2u);

  Click(MainDialog::kUpdateButton);
  ASSERT_EQ(ui.boxes.size(), boxes.boxes.size());
  for (std::size_t i = 0; i < ui.boxes.size(); ++i) {
    EXPECT_EQ(ui.boxes[i].text.toStdString(), boxes.boxes[i].text);
    EXPECT_EQ(ui.boxes[i].caption, QStringLiteral("Geos"));
    EXPECT_EQ(ui.boxes[i].owner, dialog.get());
  }
  EXPECT_EQ(Edit().text(), QString::number(newSize));
  // The root keeps the size it was loaded with.
  EXPECT_EQ(dialog->TreeModel().index(0, 0).data().toString(), QStringLiteral("MDX Model - 4"));
}

// `bytes` is a function, so a fixture is built when its test runs and not when the tests are
// registered.
struct TreeCase {
  const char* name;
  std::function<Bytes()> bytes;
};

// GoogleTest finds this by the type's namespace and prints the case's name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to the existing fixture, so the cases keep all the helpers
// of MainWindow.
class WindowTree : public MainWindow, public testing::WithParamInterface<TreeCase> {};

TEST_P(WindowTree, ShowsTheTreeTheCommandLinePrints) {
  const QString path = Load(QStringLiteral("fixture.mdx"), GetParam().bytes());
  // The path goes to another program, so it is turned into the encoding the system uses for file
  // names.
  const std::string cli = CliTree(QFile::encodeName(path).toStdString());
  // Without this, a command line run that printed nothing would match a window that shows nothing.
  ASSERT_FALSE(cli.empty());
  EXPECT_EQ(Shown(), cli);
}

// The last argument makes the case name part of the test name, so a name may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, WindowTree,
    testing::Values(TreeCase{"Geoset",
                             [] {
                               return GeosetModel("Hero", kTriangle, {0, 1, 2});
                             }},
                    TreeCase{"Textures",
                             [] {
                               // The second path ends in a control character, so the window and
                               // the command line must also agree on how an unprintable byte is
                               // shown.
                               return TextureModel({"Textures\\a.blp", "b\x01"});
                             }},
                    TreeCase{"HeaderOnly", [] { return MdxBuilder().Header(1).Build(); }},
                    TreeCase{"CutGeoset",
                             [] {
                               Bytes b = GeosetModel("cut", kTriangle, {0, 1, 2});
                               // With 30 bytes gone the file ends inside its data, and both sides
                               // must show the same part of the tree.
                               b.resize(b.size() - 30);
                               return b;
                             }}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindow, ShowsTheLargestSampleAsTheCommandLinePrintsIt) {
  const std::string sample = SamplePath("IcecrownWrathGate");
  if (sample.empty()) GTEST_SKIP() << "no sample models";
  LoadPath(QString::fromStdString(sample));
  EXPECT_TRUE(ui.boxes.empty());
  const std::string shown = Shown();
  // The line count makes sure that the comparison below is made on a really large tree, and not on
  // a short one that both sides cut off alike.
  EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 100000);
  EXPECT_EQ(shown, CliTree(sample));
}

TEST_F(MainWindow, TwoLoadsGiveTwoRootsTheEarlierFirst) {
  Load(QStringLiteral("a.mdx"), GeosetModel("first", kTriangle, {0, 1, 2}));
  // The print after the first load must be the exact start of the print after the second. This
  // proves at once that the new root comes last and that the older branch has not changed.
  const std::string once = Shown();
  Load(QStringLiteral("b.mdx"), MdxBuilder().Header(5).Chunk("MODL", ModlBody("second")));
  const QAbstractItemModel& m = dialog->TreeModel();
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(m.index(0, 0).data().toString(), QStringLiteral("MDX Model - 4"));
  EXPECT_EQ(m.index(1, 0).data().toString(), QStringLiteral("MDX Model - 5"));
  EXPECT_EQ(Shown().substr(0, once.size()), once);
  EXPECT_EQ(NameValue(1).data().toString(), QStringLiteral("second"));
}

// The first branch stays in the tree, but nothing in it edits the second
// model: its name shows nothing to edit, Enter on it renames nothing, and
// the save is the second file's bytes, with none of the first's chunks.
TEST_F(MainWindow, AnEarlierBranchIsInertAndTheSaveIsTheSecondFileAlone) {
  Load(QStringLiteral("a.mdx"), GeosetModel("first", kTriangle, {0, 1, 2}));
  const Bytes second = MdxBuilder().Header(5).Chunk("MODL", ModlBody("second"));
  Load(QStringLiteral("b.mdx"), second);
  ASSERT_TRUE(ui.boxes.empty());
  Tree().expandAll();
  const std::string shown = Shown();
  const QModelIndex oldName = NameValue(0);
  ASSERT_EQ(oldName.data().toString(), QStringLiteral("first"));
  Select(oldName);
  EXPECT_EQ(Edit().text(), QString());
  // The box gets a text of its own, so that a rename, if Enter did one, would show up in the model
  // or in the tree.
  Edit().setText(QStringLiteral("renamed"));
  EnterInTree();
  EXPECT_EQ(std::string(model.modl.name.data()), "second");
  EXPECT_EQ(Shown(), shown);
  EXPECT_FALSE(dialog->HasUnsavedChanges());
  // The current branch's name still is the model's.
  Select(NameValue(1));
  EXPECT_EQ(Edit().text(), QStringLiteral("second"));

  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("saved.mdx")));
  Click(MainDialog::kSaveButton);
  ASSERT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("saved.mdx"))), second);
}

TEST_F(MainWindow, LoadOpensTheChosenFileFromItsFolder) {
  QDir(dir.path()).mkdir(QStringLiteral("models"));
  const QString path =
      WriteTemp(dir, QStringLiteral("models/x.mdx"), GeosetModel("x", kTriangle, {0, 1, 2}));
  LoadPath(path);
  // Both sides are made canonical because the temporary folder may be reached through a symbolic
  // link, which would make equal folders differ as text.
  EXPECT_EQ(QDir::current().canonicalPath(),
            QDir(dir.filePath(QStringLiteral("models"))).canonicalPath());
  EXPECT_EQ(dialog->TreeModel().rowCount(), 1);
}

TEST_F(MainWindow, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  const QString missing = dir.filePath(QStringLiteral("missing.mdx"));
  // The button and the menu item each open a file, and both must report the same failure in the
  // same way. The casts give the list one element type.
  for (int command : {int(MainDialog::kLoadButton), int(MainDialog::kMenuImport)}) {
    SCOPED_TRACE(command);
    ui.boxes.clear();
    ui.openAnswers.push_back(missing);
    if (command == MainDialog::kLoadButton)
      Click(command);
    else
      Menu(command);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.contains(missing)) << ui.boxes[0].text.toStdString();
    // strerror returns bytes in the locale's encoding, so they are converted from that and not
    // taken as UTF-8.
    EXPECT_TRUE(ui.boxes[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Quarvel"));
  }
  // A folder that is not there is named too, and nothing is opened.
  ui.boxes.clear();
  const QString nowhere = dir.filePath(QStringLiteral("gone"));
  ui.saveAnswers.push_back(nowhere + QStringLiteral("/x.mdx"));
  Click(MainDialog::kSaveButton);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.contains(nowhere)) << ui.boxes[0].text.toStdString();
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(dir.path()).canonicalPath());
  // The current folder is still the temporary one. A save that failed to enter the chosen folder
  // but went on with the bare file name would leave x.mdx here.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.mdx"))));
  EXPECT_EQ(dialog->TreeModel().rowCount(), 0);
}

TEST_F(MainWindow, APartlyLoadedFileIsSaidOnceAfterTheLoad) {
  Bytes cut = GeosetModel("cut", kTriangle, {0, 1, 2});
  cut.resize(cut.size() - 30);
  // The same cut bytes loaded without a window give the expected message and tree. The window must
  // show both: the reason in one box, and the items that were read before the end.
  Model alone;
  TreeStore tree;
  alone.Load(cut.data(), cut.size(), tree);
  ASSERT_FALSE(alone.LoadMessage().empty());

  Load(QStringLiteral("cut.mdx"), cut);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.contains(QString::fromStdString(alone.LoadMessage())));
  EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("cut.mdx")));
  EXPECT_EQ(Shown(), Print(tree));

  ui.boxes.clear();
  // A whole file loaded next must raise no box, so the message of the earlier load may not linger
  // in the model.
  Load(QStringLiteral("whole.mdx"), GeosetModel("whole", kTriangle, {0, 1, 2}));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MainWindow, SelectionShowsOnlyBoundText) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  Tree().expandAll();
  const QModelIndex name = NameValue();
  Select(name);
  EXPECT_EQ(Edit().text(), QStringLiteral("Hero"));
  // These are the root, the "Name" label, the chunk's item and the value under "Size". The last
  // one shows that being a value is not enough to be editable.
  for (const QModelIndex& other :
       {dialog->TreeModel().index(0, 0), name.parent(),
        Find({QStringLiteral("MODL - Model Header")}),
        dialog->TreeModel().index(
            0, 0, Find({QStringLiteral("MODL - Model Header"), QStringLiteral("Size")}))}) {
    // The name is selected again each round to fill the box with "Hero"; otherwise the box would
    // already be empty and the check would prove nothing.
    Select(name);
    Select(other);
    EXPECT_EQ(Edit().text(), QString()) << other.data().toString().toStdString();
  }
  // Typing changes nothing in the model; the next selection replaces it.
  Select(name);
  Type(Edit(), QStringLiteral(" typed"));
  EXPECT_EQ(std::string(model.modl.name.data()), "Hero");
  // `Select` does nothing on the item that is already current, so another one has to be selected
  // before the name can be selected afresh.
  Select(dialog->TreeModel().index(0, 0));
  Select(name);
  EXPECT_EQ(Edit().text(), QStringLiteral("Hero"));
}

TEST_F(MainWindow, CancelledFileDialogsDoNothingButLoadAndSaveRefreshTheBox) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  Tree().expandAll();
  Select(NameValue());
  const std::string tree = Shown();
  const QStringList before = QDir(dir.path()).entryList(QDir::Files);
  // `refreshes` tells whether the command puts the selected item's text back in the edit box even
  // when its file dialog was cancelled.
  struct Case {
    int command;
    bool refreshes;
  };
  for (const Case& c :
       {Case{MainDialog::kLoadButton, true}, Case{MainDialog::kSaveButton, true},
        Case{MainDialog::kMenuExport, false}, Case{MainDialog::kMenuImport, false}}) {
    SCOPED_TRACE(c.command);
    Edit().setText(QStringLiteral("typed"));
    // In this list the menu commands are numbered from 32000 up and the buttons lie below, so the
    // number decides how the command is given.
    if (c.command >= 32000)
      Menu(c.command);
    else
      Click(c.command);
    // "Hero" is the text of the item still selected. Load and Save write it over "typed"; Export
    // and Import leave the box alone.
    EXPECT_EQ(Edit().text(), c.refreshes ? QStringLiteral("Hero") : QStringLiteral("typed"));
  }
  EXPECT_EQ(Shown(), tree);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MainWindow, EnterInTheTreeRenamesTheModelAndSaveWritesTheName) {
  const Bytes original = GeosetModel("Hero", kTriangle, {0, 1, 2});
  Load(QStringLiteral("hero.mdx"), original);
  Tree().expandAll();
  // The index is taken before the rename and read after it, so the item must change its text in
  // place.
  const QModelIndex name = NameValue();
  Select(name);
  Edit().clear();
  Type(Edit(), QStringLiteral("Renamed Hero"));
  EnterInTree();
  EXPECT_EQ(name.data().toString(), QStringLiteral("Renamed Hero"));
  EXPECT_EQ(std::string(model.modl.name.data()), "Renamed Hero");
  EXPECT_EQ(Edit().text(), QStringLiteral("Renamed Hero"));  // not Update's size

  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("renamed.mdx")));
  Click(MainDialog::kSaveButton);
  ASSERT_TRUE(ui.boxes.empty());
  const Bytes saved = ReadBytes(dir.filePath(QStringLiteral("renamed.mdx")));
  Model reloaded;
  TreeStore tree;
  reloaded.Load(saved.data(), saved.size(), tree);
  EXPECT_EQ(std::string(reloaded.modl.name.data()), "Renamed Hero");
  // Only the name changed: the rest of the file is as it was.
  ASSERT_EQ(saved.size(), original.size());
  Bytes expected = original;
  // The name field starts at byte 16 + 8 = 24 and is 336 bytes long. It is zeroed first and then
  // gets the 12 characters of the new name, so the saved field must hold 324 zero bytes after
  // them.
  std::memset(expected.data() + 16 + 8, 0, 336);
  std::memcpy(expected.data() + 16 + 8, "Renamed Hero", 12);
  EXPECT_EQ(saved, expected);
}

TEST_F(MainWindow, ANameLongerThanTheFieldIsCutAndShorterOnesZeroTheRest) {
  Load(QStringLiteral("hero.mdx"), GeosetModel(std::string(300, 'h'), kTriangle, {0, 1, 2}));
  Tree().expandAll();
  const QModelIndex name = NameValue();
  Select(name);
  Edit().setText(QString(400, QLatin1Char('n')));
  EnterInTree();
  EXPECT_EQ(name.data().toString(), QString(336, QLatin1Char('n')));
  // The 400 characters are cut to 336, and the byte after them is still zero, so the name can be
  // read as a C string even when the field is full. The explicit length 337 takes that byte into
  // the comparison.
  EXPECT_EQ(std::string(model.modl.name.data(), 337), std::string(336, 'n') + '\0');

  Edit().setText(QStringLiteral("ab"));
  EnterInTree();
  EXPECT_EQ(name.data().toString(), QStringLiteral("ab"));
  // Two characters and 335 zeros make the 337 bytes. One 'n' left from the longer name would break
  // the match, which a plain C string comparison would miss.
  EXPECT_EQ(std::string(model.modl.name.data(), 337), "ab" + std::string(335, '\0'));
}

TEST_F(MainWindow, EnterOnAnItemThatIsNotBoundTextChangesNothing) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  Tree().expandAll();
  const std::string tree = Shown();
  for (const QModelIndex& item : {dialog->TreeModel().index(0, 0), NameValue().parent(),
                                  Find({QStringLiteral("GEOS - Geoset")})}) {
    Select(item);
    Edit().setText(QStringLiteral("other"));
    EnterInTree();
    // The text stays as typed. A rename would have changed the tree, and an Enter passed on to the
    // default button would have put Update's size here.
    EXPECT_EQ(Edit().text(), QStringLiteral("other"));
  }
  EXPECT_EQ(Shown(), tree);
  EXPECT_EQ(std::string(model.modl.name.data()), "Hero");
}

TEST_F(MainWindow, AnInPlaceLabelEditIsRefused) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  Tree().expandAll();
  const std::string tree = Shown();
  for (const QModelIndex& item :
       {NameValue().parent(), NameValue(), dialog->TreeModel().index(0, 0)}) {
    SCOPED_TRACE(item.data().toString().toStdString());
    Select(item);
    Edit().setText(QStringLiteral("typed"));
    QTest::keyClick(&Tree(), Qt::Key_F2);  // starts the edit
    // QPointer becomes null when the view deletes the editor, and the second wait depends on that.
    // A plain pointer would dangle.
    QPointer<QLineEdit> editor;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          // The window's own edit box is a QLineEdit too, so it is excluded by address; any other
          // one with the focus is the editor in the tree.
          editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
          return editor && editor != &Edit();
        },
        10000))
        << "F2 opened no editor";
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("changed"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view deletes its editor from the event loop once the edit ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, 10000))
        << "the editor stayed open";
    // The Enter that ends the edit neither renames nor runs Update.
    EXPECT_EQ(Edit().text(), QStringLiteral("typed"));
  }
  EXPECT_EQ(Shown(), tree);
  EXPECT_EQ(std::string(model.modl.name.data()), "Hero");
}

TEST_F(MainWindow, SaveWritesTheLoadedModelBackByteForByte) {
  const Bytes original = GeosetModel("Hero", kTriangle, {0, 1, 2});
  Load(QStringLiteral("hero.mdx"), original);
  // Over an existing file as well as to a new one.
  WriteTemp(dir, QStringLiteral("old.mdx"), Bytes(10, 'x'));
  // Both saves come from the same loaded model, so the second also shows that saving did not alter
  // it.
  for (const char* target : {"new.mdx", "old.mdx"}) {
    ui.saveAnswers.push_back(dir.filePath(QString::fromLatin1(target)));
    Click(MainDialog::kSaveButton);
    EXPECT_EQ(ReadBytes(dir.filePath(QString::fromLatin1(target))), original) << target;
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// Writes fail past `bytes` while it lives, for root as for anyone.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default the signal ends the process. Ignored, it lets the write fail with EFBIG, the
    // error whose text the test looks for.
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Only the soft limit is lowered. A process may raise that again up to the hard limit without
    // privileges, which the destructor needs.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit goes first and the signal's handling second. The other way round, a large write in
    // between could end the process.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int);
};

TEST_F(MainWindow, AFailedSaveOrExportLeavesTheOldFileAndSaysWhy) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  const std::string old = "the old contents";
  WriteTemp(dir, QStringLiteral("old.out"), Bytes(old.begin(), old.end()));
  for (int command : {int(MainDialog::kSaveButton), int(MainDialog::kMenuExport)}) {
    SCOPED_TRACE(command);
    ui.boxes.clear();
    ui.saveAnswers.push_back(dir.filePath(QStringLiteral("old.out")));
    {
      // Twenty bytes are too few for either output; the first exported line alone takes 29. The
      // limit holds for the whole process, so the block ends it before the results are read and
      // reported.
      FileSizeLimit limit(20);
      if (command == MainDialog::kSaveButton)
        Click(command);
      else
        Menu(command);
    }
    EXPECT_EQ(ReadText(dir.filePath(QStringLiteral("old.out"))), old);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << ui.boxes[0].text.toStdString();
    // The two files are hero.mdx, which was loaded, and old.out.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file is left";
  }
}

TEST_F(MainWindow, ExportWritesTheVerticesAndImportReadsThemBack) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  const std::string tree = Shown();
  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("hero.obj")));
  Menu(MainDialog::kMenuExport);
  EXPECT_EQ(ReadText(dir.filePath(QStringLiteral("hero.obj"))),
            "v 1.000000 2.000000 3.000000\n"
            "v -4.500000 0.250000 6.000000\n"
            "v 7.000000 8.000000 9.000000\n");

  const std::string moved = "v 10 20 30\nv 40 50 60\nv 70 80 90.5\n";
  WriteTemp(dir, QStringLiteral("moved.obj"), Bytes(moved.begin(), moved.end()));
  ui.openAnswers.push_back(dir.filePath(QStringLiteral("moved.obj")));
  Edit().setText(QStringLiteral("typed"));
  Menu(MainDialog::kMenuImport);
  EXPECT_EQ(Edit().text(), QStringLiteral("typed"));
  // The tree keeps the loaded values; the model has the new ones.
  EXPECT_EQ(Shown(), tree);
  ASSERT_EQ(model.geos.geosets.size(), 1u);
  // The model keeps each axis in a list of its own, so `z` holds the third number of every line.
  EXPECT_EQ(model.geos.geosets[0].vrtx.z, (std::vector<float>{30, 60, 90.5f}));

  // A second export gives the imported positions although the tree still shows the loaded ones, so
  // export reads the model and not the tree.
  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("again.obj")));
  Menu(MainDialog::kMenuExport);
  EXPECT_EQ(ReadText(dir.filePath(QStringLiteral("again.obj"))),
            "v 10.000000 20.000000 30.000000\n"
            "v 40.000000 50.000000 60.000000\n"
            "v 70.000000 80.000000 90.500000\n");
  EXPECT_TRUE(ui.boxes.empty());
}

// One message with both counts when the lines do not fit the vertices;
// none when they do.
TEST_F(MainWindow, ImportOfOtherThanOneLinePerVertexSaysSoInOneMessage) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  // An empty `message` stands for a fit that needs no box. The other two cases cover too few and
  // too many lines, and also the singular and plural of "line".
  const struct {
    std::string text;
    QString message;
  } cases[] = {
      {"v 1 1 1\nv 2 2 2\nv 3 3 3\n", {}},
      {"v 9 9 9\n", QStringLiteral("the file has 1 vertex line for the model's 3 vertices; 2 "
                                   "vertices keep their position")},
      {"v 1 1 1\nv 2 2 2\nv 3 3 3\nv 4 4 4\nv 5 5 5\n",
       QStringLiteral("the file has 5 vertex lines for the model's 3 vertices; 2 lines after the "
                      "last vertex were not read")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ui.boxes.clear();
    WriteTemp(dir, QStringLiteral("in.obj"), Bytes(c.text.begin(), c.text.end()));
    ui.openAnswers.push_back(dir.filePath(QStringLiteral("in.obj")));
    Menu(MainDialog::kMenuImport);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(ui.boxes.empty());
      continue;
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("in.obj: ") + c.message);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Quarvel"));
  }
  EXPECT_EQ(model.geos.geosets[0].vrtx.x, (std::vector<float>{1, 2, 3}));
}

TEST_F(MainWindow, TexturesShowsEachPathBeforeTheListAndOkListsThem) {
  // The path's last character, at index 255, is checked in the model at the end, so the full 256
  // characters must survive with no room taken for a terminator.
  const std::string longest(256, 'p');
  const std::vector<std::string> paths = {"Textures\\Hero.blp", "b.blp", longest};
  Load(QStringLiteral("tex.mdx"), TextureModel(paths));
  ASSERT_TRUE(ui.boxes.empty());
  const std::vector<QString> expected = {QStringLiteral("Textures\\Hero.blp"),
                                         QStringLiteral("b.blp"), QString::fromStdString(longest)};

  // `drive` runs while the dialog is open, so it mostly takes notes in these variables, and the
  // checks follow once the menu command has returned.
  std::vector<QString> boxesBeforeOpening, listAtOpening, listAfterOk, listAfterSecondOk;
  QString pathBox, idBox;
  bool stillOpen = false, closedByEscape = false;
  std::size_t boxesAfterOk = 0;
  QWidget* okOwner = nullptr;
  QDialog* textureDialog = nullptr;
  auto items = [](QListWidget& list) {
    std::vector<QString> texts;
    for (int i = 0; i < list.count(); ++i) texts.push_back(list.item(i)->text());
    return texts;
  };
  ui.drive = [&](QDialog& d) {
    textureDialog = &d;
    boxesBeforeOpening = ui.BoxTexts();
    // The casts are unchecked, so each number must belong to a control of that kind: 1030 is the
    // list, 1027 and 1029 are the edit boxes for path and id, and 1031 is OK.
    auto& list = *static_cast<QListWidget*>(res::Control(d, 1030));
    listAtOpening = items(list);
    Type(*res::Control(d, 1027), QStringLiteral("typed path"));
    Type(*res::Control(d, 1029), QStringLiteral("42"));
    QTest::mouseClick(res::Control(d, 1031), Qt::LeftButton);
    listAfterOk = items(list);
    boxesAfterOk = ui.boxes.size();
    okOwner = ui.boxes.back().owner;
    pathBox = static_cast<QLineEdit*>(res::Control(d, 1027))->text();
    idBox = static_cast<QLineEdit*>(res::Control(d, 1029))->text();
    QTest::keyClick(res::Control(d, 1031), Qt::Key_Return);  // OK by the keyboard
    listAfterSecondOk = items(list);
    stillOpen = d.isVisible();
    QTest::keyClick(&list, Qt::Key_Escape);
    closedByEscape = !d.isVisible();
  };
  Menu(MainDialog::kMenuTextures);

  EXPECT_EQ(ui.dialogsRun, std::vector<QString>{QStringLiteral("Texture Editor")});
  EXPECT_EQ(boxesBeforeOpening, expected);
  EXPECT_EQ(ui.boxes.at(0).caption, QStringLiteral("Quarvel"));
  EXPECT_EQ(listAtOpening, std::vector<QString>{QStringLiteral("Testing")});
  EXPECT_EQ(listAfterOk, expected);
  // Three boxes come before the dialog opens and three more at the first OK, which makes 6. The
  // second OK brings them to 9.
  EXPECT_EQ(boxesAfterOk, 6u);
  // The pointer is compared as an address and not followed, since the dialog may be gone by now.
  EXPECT_EQ(okOwner, textureDialog);
  EXPECT_EQ(ui.boxes.at(0).owner, dialog.get());
  EXPECT_EQ(pathBox, QString());
  EXPECT_EQ(idBox, QString());
  // The second OK fills the list anew; if it appended, there would be six entries.
  EXPECT_EQ(listAfterSecondOk, expected);
  EXPECT_EQ(ui.boxes.size(), 9u);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(closedByEscape);
  EXPECT_EQ(model.texs.textures.at(2).path[255], 'p');
}

TEST_F(MainWindow, TexturesWithoutATextureChunkListNothing) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  std::vector<QString> atOpening, afterOk;
  ui.drive = [&](QDialog& d) {
    auto& list = *static_cast<QListWidget*>(res::Control(d, 1030));
    for (int i = 0; i < list.count(); ++i) atOpening.push_back(list.item(i)->text());
    QTest::mouseClick(res::Control(d, 1031), Qt::LeftButton);
    for (int i = 0; i < list.count(); ++i) afterOk.push_back(list.item(i)->text());
  };
  Menu(MainDialog::kMenuTextures);
  EXPECT_EQ(atOpening, std::vector<QString>{QStringLiteral("Testing")});
  // OK clears the list even when there is nothing to put in it, so the "Testing" entry goes too.
  EXPECT_TRUE(afterOk.empty());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MainWindow, TexturesListsEveryTextureBeyondTheTwentieth) {
  std::vector<std::string> paths;
  for (int i = 0; i < 25; ++i) paths.push_back("t" + std::to_string(i) + ".blp");
  Load(QStringLiteral("many.mdx"), TextureModel(paths));
  int listed = 0;
  QString last;
  ui.drive = [&](QDialog& d) {
    auto& list = *static_cast<QListWidget*>(res::Control(d, 1030));
    QTest::mouseClick(res::Control(d, 1031), Qt::LeftButton);
    listed = list.count();
    last = list.item(list.count() - 1)->text();
  };
  Menu(MainDialog::kMenuTextures);
  EXPECT_EQ(listed, 25);
  EXPECT_EQ(last, QStringLiteral("t24.blp"));
  // 25 boxes as the dialog opens and 25 more at OK.
  EXPECT_EQ(ui.boxes.size(), 50u);
}

// The page shows in a window of the program's own, which needs no web
// browser: the installed page first, then the one of the folder a file
// dialog chose, in the same window.
TEST_F(MainWindow, HelpShowsThePageOfTheCurrentFolderElseTheInstalledOneInItsOwnWindow) {
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("help.htm"));
  ASSERT_TRUE(QFile::exists(installed)) << "the build puts help.htm beside the tests";
  // Gives the help window only if there is exactly one and it is visible, so every call also
  // checks that the command did not open a second.
  auto help = [&]() -> HelpDialog* {
    Menu(MainDialog::kMenuHelpTopics);
    const auto windows = dialog->findChildren<HelpDialog*>();
    if (windows.size() != 1 || !windows[0]->isVisible()) return nullptr;
    return windows[0];
  };
  HelpDialog* window = help();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Browser().source(), QUrl::fromLocalFile(installed));
  EXPECT_TRUE(window->Browser().toPlainText().contains(QStringLiteral("The main window")));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quarvel help"));

  // After a file dialog chose a file in a folder with its own page.
  QDir(dir.path()).mkdir(QStringLiteral("docs"));
  const std::string own = "<title>Docs</title><p>The page of this folder</p>";
  WriteTemp(dir, QStringLiteral("docs/help.htm"), Bytes(own.begin(), own.end()));
  // Loading makes the file's folder the current one, and that is where the help command looks
  // first.
  Load(QStringLiteral("docs/m.mdx"), GeosetModel("m", kTriangle, {0, 1, 2}));
  ASSERT_EQ(help(), window);
  EXPECT_EQ(QFileInfo(window->Browser().source().toLocalFile()).canonicalFilePath(),
            QFileInfo(dir.filePath(QStringLiteral("docs/help.htm"))).canonicalFilePath());
  EXPECT_EQ(window->Browser().toPlainText(), QStringLiteral("The page of this folder"));
  EXPECT_TRUE(ui.boxes.empty());
  // The help window is not run through `ui` like the modal dialogs, so it leaves no entry here.
  EXPECT_TRUE(ui.dialogsRun.empty());
}

TEST_F(MainWindow, AHelpPageThatIsNotThereIsSaidInTheHelpWindow) {
  HelpDialog window;
  const QString missing = dir.filePath(QStringLiteral("nowhere/help.htm"));
  window.ShowPage(missing);
  EXPECT_EQ(window.Browser().toPlainText(),
            QStringLiteral("The help page \"%1\" is not there.").arg(missing));
}

TEST_F(MainWindow, AboutMenuItemOpensTheAboutBoxWhichOkCloses) {
  bool closedByOk = false;
  QString firstLine;
  ui.drive = [&](QDialog& d) {
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->text().startsWith(QStringLiteral("Quarvel"))) firstLine = l->text();
    QTest::mouseClick(res::Control(d, 1), Qt::LeftButton);
    // The result is checked too, because Escape would also hide the box but with
    // QDialog::Rejected.
    closedByOk = !d.isVisible() && d.result() == QDialog::Accepted;
  };
  Menu(MainDialog::kMenuAbout);
  EXPECT_EQ(ui.dialogsRun, std::vector<QString>{QStringLiteral("About Quarvel")});
  EXPECT_EQ(firstLine, QStringLiteral("Quarvel Version 1.0"));
  EXPECT_TRUE(closedByOk);
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(MainWindow, ViewModelOpensTheViewer) {
#if QUARVEL_HAVE_VIEWER
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  Click(MainDialog::kViewButton);
  EXPECT_EQ(ui.dialogsRun, std::vector<QString>{QStringLiteral("Model Viewer")});
  EXPECT_TRUE(dialog->isVisible());
#else
  GTEST_SKIP() << "built without the viewer";
#endif
}

TEST(EditorApp, StartsTheMainWindowWithTheFileGivenLoaded) {
  QTemporaryDir dir;
  const QString path =
      WriteTemp(dir, QStringLiteral("start.mdx"), GeosetModel("Start", kTriangle, {0, 1, 2}));
  Model model;
  FakeUi ui;
  std::string shown;
  QString caption;
  // The dialog that Start runs is the main window, which is what makes the cast valid. Its tree is
  // printed here, while the window still exists.
  ui.drive = [&](QDialog& d) {
    caption = d.windowTitle();
    shown = PrintItemModel(static_cast<MainDialog&>(d).TreeModel());
  };
  EditorApp app(model);
  EXPECT_EQ(app.Start({QStringLiteral("quarvel"), path}, ui), 0);
  EXPECT_EQ(caption, QStringLiteral("Quarvel"));
  EXPECT_EQ(shown, CliTree(QFile::encodeName(path).toStdString()));
  EXPECT_EQ(QDir::current().canonicalPath(), QDir(dir.path()).canonicalPath());
  EXPECT_TRUE(ui.boxes.empty());

  // A second file on the command line is refused with a nonzero result.
  EXPECT_NE(app.Start({QStringLiteral("quarvel"), path, path}, ui), 0);
}

TEST(EditorApp, PrintsItsVersion) {
  // popen hands the line to a shell, so the quotes keep a path with spaces in one piece.
  PipeHandle pipe(popen((std::string("'") + QUARVEL_EDITOR + "' --version").c_str(), "r"));
  ASSERT_NE(pipe, nullptr);
  char line[64] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, pipe.get());
  // The pipe is closed by hand to get the program's exit status. `release` gives it up first, so
  // that the handle does not close it a second time.
  EXPECT_EQ(pclose(pipe.release()), 0);
  EXPECT_EQ(std::string(line, n), "1.0.0.1\n");
}

}  // namespace
}  // namespace quarvel::test
