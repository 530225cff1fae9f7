/*
 * Fills the dialog from its resource template and has the button with id 1 accept it.
 */
#include "about_dialog.h"

#include <QPushButton>

#include "resources.h"

namespace quarvel {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  res::BuildDialog(*this, res::Dialog(100));
  connect(static_cast<QPushButton*>(res::Control(*this, 1)), &QPushButton::clicked, this,
          &QDialog::accept);
}

}  // namespace quarvel
