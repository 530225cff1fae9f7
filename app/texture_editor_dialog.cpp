#include "texture_editor_dialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "resources.h"
#include "tree/text_format.h"
#include "tree/tree_store.h"
#include "tree_store_model.h"

namespace quarvel {

TextureEditorDialog::TextureEditorDialog(res::UiServices& ui, QWidget* parent)
    : QDialog(parent), ui_(ui) {
  res::BuildDialog(*this, res::Dialog(132));
  list_ = static_cast<QListWidget*>(res::Control(*this, kListId));
  pathEdit_ = static_cast<QLineEdit*>(res::Control(*this, kPathEditId));
  idEdit_ = static_cast<QLineEdit*>(res::Control(*this, kIdEditId));
  // OK fills the list and leaves the dialog open; only the close box and
  // Escape close it.
  connect(static_cast<QPushButton*>(res::Control(*this, kOkId)), &QPushButton::clicked, this,
          &TextureEditorDialog::OnOk);
  ShowTexts();
  list_->addItem(QStringLiteral("Testing"));
}

QString TextureEditorDialog::PathText(const Texture& texture) {
  // The path's control bytes show as \xNN, not as nothing.
  std::string shown;
  AppendShownText(shown, FixedText(texture.path.data(), 256));
  return LabelText(shown);
}

void TextureEditorDialog::OnOk() {
  list_->clear();
  std::size_t count = 0;
  if (texsChunk) count = static_cast<std::size_t>(std::max(texsChunk->textureCount, 0));
  // Every texture is listed, however many the chunk holds.
  count = std::min(count, paths.size());
  for (std::size_t i = 0; i < count; ++i) {
    ui_.MessageBox(this, paths[i], QString::fromLatin1(res::kAppName));
    list_->addItem(paths[i]);
  }
  ShowTexts();
}

void TextureEditorDialog::ShowTexts() {
  pathEdit_->setText(pathText_);
  idEdit_->setText(idText_);
}

}  // namespace quarvel
