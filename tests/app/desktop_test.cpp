// The window as a desktop program: a model file dropped on it, the question
// before changes that were not saved are lost, the help page where the
// package installs it, the icon at the icon theme's sizes, the version.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <functional>
#include <memory>

#include "app_test_support.h"
#include "main_dialog.h"
#include "quarvel_version.h"
#include "resources.h"
#include "run_command.h"

namespace quarvel::test {
namespace {

// Generous: a load of a few bytes takes milliseconds.
constexpr int kWaitMs = 10000;

// Each coordinate here differs from the one at the same place in kSameObj, so importing this over
// the hero model counts as a change.
const std::string kMovedObj = "v 10 20 30\nv 40 50 60\nv 70 80 90.5\n";
// These have to be the vertices the hero model is built with: the test that imports them expects
// nothing to be left unsaved.
const std::string kSameObj =
    "v 1.000000 2.000000 3.000000\nv -4.500000 0.250000 6.000000\nv 7.000000 8.000000 "
    "9.000000\n";

// Copies the characters alone, with no closing zero, so a file written from it holds exactly the
// text.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Public: the tables of cases below drive the window through it.
class Desktop : public MainWindowTest {
 public:
  // Top-level rows of the tree: 0 before a load, 1 for the models GeosetModel builds here, 2 for
  // the small second.mdx below, so the count can tell some models apart.
  int Roots() { return dialog->TreeModel().rowCount(); }

  // The unchanged starting point of the cases. The file name matters too, as the question about
  // unsaved changes is expected to contain it.
  QString LoadHero() { return Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2})); }

  // The model's name, selected, retyped and stored with Enter in the tree.
  void Rename(const QString& name) {
    Tree().expandAll();
    const QAbstractItemModel& m = dialog->TreeModel();
    QModelIndex modl, nameItem;
    // Rows are found by their label, not by number. Were there no MODL row, modl would stay
    // invalid, which in Qt means the top level, and the second loop would look there instead.
    for (int r = 0; r < m.rowCount(m.index(0, 0)); ++r)
      if (m.index(r, 0, m.index(0, 0)).data().toString() == QStringLiteral("MODL - Model Header"))
        modl = m.index(r, 0, m.index(0, 0));
    // The row labelled "Name" is only the caption; the value to edit is its first child.
    for (int r = 0; r < m.rowCount(modl); ++r)
      if (m.index(r, 0, modl).data().toString() == QStringLiteral("Name"))
        nameItem = m.index(0, 0, m.index(r, 0, modl));
    // In a helper an ASSERT returns from the helper alone: the calling test goes on, but is marked
    // as failed.
    ASSERT_TRUE(nameItem.isValid());
    Tree().setCurrentIndex(nameItem);
    Edit().setText(name);
    Tree().setFocus();
    QTest::keyClick(&Tree(), Qt::Key_Return);
  }
  // The answer is queued before the menu item is triggered, because the open dialog takes it from
  // the queue as soon as it comes up. A call overwrites the in.obj of the call before.
  void Import(const std::string& obj) {
    ui.openAnswers.push_back(WriteTemp(dir, QStringLiteral("in.obj"), Text(obj)));
    Menu(MainDialog::kMenuImport);
  }
  // As with Import, the answer has to be waiting before the click. `name` is taken relative to the
  // test's temporary folder.
  void Save(const QString& name) {
    ui.saveAnswers.push_back(dir.filePath(name));
    Click(MainDialog::kSaveButton);
  }

  // The question about unsaved changes, answered with `answer` (Escape:
  // the Escape key on the box) each time it is asked.
  void Answer(QMessageBox::StandardButton answer) {
    // The handler stays in place until it is replaced or set to null, so one call covers any
    // number of questions, across a new Open() as well.
    ui.drive = [this, answer](QDialog& d) {
      auto* box = qobject_cast<QMessageBox*>(&d);
      // A dialog of another kind fails here and the handler returns without answering it.
      ASSERT_NE(box, nullptr) << "not a question: " << d.windowTitle().toStdString();
      questions.push_back(box->text());
      buttons = box->standardButtons();
      // defaultButton() is null when the box has none set, which is kept as NoButton.
      defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton())
                                           : QMessageBox::NoButton;
      owner = box->parentWidget();
      caption = box->windowTitle();
      // Escape is a flag in this enum and names no button, so there would be nothing for
      // box->button() to return; the key is pressed instead.
      if (answer == QMessageBox::Escape)
        QTest::keyClick(box, Qt::Key_Escape);
      else
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    };
  }

  // One text for each time the question was asked, oldest first. Tests clear it to count from a
  // chosen moment.
  std::vector<QString> questions;
  // From here to `caption`, the values are those of the last question only, and clearing
  // `questions` does not reset them.
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  // Kept to compare with the dialog's address, not to be used as a widget later.
  QWidget* owner = nullptr;
  QString caption;
};

