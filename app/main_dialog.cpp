/*
 * Runs the main window, which loads, edits, checks and writes one model shown as a tree with an
 * edit box. Buttons, menu entries and F7 end in OnCommand, which calls the handler for the id.
 * Chosen file names pass through EnterFolderOf, which changes the current directory, so later
 * steps work with the bare name. Renaming, importing and updating sizes set bits in changes_; a
 * load or a successful save clears them, and MayLoseChanges asks about them before a load or
 * closing. The edit box is mirrored in editText_, which ShowEditText and TakeEditText copy out and
 * in.
 */
#include "main_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "about_dialog.h"
#include "base/safe_file.h"
#include "check_dialog.h"
#include "help_dialog.h"
#include "base/regular_file.h"
#ifdef QUARVEL_HAVE_GLTF
#include "gltf_export.h"
#endif
#include "mdl/mdl_load.h"
#include "mdl/mdl_save.h"
#include "resources.h"
#include "texture_editor_dialog.h"
#include "tree/text_format.h"

#if QUARVEL_HAVE_VIEWER
#include "model_viewer_dialog.h"
#endif

namespace quarvel {

namespace {

// The file types the model's dialogs offer; a save writes MDL text for a
// name ending in .mdl.
const QString kModelFiles = QStringLiteral("MDX models (*.mdx);;MDL text (*.mdl);;All files (*)");

// Every vertex position of every geoset, to tell whether an import moved one.
std::vector<float> Positions(const Model& model) {
  std::vector<float> all;
  for (const Geoset& g : model.geos.geosets)
    for (const std::vector<float>* axis : {&g.vrtx.x, &g.vrtx.y, &g.vrtx.z})
      all.insert(all.end(), axis->begin(), axis->end());
  return all;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The fields Update writes: the model's size, the GEOS chunk's and each
// geoset's.
std::vector<std::int32_t> SizeFields(const Model& model) {
  std::vector<std::int32_t> sizes = {model.modelSize, model.geos.size};
  for (const Geoset& g : model.geos.geosets) sizes.push_back(g.inclusiveSize);
  return sizes;
}

}  // namespace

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
  // The edit box takes dropped text itself; a dropped model goes to the
  // window.
  edit_->installEventFilter(this);
  setAcceptDrops(true);
  // The view has its selection model for this tree only once setModel has run, so the connection
  // has to come after it.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { OnSelectionChanged(); });

  for (int id : {kExitButton, kLoadButton, kSaveButton, kUpdateButton, kViewButton}) {
    auto* button = static_cast<QPushButton*>(res::Control(*this, id));
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  }
  if (auto* bar = findChild<QMenuBar*>(QStringLiteral("menu129"))) {
    for (QAction* action : bar->findChildren<QAction*>()) {
      // Only actions that carry a command id are connected; an entry without one is passed over.
      const QVariant id = action->property("commandId");
      if (id.isValid())
        connect(action, &QAction::triggered, this, [this, id = id.toInt()] { OnCommand(id); });
    }
  }
  connect(new QShortcut(QKeySequence(Qt::Key_F7), this), &QShortcut::activated, this,
          [this] { OnCommand(kMenuCheck); });
  ShowEditText();

