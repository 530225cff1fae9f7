// The main window: the model's tree, the edit box, the buttons and the menu
// bar of dialog 102, and the commands that connect them to the Model.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/file_handle.h"
#include "base/regular_file.h"
#include "model.h"
#include "tree/tree_store.h"
#include "tree_store_model.h"
#include "ui_services.h"

class QLineEdit;
class QMimeData;
class QTreeView;

namespace quarvel {

class CheckDialog;
class HelpDialog;

class MainDialog final : public QDialog {
  Q_OBJECT

 public:
  // Command ids of the buttons and the menu items.
  enum Command : int {
    kExitButton = 1000,
    kLoadButton = 1001,
    kSaveButton = 1002,
    kUpdateButton = 1013,
    kViewButton = 1020,
    kMenuExit = 32771,
    kMenuExport = 32772,
    kMenuImport = 32773,
    kMenuTextures = 32775,
    kMenuAbout = 32776,
    kMenuHelpTopics = 32777,
    kMenuCheck = 32778,
    kMenuExportGltf = 32779,
  };
  static constexpr int kTreeId = 1011;
  static constexpr int kEditId = 1012;

  MainDialog(Model& model, res::UiServices& ui, QWidget* parent = nullptr);
  ~MainDialog() override;

  // Runs a button's or a menu item's command.
  void OnCommand(int id);

  // Load with `path` taken as the file chosen in the open dialog (after the
  // question about unsaved changes, as Load MDX asks it).
  void LoadChosenFile(const QString& path);

  // Whether the model holds changes that no save has written: a new name
  // stored with Enter in the tree, an import that moved vertices, an Update
  // that changed a size. Leaving the window or loading another model asks
  // first while it does.
  bool HasUnsavedChanges() const { return loaded_ && changes_ != 0; }

  // The help page, shown in a window of the program: help.htm in
  // `currentFolder` (where the file dialogs left it), else beside the
  // program in `programFolder` (as in the build folder), else
  // ../share/quarvel/help.htm from it (as installed); the first when none
  // is there.
  static QString FindHelpPage(const QString& currentFolder, const QString& programFolder);

  TreeStore& Tree() { return store_; }
  TreeStoreModel& TreeModel() { return treeModel_; }
  QTreeView& TreeControl() { return *tree_; }
  QLineEdit& EditBox() { return *edit_; }
  // Makes the item the tree's current one, its parents opened.
  void SelectTreeItem(TreeItem item);

  // Every way out (Exit, the close box, Escape) ends here: it asks about
  // unsaved changes first, and a Cancel keeps the window open.
  void done(int result) override;

  // The program's settings key of the size the window was left at.
  static constexpr char kSizeKey[] = "main/size";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The tree grows with the window, the row under it keeps to the bottom
  // and its buttons to the right.
  void resizeEvent(QResizeEvent* event) override;
  // A model file dropped anywhere on the window is loaded like Load MDX.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class MessageNotifier;
  // A text of the Model that tree items are bound to.
  struct BoundText {
    char* text = nullptr;
    std::size_t size = 0;
  };

  // What an unsaved change is, for the question.
  enum Change : unsigned { kNameChanged = 1, kVerticesChanged = 2, kSizesChanged = 4 };

  void OnLoad();
  void OnSave();
  // Save MDX; true when the model was written.
  bool SaveChosen();
  // Asks whether to save unsaved changes before they would be lost: true
  // to go on (nothing to save, Discard, or Save and the save succeeded).
  bool MayLoseChanges(const QString& before);
  // The local .mdx file among dropped data; empty when there is none.
  static QString DroppedModel(const QMimeData* data);
  // A drop accepted from the window or from one of its controls.
  bool TakeDrag(QEvent* event);
  void OnUpdate();
  void OnExport();
  void OnExportGltf();
  void OnImport();
  void OnViewModel();
  void OnTextures();
  void OnCheck();
  void OnHelp();
  void OnAbout();
  void OnSelectionChanged();
  void OnTreeEnter();

  // The open or save dialog; on confirmation, the chosen file's name
  // relative to its folder, which has become the current directory.
  QString ChooseFile(bool save, const QString& filter = {});
  // Makes the file's folder the current directory and returns the file's
  // name; empty, with a message, when the folder cannot be entered.
  QString EnterFolderOf(const QString& path);
  // The regular file of at most `limit` bytes opened with "rb", or null
  // after a message naming it and why.
  FileHandle OpenToRead(const QString& name, std::uint64_t limit = kMaxModelFileBytes);
  void LoadFile(const QString& name);
  // True when the file was written.
  bool WriteFile(const QString& name, bool save);
  void ShowMessage(const QString& text);
  BoundText Bound(TreeItemData data) const;
  TreeItem CaretItem() const;
  // Data exchange towards the controls.
  void ShowEditText();
  // Data exchange from the controls.
  void TakeEditText();

  Model& model_;
  res::UiServices& ui_;
  QString loadedPath_;  // of the last file loaded: the view finds its textures beside it
  TreeStore store_;
  TreeStoreModel treeModel_;
  QTreeView* tree_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QString editText_;
  bool loaded_ = false;           // a model was loaded: before, there is nothing to save
  QString loadedName_;            // the last file loaded, for the question
  unsigned changes_ = 0;          // Change bits since the last load or save
  CheckDialog* check_ = nullptr;  // the check window once opened; this dialog owns it
  HelpDialog* help_ = nullptr;    // the help window once opened; this dialog owns it
  // The template's size and where it put each control.
  QSize templateSize_;
  std::vector<std::pair<QWidget*, QRect>> placed_;
};

}  // namespace quarvel