// --- Dropping a file -------------------------------------------------------

// A drag of `data` over `target` and its drop there, as the window system
// delivers them to the window: the window finds the control under the point.
struct DropResult {
  // The flags of the first and the last event; whether the move between them was accepted is not
  // kept.
  bool enterAccepted = false;
  bool dropAccepted = false;
};

// The window must have been shown, since windowHandle() is null before the native window exists.
// The events are sent, not posted, so each is handled before the next and `data` need only live
// until the return. Work that the window puts off until later is not done yet by then.
DropResult DragAndDrop(QWidget& window, QWidget& target, QMimeData& data) {
  // mapTo needs `target` to be the window itself or a descendant of it.
  const QPoint at = target.mapTo(&window, target.rect().center());
  QWindow* handle = window.windowHandle();
  DropResult result;
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &enter);
  result.enterAccepted = enter.isAccepted();
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &drop);
  result.dropAccepted = drop.isAccepted();
  return result;
}

struct DropPlace {
  const char* name;
  // A function and not a reference, because the table is built before any dialog exists.
  std::function<QWidget&(MainDialog&)> target;
};

// The tree is given by its viewport, the child widget that covers its visible area and gets the
// events there. The written `-> QWidget&` is needed: without it a lambda would return a widget by
// value, and widgets cannot be copied.
const std::vector<DropPlace> kDropPlaces = {
    {"tree", [](MainDialog& d) -> QWidget& { return *d.TreeControl().viewport(); }},
    {"edit box", [](MainDialog& d) -> QWidget& { return d.EditBox(); }},
    {"Load MDX button",
     [](MainDialog& d) -> QWidget& { return *res::Control(d, MainDialog::kLoadButton); }},
};