  // The template's size first; the window can be resized and maximised
  // from there, and the size it was left at comes back.
  templateSize_ = size();
  // The rectangles are taken while the window still has the template's size, since resizeEvent
  // measures every shift from templateSize_.
  for (int id : std::initializer_list<int>{kTreeId, kEditId, kExitButton, kLoadButton, kSaveButton,
                                           kUpdateButton, kViewButton})
    if (QWidget* w = res::Control(*this, id)) placed_.emplace_back(w, w->geometry());
  if (auto* bar = findChild<QMenuBar*>(QStringLiteral("menu129")))
    placed_.emplace_back(bar, bar->geometry());
  setMinimumSize(templateSize_ / 2);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  const QSize remembered = QSettings(QStringLiteral("Quarvel"), QStringLiteral("Quarvel"))
                               .value(QString::fromLatin1(kSizeKey))
                               .toSize();
  // A remembered size is raised to the minimum in each direction by itself: with a minimum of 300
  // by 200, 250 by 500 becomes 300 by 500.
  if (remembered.isValid()) resize(remembered.expandedTo(minimumSize()));
}

// Places each widget from its recorded rectangle and the window's whole growth since the template,
// not from its last position, so repeated resizing causes no drift. With the window 40 wider and
// 30 taller, the tree grows by both, the menu bar widens by 40, the edit box moves down 30 and
// widens by 40, and the buttons move by both.
void MainDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int dx = width() - templateSize_.width(), dy = height() - templateSize_.height();
  for (auto& [widget, rect] : placed_) {
    QRect r = rect;
    if (widget == tree_) {
      r.setSize(r.size() + QSize(dx, dy));  // the tree takes what the window gains
    } else if (qobject_cast<QMenuBar*>(widget)) {
      r.setWidth(r.width() + dx);
    } else if (widget == edit_) {
      r.translate(0, dy);
      r.setWidth(r.width() + dx);
    } else {
      r.translate(dx, dy);
    }
    widget->setGeometry(r);
  }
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
    case kMenuExportGltf:
      OnExportGltf();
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

// Returns a bare name, to be used against the directory EnterFolderOf has just set. An empty
// result means a cancelled dialog or a folder that could not be entered; the latter has already
// been reported, so callers simply stop.
QString MainDialog::ChooseFile(bool save, const QString& filter) {
  const QString chosen =
      filter.isEmpty() ? (save ? ui_.SaveFileName(this) : ui_.OpenFileName(this))
                       : (save ? ui_.SaveFileName(this, filter) : ui_.OpenFileName(this, filter));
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

FileHandle MainDialog::OpenToRead(const QString& name, std::uint64_t limit) {
  // A regular file only: a directory, a device or a pipe is said so.
  std::string error;
  FileHandle in = OpenRegularFile(QFile::encodeName(name).constData(), limit, error);
  if (!in)
    ShowMessage(QStringLiteral("Cannot open \"%1\": %2.")
                    .arg(QDir::current().absoluteFilePath(name), QString::fromLocal8Bit(error)));
  return in;
}

// Takes a name relative to the current directory, so EnterFolderOf must have run. The whole file
// is read before the model is touched, so a failed read leaves the model and changes_ alone.
void MainDialog::LoadFile(const QString& name) {
  std::vector<char> bytes;
  std::string error;
  if (!ReadRegularFile(QFile::encodeName(name).constData(), kMaxModelFileBytes, bytes, error)) {
    ShowMessage(QStringLiteral("Cannot open \"%1\": %2.")
                    .arg(QDir::current().absoluteFilePath(name), QString::fromLocal8Bit(error)));
    return;
  }
  try {
    // MDX, or MDL text by the content; a text that cannot be read leaves
    // the model and the tree as they were.
    if (!mdl::LoadModelFile(model_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            bytes.size(), &store_, error)) {
      ShowMessage(QStringLiteral("Cannot read \"%1\": %2.")
                      .arg(name, QString::fromStdString(error)));
      return;
    }
  } catch (const std::exception& e) {
    // The tree past what it can hold, or memory run out: what was built
    // is shown, with the reason.
    loaded_ = true;
    loadedName_ = name;
    changes_ = 0;
    treeModel_.ShowNewItems();
    ShowMessage(QStringLiteral("Cannot load \"%1\" in full: %2.")
                    .arg(name, QString::fromLocal8Bit(e.what())));
    return;
  }
  // A new model: nothing of it is unsaved, whatever the load makes of it.
  loaded_ = true;
  loadedName_ = name;
  changes_ = 0;
  // The load wrote to store_ directly, so the tree model has to be told of the new items.
  treeModel_.ShowNewItems();
  loadedPath_ = QDir::current().absoluteFilePath(name);
  // The rows of an existing check window belong to the model before this load, so it checks again.
  if (check_) check_->Refresh();
  const std::string message = model_.LoadMessage();
  if (!message.empty())
    ShowMessage(QStringLiteral("%1: %2").arg(name, QString::fromStdString(message)));
}

// With save false this writes the vertices as OBJ, otherwise the model, as text or binary by its
// name. A failure is reported here, so callers need only the returned flag.
bool MainDialog::WriteFile(const QString& name, bool save) {
  std::string error;
  const bool written = WriteFileSafely(
      QFile::encodeName(name).toStdString(),
      [&](std::FILE* out) {
        if (!save) return model_.ExportObj(out);
        // A name ending in .mdl, any case, asks for the text form.
        if (!mdl::IsMdlName(QFile::encodeName(name).toStdString())) return model_.Save(out);
        const std::string text = mdl::SaveMdl(model_);
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
      },
      error);
  if (!written)
    ShowMessage(QStringLiteral("%1 (%2); nothing on disk was changed.")
                    .arg(save ? QStringLiteral("The model was not saved")
                              : QStringLiteral("The vertices were not exported"),
                         QString::fromLocal8Bit(error.c_str())));
  return written;
}

// Serves the command line and dropped files, where the path is already known and no file dialog is
// needed.
void MainDialog::LoadChosenFile(const QString& path) {
  if (!MayLoseChanges(QStringLiteral("loading another model"))) return;
  const QString name = EnterFolderOf(path);
  if (!name.isEmpty()) LoadFile(name);
  ShowEditText();
}

void MainDialog::OnLoad() {
  // Asked before the file dialog, as editors do: the choice of a file
  // comes after the decision about the one open.
  if (!MayLoseChanges(QStringLiteral("loading another model"))) return;
  const QString name = ChooseFile(false, kModelFiles);
  if (!name.isEmpty()) LoadFile(name);
  ShowEditText();
}

void MainDialog::OnSave() { SaveChosen(); }

// True only when a file was written. A cancelled dialog and a failed write both give false and
// leave changes_ set.
bool MainDialog::SaveChosen() {
  const QString name = ChooseFile(true, kModelFiles);
  const bool saved = !name.isEmpty() && WriteFile(name, true);
  if (saved) changes_ = 0;
  ShowEditText();
  return saved;
}

// Tells the caller whether it may go on and replace or leave the model. With the name and vertex
// bits set, the box lists "a new name, imported vertices".
bool MainDialog::MayLoseChanges(const QString& before) {
  if (!HasUnsavedChanges()) return true;
  QStringList what;
  if (changes_ & kNameChanged) what << QStringLiteral("a new name");
  if (changes_ & kVerticesChanged) what << QStringLiteral("imported vertices");
  if (changes_ & kSizesChanged) what << QStringLiteral("updated sizes");
  const QString text = QStringLiteral(
                           "The model \"%1\" has changes that were not saved (%2).\n"
                           "Save them before %3?")
                           .arg(loadedName_, what.join(QStringLiteral(", ")), before);
  switch (ui_.Question(this, text, QString::fromLatin1(res::kAppName),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                       QMessageBox::Save)) {
    case QMessageBox::Discard:
      return true;
    case QMessageBox::Save:
      // Choosing Save but then cancelling the file dialog also stops the caller; otherwise the
      // changes would be lost without a save.
      return SaveChosen();
    default:
      return false;
  }
}

// Escape and the window's close button reach this through QDialog, and the Exit commands call it
// directly, so one question covers them. Returning early leaves the window open.
void MainDialog::done(int result) {
  if (!MayLoseChanges(QStringLiteral("closing"))) return;
  // A maximised or full-screen size is not stored, so the size remembered earlier stays.
  if (!isMaximized() && !isFullScreen())
    QSettings(QStringLiteral("Quarvel"), QStringLiteral("Quarvel"))
        .setValue(QString::fromLatin1(kSizeKey), size());
  QDialog::done(result);
}

QString MainDialog::DroppedModel(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  // The first local .mdx file wins, in any letter case; others in the same drop are ignored.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && url.fileName().endsWith(QStringLiteral(".mdx"), Qt::CaseInsensitive))
      return url.toLocalFile();
  return {};
}

// Handles drag enter, move and drop alike, as Qt derives all three events from QDropEvent. The
// enter step must be accepted too, or the drop would not be delivered. False means that no model
// is being dragged and leaves the event to the caller.
bool MainDialog::TakeDrag(QEvent* event) {
  auto* drag = static_cast<QDropEvent*>(event);
  const QString path = DroppedModel(drag->mimeData());
  if (path.isEmpty()) return false;
  drag->acceptProposedAction();
  if (event->type() == QEvent::Drop) {
    // Loaded once the drop has ended: the program the file came from waits
    // for the drop to finish, and the question about changes may come first.
    QTimer::singleShot(0, this, [this, path] { LoadChosenFile(path); });
  }
  return true;
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeDrag(event)) event->ignore();
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeDrag(event)) event->ignore();
}

