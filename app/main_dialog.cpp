#include "main_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "about_dialog.h"
#include "check_dialog.h"
#include "resources.h"
#include "safe_file.h"
#include "text_format.h"
#include "texture_editor_dialog.h"

#if QUARVEL_HAVE_VIEWER
#include "model_viewer_dialog.h"
#endif

namespace quarvel {

// The message boxes the Model shows during Update.
class MainDialog::MessageNotifier final : public Notifier {
 public:
  explicit MessageNotifier(MainDialog& owner) : owner_(owner) {}
  void Notify(std::string_view text, std::string_view caption) override {
    owner_.ui_.MessageBox(&owner_, LabelText(text), LabelText(caption));
  }

 private:
  MainDialog& owner_;
};

MainDialog::MainDialog(Model& model, res::UiServices& ui, QWidget* parent)
    : QDialog(parent), model_(model), ui_(ui), treeModel_(store_) {
  res::BuildDialog(*this, res::Dialog(102));
  tree_ = static_cast<QTreeView*>(res::Control(*this, kTreeId));
  edit_ = static_cast<QLineEdit*>(res::Control(*this, kEditId));
  tree_->setModel(&treeModel_);
  tree_->installEventFilter(this);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { OnSelectionChanged(); });

  for (int id : {kExitButton, kLoadButton, kSaveButton, kUpdateButton, kViewButton}) {
    auto* button = static_cast<QPushButton*>(res::Control(*this, id));
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  }
  if (auto* bar = findChild<QMenuBar*>(QStringLiteral("menu129"))) {
    for (QAction* action : bar->findChildren<QAction*>()) {
      const QVariant id = action->property("commandId");
      if (id.isValid())
        connect(action, &QAction::triggered, this, [this, id = id.toInt()] { OnCommand(id); });
    }
  }
  connect(new QShortcut(QKeySequence(Qt::Key_F7), this), &QShortcut::activated, this,
          [this] { OnCommand(kMenuCheck); });
  ShowEditText();
}

MainDialog::~MainDialog() = default;

void MainDialog::OnCommand(int id) {
  switch (id) {
    case kLoadButton:
      OnLoad();
      break;
    case kSaveButton:
      OnSave();
      break;
    case kUpdateButton:
      OnUpdate();
      break;
    case kViewButton:
      OnViewModel();
      break;
    case kExitButton:
    case kMenuExit:
      done(0);
      break;
    case kMenuExport:
      OnExport();
      break;
    case kMenuImport:
      OnImport();
      break;
    case kMenuTextures:
      OnTextures();
      break;
    case kMenuCheck:
      OnCheck();
      break;
    case kMenuHelpTopics:
      OnHelp();
      break;
    case kMenuAbout:
      OnAbout();
      break;
    default:
      break;
  }
}

QString MainDialog::ChooseFile(bool save) {
  const QString chosen = save ? ui_.SaveFileName(this) : ui_.OpenFileName(this);
  return chosen.isEmpty() ? QString() : EnterFolderOf(chosen);
}

QString MainDialog::EnterFolderOf(const QString& path) {
  // The file dialog leaves the current directory at the chosen file's
  // folder; the file is then opened by its name alone.
  const QFileInfo info(path);
  if (!QDir::setCurrent(info.absolutePath())) {
    ShowMessage(QStringLiteral("Cannot open the folder \"%1\".").arg(info.absolutePath()));
    return {};
  }
  return info.fileName();
}

void MainDialog::ShowMessage(const QString& text) {
  ui_.MessageBox(this, text, QString::fromLatin1(res::kAppName));
}

FileHandle MainDialog::OpenToRead(const QString& name) {
  FileHandle in = OpenFile(QFile::encodeName(name).constData(), "rb");
  if (!in) {
    const int err = errno;
    ShowMessage(QStringLiteral("Cannot open \"%1\": %2.")
                    .arg(QDir::current().absoluteFilePath(name),
                         QString::fromLocal8Bit(std::strerror(err))));
  }
  return in;
}

void MainDialog::LoadFile(const QString& name) {
  const FileHandle in = OpenToRead(name);
  if (!in) return;
  try {
    model_.Load(in.get(), store_);
  } catch (const std::exception& e) {
    // The tree past what it can hold, or memory run out: what was built
    // is shown, with the reason.
    treeModel_.ShowNewItems();
    ShowMessage(QStringLiteral("Cannot load \"%1\" in full: %2.").arg(name, QString::fromLocal8Bit(e.what())));
    return;
  }
  treeModel_.ShowNewItems();
  if (check_) check_->Refresh();
  const std::string message = model_.LoadMessage();
  if (!message.empty())
    ShowMessage(QStringLiteral("%1: %2").arg(name, QString::fromStdString(message)));
}

