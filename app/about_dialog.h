// The About box, dialog 100.
#pragma once

#include <QDialog>

namespace quarvel {

class AboutDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace quarvel