TEST_F(Desktop, AModelDroppedAnywhereOnTheWindowIsLoadedLikeLoadMdx) {
  // A folder below the starting one, so that the change of the current folder can be seen.
  QDir(dir.path()).mkdir(QStringLiteral("models"));
  const QString path =
      WriteTemp(dir, QStringLiteral("models/dropped.mdx"), GeosetModel("Dropped", kTriangle, {0, 1, 2}));
  for (const DropPlace& place : kDropPlaces) {
    SCOPED_TRACE(place.name);
    // The pass before has left the process in "models"; without this the later passes would start
    // where they are expected to end.
    QDir::setCurrent(dir.path());
    Open();
    // Gives the edit box something to lose, so that finding it empty afterwards means something.
    Edit().setText(QStringLiteral("typed"));
    QMimeData data;
    // Besides a file of another kind, and with the names as text too, as a
    // file manager drags a selection.
    data.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt"))),
                  QUrl::fromLocalFile(path)});
    data.setText(path);
    const DropResult result = DragAndDrop(*dialog, place.target(*dialog), data);
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.dropAccepted);
    // The load may come after the drop event has returned, so it is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Roots() == 1; }, kWaitMs));
    // The command-line program's print of the same file is the reference; encodeName turns the
    // path into the bytes the file system uses.
    EXPECT_EQ(PrintItemModel(dialog->TreeModel()), CliTree(QFile::encodeName(path).toStdString()));
    // As after Load MDX: the file's folder is the current one, the box refreshed.
    EXPECT_EQ(QDir::current().canonicalPath(),
              QDir(dir.filePath(QStringLiteral("models"))).canonicalPath());
    EXPECT_EQ(Edit().text(), QString());
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST_F(Desktop, DropsOfAnythingButALocalModelAreRefused) {
  // The file really exists, so its refusal rests on what it is and not on its absence.
  WriteTemp(dir, QStringLiteral("notes.txt"), Text("text"));
  struct Refused {
    const char* name;
    // Fills an object made afresh for each drop, as QMimeData cannot be copied.
    std::function<void(QMimeData&)> fill;
  };
  const std::vector<Refused> refused = {
      {"a text file", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt")))}); }},
      {"a model on the web", [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://models.invalid/a.mdx"))}); }},
      {"text naming a model", [&](QMimeData& d) { d.setText(dir.filePath(QStringLiteral("a.mdx"))); }},
  };
  // Three kinds of data over three places, less the one pair skipped below, make eight drops on
  // the same window, which must stay empty through them all.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    for (const DropPlace& place : kDropPlaces) {
      SCOPED_TRACE(place.name);
      // Compared as strings, since == between two char pointers would compare addresses.
      if (std::string(place.name) == "edit box" && std::string(r.name) == "text naming a model")
        continue;  // text dropped on the edit box is the edit box's own
      QMimeData data;
      r.fill(data);
      const DropResult result = DragAndDrop(*dialog, place.target(*dialog), data);
      EXPECT_FALSE(result.enterAccepted);
      EXPECT_FALSE(result.dropAccepted);
      // Lets a load that was put off run now, so that one started by mistake would show in the
      // count.
      QCoreApplication::processEvents();
      EXPECT_EQ(Roots(), 0);
    }
  }
  EXPECT_TRUE(ui.boxes.empty());
}

// --- Unsaved changes -------------------------------------------------------

struct ChangeWay {
  const char* name;
  // Gets the fixture as an argument, since the table stands outside any test and has no `this`.
  std::function<void(Desktop&)> change;
  // A phrase that the question must contain, so that the user learns what would be lost.
  const char* said;  // in the question
};

const std::vector<ChangeWay> kChanges = {
    {"rename", [](Desktop& t) { t.Rename(QStringLiteral("Renamed")); }, "a new name"},
    {"import", [](Desktop& t) { t.Import(kMovedObj); }, "imported vertices"},
    {"update", [](Desktop& t) { t.Click(MainDialog::kUpdateButton); }, "updated sizes"},
    // An export is no save.
    {"import then export",
     [](Desktop& t) {
       // The import makes the change; the export that follows has to leave it unsaved, so the
       // phrase looked for is still the import's.
       t.Import(kMovedObj);
       t.ui.saveAnswers.push_back(t.dir.filePath(QStringLiteral("out.obj")));
       t.Menu(MainDialog::kMenuExport);
     },
     "imported vertices"},
};

TEST_F(Desktop, EachKindOfChangeIsAskedAboutBeforeLeaving) {
  for (const ChangeWay& way : kChanges) {
    SCOPED_TRACE(way.name);
    questions.clear();
    Open();
    LoadHero();
    way.change(*this);
    EXPECT_TRUE(dialog->HasUnsavedChanges());
    Answer(QMessageBox::Cancel);
    // The spy exists before the click, as it counts only signals sent after it was made.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    Click(MainDialog::kExitButton);
    // An ASSERT, because questions[0] is read next and would be out of range if nothing was asked.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("hero.mdx"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QString::fromLatin1(way.said))) << questions[0].toStdString();
    EXPECT_EQ(buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    EXPECT_EQ(defaultButton, QMessageBox::Save);
    EXPECT_EQ(owner, dialog.get());
    EXPECT_EQ(caption, QStringLiteral("Quarvel"));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
  }
}

TEST_F(Desktop, EveryWayOutAsksAndCancelStaysDiscardLeaves) {
  // Lambdas over the fixture, called only in the loop below, so each acts on the dialog open at
  // that moment.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Exit button", [&] { Click(MainDialog::kExitButton); }},
      {"Exit menu item", [&] { Menu(MainDialog::kMenuExit); }},
      {"Escape", [&] { QTest::keyClick(&Edit(), Qt::Key_Escape); }},
      {"close box", [&] { dialog->close(); }},
      {"Enter on the default button",
       [&] {
         Button(MainDialog::kExitButton).setFocus();
         QTest::keyClick(&Button(MainDialog::kExitButton), Qt::Key_Return);
       }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    Open();
    LoadHero();
    Import(kMovedObj);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // The order matters: Cancel leaves the window open with the import still unsaved, so the same
    // way out can be tried again with Discard. The spy counts over both, 0 after Cancel and 1
    // after Discard.
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Discard}) {
      questions.clear();
      Answer(answer);
      leave();
      EXPECT_EQ(questions.size(), 1u);
      EXPECT_EQ(finished.count(), answer == QMessageBox::Discard ? 1 : 0);
      EXPECT_EQ(dialog->isVisible(), answer == QMessageBox::Cancel);
    }
  }
  // Discard wrote nothing.
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.mdx")}, QDir::Files),
            QStringList{QStringLiteral("hero.mdx")});
}

