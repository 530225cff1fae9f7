// The texture list, dialog 132: the texture paths of the loaded model in a
// list with two edit boxes beside it. It changes nothing in the Model.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "chunks/texs_chunk.h"
#include "ui_services.h"

class QLineEdit;
class QListWidget;

namespace quarvel {

class TextureEditorDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOkId = 1031;
  static constexpr int kPathEditId = 1027;
  static constexpr int kIdEditId = 1029;
  static constexpr int kListId = 1030;

  explicit TextureEditorDialog(res::UiServices& ui, QWidget* parent = nullptr);

  // A texture's path as the list shows it: its 256 bytes up to the first
  // zero byte.
  static QString PathText(const Texture& texture);

  // The OK button: the list gets the paths again, one message box each.
  void OnOk();

  QListWidget& List() { return *list_; }

  // Set by the opener before the dialog runs.
  const TexsChunk* texsChunk = nullptr;
  std::vector<QString> paths;  // one per texture, in texture order

 private:
  // Data exchange towards the controls.
  void ShowTexts();

  res::UiServices& ui_;
  QListWidget* list_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QLineEdit* idEdit_ = nullptr;
  QString pathText_;
  QString idText_;
};

}  // namespace quarvel