void MainDialog::dropEvent(QDropEvent* event) {
  if (!TakeDrag(event)) event->ignore();
}

void MainDialog::OnExport() {
  // Exported vertices are not a saved model, so changes_ keeps its bits.
  const QString name = ChooseFile(true);
  if (!name.isEmpty()) WriteFile(name, false);
}

void MainDialog::OnExportGltf() {
#ifdef QUARVEL_HAVE_GLTF
  const QString name = ChooseFile(true, QStringLiteral("glTF binary (*.glb);;All files (*)"));
  if (name.isEmpty()) return;
  GltfOptions options;
  options.modelPath = QFile::encodeName(loadedPath_).toStdString();
#ifdef QUARVEL_HAVE_VIEWER
  for (const QString& f : ModelViewerDialog::TextureFolders())
    options.textureFolders.push_back(QFile::encodeName(f).toStdString());
#endif
  const GltfExport exported = ExportGltf(model_, options);
  std::string error;
  if (!WriteFileSafely(
          QFile::encodeName(name).toStdString(),
          [&](std::FILE* out) {
            return std::fwrite(exported.glb.data(), 1, exported.glb.size(), out) ==
                   exported.glb.size();
          },
          error)) {
    ShowMessage(QStringLiteral("The glTF file was not written (%1); nothing on disk was changed.")
                    .arg(QString::fromLocal8Bit(error.c_str())));
    return;
  }
  // Never silently: one box naming each thing the file does not carry.
  if (!exported.messages.empty()) {
    QString text = QStringLiteral("\"%1\" is written; it does not carry:").arg(name);
    for (const std::string& line : exported.messages)
      text += QStringLiteral("\n- ") + QString::fromStdString(line);
    ShowMessage(text);
  }
#else
  ShowMessage(QStringLiteral("This build has no glTF export."));
#endif
}