// Each case renames the model and clicks Exit. The table gives the answer to the question, what
// the save dialog returns, and what must follow: whether the window closes, whether the file
// exists and how many messages are shown.
TEST_F(Desktop, SaveDiscardAndCancelEachDoWhatTheySay) {
  struct Case {
    const char* name;
    QMessageBox::StandardButton answer;
    QString saveAnswer;  // the save dialog's; empty: cancelled
    bool leaves;
    bool written;
    // How many message boxes are recorded besides the question: one when the save fails, none when
    // the user cancels.
    std::size_t messages;
  };
  const QString target = QStringLiteral("renamed.mdx");
  const std::vector<Case> cases = {
      {"Save", QMessageBox::Save, target, true, true, 0},
      {"Save, the save dialog cancelled", QMessageBox::Save, QString(), false, false, 0},
      {"Save into a folder that is not there", QMessageBox::Save,
       QStringLiteral("gone/renamed.mdx"), false, false, 1},
      {"Discard", QMessageBox::Discard, QString(), true, false, 0},
      {"Cancel", QMessageBox::Cancel, QString(), false, false, 0},
      {"Escape on the question", QMessageBox::Escape, QString(), false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The current folder belongs to the whole process and a load moves it, so each case sets it
    // again.
    QDir::setCurrent(dir.path());
    // A file left by an earlier case would make `written` look true.
    QFile::remove(dir.filePath(target));
    questions.clear();
    ui.boxes.clear();
    Open();
    LoadHero();
    Rename(QStringLiteral("Renamed"));
    Answer(c.answer);
    if (!c.saveAnswer.isEmpty()) ui.saveAnswers.push_back(dir.filePath(c.saveAnswer));
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    Click(MainDialog::kExitButton);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(finished.count(), c.leaves ? 1 : 0);
    EXPECT_EQ(dialog->isVisible(), !c.leaves);
    EXPECT_EQ(ui.boxes.size(), c.messages);
    // A queued name must have been used up, which shows that the save dialog did come up.
    EXPECT_TRUE(ui.saveAnswers.empty());
    // An ASSERT, because the file is read next.
    ASSERT_EQ(QFile::exists(dir.filePath(target)), c.written);
    if (c.written) {
      // Reads the file back through Model, so the new name is checked in what was written and not
      // only in memory.
      const Bytes saved = ReadBytes(dir.filePath(target));
      Model reloaded;
      TreeStore tree;
      reloaded.Load(saved.data(), saved.size(), tree);
      EXPECT_EQ(std::string(reloaded.modl.name.data()), "Renamed");
    }
    // The change is still there for whoever stays.
    EXPECT_EQ(std::string(model.modl.name.data()), "Renamed");
    // Only a save ends the unsaved state. After Discard the window is closed, yet `written` is
    // false and the change still counts as unsaved.
    EXPECT_EQ(dialog->HasUnsavedChanges(), !c.written);
    if (!c.leaves) {
      // ... and is asked about again.
      Answer(QMessageBox::Cancel);
      // The second question on the same window: one from the first click and one from this make 2.
      Click(MainDialog::kExitButton);
      EXPECT_EQ(questions.size(), 2u);
    }
  }
}

// Each sequence has to end with nothing unsaved, and Exit must then close the window without a
// question or a message.
TEST_F(Desktop, NothingUnsavedNothingAsked) {
  const std::vector<std::pair<const char*, std::function<void()>>> sequences = {
      {"nothing loaded", [] {}},
      {"Update before any load", [&] { Click(MainDialog::kUpdateButton); }},
      {"a load", [&] { LoadHero(); }},
      {"a rename to the same name",
       [&] {
         // The edit is made and stored as any other; it must not count, because the name ends up
         // equal.
         LoadHero();
         Rename(QStringLiteral("Hero"));
       }},
      {"an import of the same vertices",
       [&] {
         LoadHero();
         Import(kSameObj);
       }},
      {"a rename, then a save",
       [&] {
         LoadHero();
         Rename(QStringLiteral("Renamed"));
         Save(QStringLiteral("saved.mdx"));
       }},
      {"an import, then a save",
       [&] {
         LoadHero();
         Import(kMovedObj);
         Save(QStringLiteral("saved.mdx"));
       }},
      {"Update, a save, Update again",
       [&] {
         // The first Update changes the sizes and the save stores them. The second finds them
         // already right, so it must not mark the model as changed again.
         LoadHero();
         Click(MainDialog::kUpdateButton);
         Save(QStringLiteral("saved.mdx"));
         Click(MainDialog::kUpdateButton);
       }},
      {"a rename, then another model loaded",
       [&] {
         LoadHero();
         Rename(QStringLiteral("Renamed"));
         // This load does ask, about the rename, so the answer is set before it and that expected
         // question is cleared after it.
         Answer(QMessageBox::Discard);
         Load(QStringLiteral("other.mdx"), GeosetModel("Other", kTriangle, {0, 1, 2}));
         questions.clear();
       }},
  };
  for (const auto& [name, sequence] : sequences) {
    SCOPED_TRACE(name);
    QDir::setCurrent(dir.path());
    // Drops the Answer of the case before, so a sequence runs with one only if it sets its own.
    ui.drive = nullptr;
    questions.clear();
    ui.boxes.clear();
    Open();
    sequence();
    EXPECT_FALSE(dialog->HasUnsavedChanges());
    ui.boxes.clear();  // Update's own
    // Should a question come up after all, Cancel would keep the window open, so both the text and
    // the missing `finished` signal would show it.
    Answer(QMessageBox::Cancel);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    Click(MainDialog::kExitButton);
    // The part after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(questions.empty()) << questions.front().toStdString();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
  }
}

// The rename is left unsaved and a second model is loaded. Cancel must keep the first, Discard
// must replace it, and Save must write it and then replace it.
TEST_F(Desktop, LoadingAnotherModelAsksFirst) {
  struct Case {
    const char* name;
    QMessageBox::StandardButton answer;
    bool loads;
    bool saved;
  };
  for (const Case& c : {Case{"Cancel", QMessageBox::Cancel, false, false},
                        Case{"Discard", QMessageBox::Discard, true, false},
                        Case{"Save", QMessageBox::Save, true, true}}) {
    SCOPED_TRACE(c.name);
    QDir::setCurrent(dir.path());
    QFile::remove(dir.filePath(QStringLiteral("first.mdx")));
    questions.clear();
    // The Cancel case leaves its open answer unused, and it would stand in the queue ahead of the
    // next load's.
    ui.openAnswers.clear();
    Open();
    LoadHero();
    Rename(QStringLiteral("Renamed"));
    Answer(c.answer);
    if (c.saved) ui.saveAnswers.push_back(dir.filePath(QStringLiteral("first.mdx")));
    // Differs from the hero model in its name and its number of root rows, so the checks below can
    // tell which of the two is loaded.
    Load(QStringLiteral("second.mdx"), MdxBuilder().Header(5).Chunk("MODL", ModlBody("second")));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("loading another model")));
    // Cancel: the open dialog never came up, and the model is as it was.
    EXPECT_EQ(ui.openAnswers.size(), c.loads ? 0u : 1u);
    EXPECT_EQ(Roots(), c.loads ? 2 : 1);
    EXPECT_EQ(std::string(model.modl.name.data()), c.loads ? "second" : "Renamed");
    EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("first.mdx"))), c.saved);
    // Nothing is unsaved once the second model is in, whether the first was saved or discarded;
    // after Cancel the rename still is.
    EXPECT_EQ(dialog->HasUnsavedChanges(), !c.loads);
  }

  // A drop asks too.
  ui.openAnswers.clear();
  QDir::setCurrent(dir.path());
  Open();
  LoadHero();
  Import(kMovedObj);
  questions.clear();
  Answer(QMessageBox::Cancel);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(
      WriteTemp(dir, QStringLiteral("dropped.mdx"), GeosetModel("Dropped", kTriangle, {0, 1, 2})))});
  // The drop is accepted although the load will be cancelled: accepting it says only that the data
  // is of the right kind. The question may come later, so it is waited for.
  EXPECT_TRUE(DragAndDrop(*dialog, *Tree().viewport(), data).dropAccepted);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !questions.empty(); }, kWaitMs));
  EXPECT_EQ(Roots(), 1);
  // The dropped model would have one root row as well; that the import is still unsaved shows the
  // old model stayed.
  EXPECT_TRUE(dialog->HasUnsavedChanges());
}

