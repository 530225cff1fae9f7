// The main window: the model's tree, the edit box, the buttons and the menu
// bar of dialog 102, and the commands that connect them to the Model.
#pragma once

#include <QDialog>
#include <QString>
#include <cstddef>
#include <cstdio>

#include "file_handle.h"
#include "model.h"
#include "tree_store.h"
#include "tree_store_model.h"
#include "ui_services.h"

class QLineEdit;
class QTreeView;

namespace quarvel {

class CheckDialog;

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
  };
  static constexpr int kTreeId = 1011;
  static constexpr int kEditId = 1012;

  MainDialog(Model& model, res::UiServices& ui, QWidget* parent = nullptr);
  ~MainDialog() override;

  // Runs a button's or a menu item's command.
  void OnCommand(int id);

  // Load with `path` taken as the file chosen in the open dialog.
  void LoadChosenFile(const QString& path);

  TreeStore& Tree() { return store_; }
  TreeStoreModel& TreeModel() { return treeModel_; }
  QTreeView& TreeControl() { return *tree_; }
  QLineEdit& EditBox() { return *edit_; }
  // Makes the item the tree's current one, its parents opened.
  void SelectTreeItem(TreeItem item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class MessageNotifier;
  // A text of the Model that tree items are bound to.
  struct BoundText {
    char* text = nullptr;
    std::size_t size = 0;
  };

  void OnLoad();
  void OnSave();
  void OnUpdate();
  void OnExport();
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
  QString ChooseFile(bool save);
  // Makes the file's folder the current directory and returns the file's
  // name; empty, with a message, when the folder cannot be entered.
  QString EnterFolderOf(const QString& path);
  // The file opened with "rb", or null after a message naming it and why.
  FileHandle OpenToRead(const QString& name);
  void LoadFile(const QString& name);
  void WriteFile(const QString& name, bool save);
  void ShowMessage(const QString& text);
  BoundText Bound(TreeItemData data) const;
  TreeItem CaretItem() const;
  // Data exchange towards the controls.
  void ShowEditText();
  // Data exchange from the controls.
  void TakeEditText();

  Model& model_;
  res::UiServices& ui_;
  TreeStore store_;
  TreeStoreModel treeModel_;
  QTreeView* tree_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QString editText_;
  CheckDialog* check_ = nullptr;  // the check window once opened; this dialog owns it
};

}  // namespace quarvel