void MainDialog::OnImport() {
  const QString name = ChooseFile(false);
  if (name.isEmpty()) return;
  const FileHandle in = OpenToRead(name, kMaxObjFileBytes);
  if (!in) return;
  // Positions are compared before and after instead of going by the import's message, so an import
  // that complains yet moved some vertices still counts as a change.
  const std::vector<float> before = Positions(model_);
  const std::string message = model_.ImportObj(in.get()).Message();
  if (!SameBits(before, Positions(model_))) changes_ |= kVerticesChanged;
  if (!message.empty())
    ShowMessage(QStringLiteral("%1: %2").arg(name, QString::fromStdString(message)));
}

void MainDialog::OnUpdate() {
  TakeEditText();
  MessageNotifier notifier(*this);
  const std::vector<std::int32_t> before = SizeFields(model_);
  const std::int32_t size = model_.UpdateSizes(notifier);
  if (before != SizeFields(model_)) changes_ |= kSizesChanged;
  editText_ = LabelText(IntText(size));
  ShowEditText();
}

void MainDialog::OnViewModel() {
#if QUARVEL_HAVE_VIEWER
  ModelViewerDialog viewer(model_, ui_);
  viewer.SetModelPath(loadedPath_);
  ui_.RunModal(viewer);
#endif
}

void MainDialog::OnTextures() {
  TextureEditorDialog dialog(ui_);
  dialog.texsChunk = &model_.texs;
  // The stored count is held to the entries present: -1 gives 0, and 5 with only 3 entries gives
  // 3, so the loop stays inside the vector.
  const auto count =
      std::min<std::size_t>(std::max(model_.texs.textureCount, 0), model_.texs.textures.size());
  for (std::size_t i = 0; i < count; ++i) {
    const QString path = TextureEditorDialog::PathText(model_.texs.textures[i]);
    ShowMessage(path);
    dialog.paths.push_back(path);
  }
  ui_.RunModal(dialog);
}

// Looks in the current folder, beside the program, then in the share folder next to it: for
// /opt/bin that is /opt/share/quarvel/help.htm. When none exists the first is returned, so that
// ShowPage has a path to name in its message.
QString MainDialog::FindHelpPage(const QString& currentFolder, const QString& programFolder) {
  const QString page = QDir(currentFolder).absoluteFilePath(QStringLiteral("help.htm"));
  const QDir program(programFolder);
  for (const QString& candidate :
       {page, program.absoluteFilePath(QStringLiteral("help.htm")),
        QDir::cleanPath(program.absoluteFilePath(QStringLiteral("../share/quarvel/help.htm")))})
    if (QFileInfo::exists(candidate)) return candidate;
  return page;
}