// --- The help page, the icon, the version ---------------------------------

TEST(HelpPage, IsFoundInTheCurrentFolderBesideTheProgramOrWhereItIsInstalled) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir top(root.path());
  // mkpath also creates the folders above, here "prefix" and "share".
  for (const char* folder : {"current", "prefix/bin", "prefix/share/quarvel"})
    ASSERT_TRUE(top.mkpath(QString::fromLatin1(folder)));
  const QString current = top.filePath(QStringLiteral("current"));
  const QString program = top.filePath(QStringLiteral("prefix/bin"));
  const QString inCurrent = top.filePath(QStringLiteral("current/help.htm"));
  const QString beside = top.filePath(QStringLiteral("prefix/bin/help.htm"));
  // Reached from the program's folder as ../share/quarvel, so the page is found under whatever
  // prefix the package is installed.
  const QString installed = top.filePath(QStringLiteral("prefix/share/quarvel/help.htm"));
  struct Case {
    const char* name;
    std::vector<QString> present;
    QString found;
  };
  // Each case after the first adds a page in a place that goes before the others: current folder,
  // then beside the program, then installed. With no page at all the result is still a path, the
  // one in the current folder, though no file is there.
  for (const Case& c : {Case{"none: the current folder's name", {}, inCurrent},
                        Case{"installed", {installed}, installed},
                        Case{"beside the program, as in the build", {beside, installed}, beside},
                        Case{"in the current folder", {inCurrent, beside, installed}, inCurrent}}) {
    SCOPED_TRACE(c.name);
    // All three are removed first, so only the pages listed for the case exist.
    for (const QString& page : {inCurrent, beside, installed}) QFile::remove(page);
    for (const QString& page : c.present) {
      // Opening for writing creates the empty file, and `f` closes it at the end of each step.
      // Only its presence matters here.
      QFile f(page);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(MainDialog::FindHelpPage(current, program), c.found);
  }
}