void MainDialog::WriteFile(const QString& name, bool save) {
  std::string error;
  const bool written = WriteFileSafely(
      QFile::encodeName(name).toStdString(),
      [&](std::FILE* out) { return save ? model_.Save(out) : model_.ExportObj(out); }, error);
  if (!written)
    ShowMessage(QStringLiteral("%1 (%2); nothing on disk was changed.")
                    .arg(save ? QStringLiteral("The model was not saved")
                              : QStringLiteral("The vertices were not exported"),
                         QString::fromLocal8Bit(error.c_str())));
}

void MainDialog::LoadChosenFile(const QString& path) {
  const QString name = EnterFolderOf(path);
  if (!name.isEmpty()) LoadFile(name);
  ShowEditText();
}

void MainDialog::OnLoad() {
  const QString name = ChooseFile(false);
  if (!name.isEmpty()) LoadFile(name);
  ShowEditText();
}

void MainDialog::OnSave() {
  const QString name = ChooseFile(true);
  if (!name.isEmpty()) WriteFile(name, true);
  ShowEditText();
}

void MainDialog::OnExport() {
  const QString name = ChooseFile(true);
  if (!name.isEmpty()) WriteFile(name, false);
}

void MainDialog::OnImport() {
  const QString name = ChooseFile(false);
  if (name.isEmpty()) return;
  const FileHandle in = OpenToRead(name);
  if (!in) return;
  model_.ImportObj(in.get());
}

void MainDialog::OnUpdate() {
  TakeEditText();
  MessageNotifier notifier(*this);
  const std::int32_t size = model_.UpdateSizes(notifier);
  editText_ = LabelText(IntText(size));
  ShowEditText();
}

void MainDialog::OnViewModel() {
#if QUARVEL_HAVE_VIEWER
  ModelViewerDialog viewer(model_, ui_);
  ui_.RunModal(viewer);
#endif
}

void MainDialog::OnTextures() {
  TextureEditorDialog dialog(ui_);
  dialog.texsChunk = &model_.texs;
  const auto count =
      std::min<std::size_t>(std::max(model_.texs.textureCount, 0), model_.texs.textures.size());
  for (std::size_t i = 0; i < count; ++i) {
    const QString path = TextureEditorDialog::PathText(model_.texs.textures[i]);
    ShowMessage(path);
    dialog.paths.push_back(path);
  }
  ui_.RunModal(dialog);
}

void MainDialog::OnCheck() {
  if (!check_)
    check_ = new CheckDialog(model_, store_, [this](TreeItem item) { SelectTreeItem(item); }, this);
  else
    check_->Refresh();
  check_->show();
  check_->raise();
  check_->activateWindow();
}

void MainDialog::SelectTreeItem(TreeItem item) {
  const QModelIndex index = treeModel_.IndexOf(item);
  if (!index.isValid()) return;
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
}

void MainDialog::OnHelp() {
  // The page of the current directory, as the file dialogs left it, else
  // the one installed beside the program.
  QString page = QDir::current().absoluteFilePath(QStringLiteral("help.htm"));
  if (!QFileInfo::exists(page)) {
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("help.htm"));
    if (QFileInfo::exists(installed)) page = installed;
  }
  ui_.OpenPage(page);
}

void MainDialog::OnAbout() {
  AboutDialog about(this);
  ui_.RunModal(about);
}

TreeItem MainDialog::CaretItem() const { return treeModel_.Item(tree_->currentIndex()); }

MainDialog::BoundText MainDialog::Bound(TreeItemData data) const {
  // Only texts the Model holds are ever bound; any other value is not
  // taken for an address.
  if (data && data == reinterpret_cast<TreeItemData>(model_.modl.name.data()))
    return {model_.modl.name.data(), ModlChunk::kNameSize};
  return {};
}

void MainDialog::OnSelectionChanged() {
  const TreeItem item = CaretItem();
  store_.Select(item);
  editText_.clear();
  const BoundText bound = Bound(store_.GetItemData(item));
  if (bound.text) editText_ = LabelText(FixedText(bound.text, bound.size));
  ShowEditText();
}

void MainDialog::OnTreeEnter() {
  TakeEditText();
  const TreeItem item = CaretItem();
  const TreeItemData data = store_.GetItemData(item);
  const BoundText bound = Bound(data);
  if (bound.text) {
    // Stored within the text's own size, the rest of it zeroed.
    const QByteArray bytes = editText_.toLatin1();
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), bound.size);
    std::memcpy(bound.text, bytes.constData(), n);
    std::memset(bound.text + n, 0, bound.size - n);
    store_.SetItemData(item, data);
    treeModel_.Relabel(item, FixedText(bound.text, bound.size));
  }
  ShowEditText();
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter that ends an in-place label edit comes here from the editor;
      // it only ends the edit, as Enter in the tree never runs Update.
      if (tree_->hasFocus()) OnTreeEnter();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainDialog::ShowEditText() { edit_->setText(editText_); }

void MainDialog::TakeEditText() { editText_ = edit_->text(); }

}  // namespace quarvel