void MainDialog::OnCheck() {
  // Made on first use and then kept. The constructor already runs the check, so only a window that
  // exists needs Refresh.
  if (!check_)
    check_ = new CheckDialog(
        model_, store_, [this](TreeItem item) { SelectTreeItem(item); }, this);
  else
    check_->Refresh();
  check_->show();
  check_->raise();
  check_->activateWindow();
}

// Making another item current sets off OnSelectionChanged, so store_ and the edit box follow as if
// the user had clicked it.
void MainDialog::SelectTreeItem(TreeItem item) {
  const QModelIndex index = treeModel_.IndexOf(item);
  if (!index.isValid()) return;
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
}

void MainDialog::OnHelp() {
  // In a window of the program's own: a desktop without a web browser
  // would otherwise show nothing at all.
  if (!help_) help_ = new HelpDialog(this);
  help_->ShowPage(FindHelpPage(QDir::currentPath(), QCoreApplication::applicationDirPath()));
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void MainDialog::OnAbout() {
  AboutDialog about(this);
  ui_.RunModal(about);
}

TreeItem MainDialog::CaretItem() const { return treeModel_.Item(tree_->currentIndex()); }

// A null text in the result means that the item has nothing to edit; both callers test for it.
MainDialog::BoundText MainDialog::Bound(TreeItemData data) const {
  // Only texts the Model holds are ever bound; any other value is not
  // taken for an address.
  if (data && data == reinterpret_cast<TreeItemData>(model_.modl.name.data()))
    return {model_.modl.name.data(), ModlChunk::kNameSize};
  return {};
}

// Text typed but not yet taken with Enter is dropped here: the edit box is refilled from the
// model, or emptied when the new item has no bound text.
void MainDialog::OnSelectionChanged() {
  const TreeItem item = CaretItem();
  store_.Select(item);
  editText_.clear();
  const BoundText bound = Bound(store_.GetItemData(item));
  if (bound.text) editText_ = LabelText(FixedText(bound.text, bound.size));
  ShowEditText();
}

// Writes the edit box into the text of the current item: the user types there, then presses Enter
// in the tree. An item without bound text leaves the model untouched.
void MainDialog::OnTreeEnter() {
  TakeEditText();
  const TreeItem item = CaretItem();
  const TreeItemData data = store_.GetItemData(item);
  const BoundText bound = Bound(data);
  if (bound.text) {
    // Stored within the text's own size, the rest of it zeroed.
    const QByteArray bytes = editText_.toLatin1();
    // Cuts the text to the buffer. With a size of 8, say, "abc" copies 3 bytes and zeroes 5, while
    // 10 characters copy 8 and leave no closing zero, so readers must pass the size along.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), bound.size);
    const std::vector<char> before(bound.text, bound.text + bound.size);
    std::memcpy(bound.text, bytes.constData(), n);
    std::memset(bound.text + n, 0, bound.size - n);
    // The whole buffer is compared, so an Enter that stores the same bytes again does not lead to
    // a question about saving.
    if (!std::equal(before.begin(), before.end(), bound.text)) changes_ |= kNameChanged;
    store_.SetItemData(item, data);
    // The label is made from the stored bytes, not the typed text, so a name that was cut short
    // shows as it is stored.
    treeModel_.Relabel(item, FixedText(bound.text, bound.size));
  }
  ShowEditText();
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  // A dragged model is taken here before the edit box can insert its path as text; with anything
  // else the event goes on to the box.
  if (watched == edit_ && (event->type() == QEvent::DragEnter ||
                           event->type() == QEvent::DragMove || event->type() == QEvent::Drop))
    return TakeDrag(event) || QDialog::eventFilter(watched, event);
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter that ends an in-place label edit comes here from the editor;
      // it only ends the edit, as Enter in the tree never runs Update.
      if (tree_->hasFocus()) OnTreeEnter();
      // Consumed in both cases, so neither the tree nor a default button of the dialog acts on the
      // key.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainDialog::ShowEditText() { edit_->setText(editText_); }

// Must run before editText_ is used as the user's input; until then it holds what a handler last
// put there.
void MainDialog::TakeEditText() { editText_ = edit_->text(); }

}  // namespace quarvel