// Compares each size with the drawing it should come from, pixel by pixel, and checks that scaling
// has mixed no new colours and left no half-transparent edges.
TEST(IconImage, IsIcon128AtEveryThemeSizeInSixteenColours) {
  // The sixteen standard VGA colours. qRgb gives each an alpha of 255.
  const QList<QRgb> palette = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  const QIcon icon = res::Icon(128);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    // Below 32 the drawing is the small one, with bolder lines.
    const int designSize = size < 32 ? 16 : 32;
    const QImage design =
        icon.pixmap(designSize, designSize).toImage().convertToFormat(QImage::Format_ARGB32);
    // Both images are brought to one format, so that pixels can be compared as plain numbers.
    const QImage image = res::IconImage(128, size).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(size, size));
    int same = 0, opaque = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QRgb p = image.pixel(x, y);
        // A transparent pixel must be zero in its colour too, not only in its alpha.
        if (qAlpha(p) == 0) {
          EXPECT_EQ(p, qRgba(0, 0, 0, 0));
        } else {
          ++opaque;
          EXPECT_EQ(qAlpha(p), 255);
          // The alpha has its own check above; setting it here keeps this one about colour alone.
          EXPECT_TRUE(palette.contains(p | 0xff000000u)) << std::hex << p;
        }
        // The same drawing: the design's pixel at the same place.
        same += p == design.pixel(x * designSize / size, y * designSize / size);
      }
    // Guards against an empty or nearly empty image, which would pass the colour checks: at size
    // 32, more than 512 of the 1024 pixels must be opaque.
    EXPECT_GT(opaque, size * size / 2);
    // At the two drawn sizes the image must be identical. Elsewhere a share of equal pixels is
    // enough: at 22, more than 484 * 75 / 100 = 363 of 484; at 48, more than 2304 * 85 / 100 =
    // 1958 of 2304.
    if (size == 16 || size == 32) {
      EXPECT_EQ(image, icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32));
    } else {
      // Sampled down, edges fall on other pixels more often.
      EXPECT_GT(same, size * size * (size < 32 ? 75 : 85) / 100) << same << " of " << size * size;
    }
  }
  // An icon number or a size that yields no image gives a null one, which callers can test for.
  EXPECT_TRUE(res::IconImage(129, 32).isNull());
  EXPECT_TRUE(res::IconImage(128, 0).isNull());
}

// Returns what the command printed and puts its exit status in `status`. Error output is included
// only if the command redirects it.
std::string Output(const std::string& command, int& status) {
  const CommandRun run = RunCommand(command);
  status = run.status;
  return run.out;
}

TEST(Programs, PrintTheProjectVersionAndTheirUsage) {
  struct Case {
    const char* program;
    const char* option;
    // How the output has to begin. For --version it must also be the whole output.
    std::string startsWith;
  };
  // The version is joined to "\n" by the compiler, so QUARVEL_VERSION has to be a string literal.
  for (const Case& c : {Case{QUARVEL_EDITOR, "--version", QUARVEL_VERSION "\n"},
                        Case{QUARVEL_CLI, "--version", QUARVEL_VERSION "\n"},
                        Case{QUARVEL_EDITOR, "--help", "usage: quarvel [FILE]\n"},
                        Case{QUARVEL_CLI, "--help", "usage: quarvel-cli "}}) {
    SCOPED_TRACE(std::string(c.program) + " " + c.option);
    int status = -1;
    // The quotes keep a path with spaces in one piece, and /dev/null gives a program that reads
    // its input an end at once instead of a wait. With 2>&1 a stray warning lands in `out`, where
    // the exact check of --version would catch it.
    const std::string out =
        Output(std::string("'") + c.program + "' " + c.option + " </dev/null 2>&1", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(0, c.startsWith.size()), c.startsWith) << out;
    if (std::string(c.option) == "--version") {
      EXPECT_EQ(out, c.startsWith);
    }
  }
}

}  // namespace
}  // namespace quarvel::test
