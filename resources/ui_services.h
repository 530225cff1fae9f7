// The platform services the dialogs ask for: file choosing and message
// boxes. The program uses the real ones; tests put their own in so that no
// native dialog ever blocks them.
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace quarvel::res {

class UiServices {
 public:
  virtual ~UiServices() = default;
  // A message box with one OK button, waiting until it is closed.
  virtual void MessageBox(QWidget* owner, const QString& text, const QString& caption) = 0;
  // The chosen file's full path, or empty when the user cancelled.
  virtual QString OpenFileName(QWidget* owner) = 0;
  virtual QString SaveFileName(QWidget* owner) = 0;
  // With the file types offered ("A (*.a);;B (*.b)"); those without a
  // dialog of their own ignore them.
  virtual QString OpenFileName(QWidget* owner, const QString& filter) {
    (void)filter;
    return OpenFileName(owner);
  }
  virtual QString SaveFileName(QWidget* owner, const QString& filter) {
    (void)filter;
    return SaveFileName(owner);
  }
  // The chosen folder's full path, or empty when the user cancelled (or
  // when nothing can be asked, as here).
  virtual QString ChooseFolder(QWidget* owner);
  // A message box with the given buttons, waiting until one is chosen; the
  // escape button (Cancel, when it is one of them) when the box is closed
  // otherwise. The box runs through RunModal, so tests answer it there.
  virtual QMessageBox::StandardButton Question(QWidget* owner, const QString& text,
                                               const QString& caption,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton);
  // Runs a dialog modally and returns its result; tests drive the dialog
  // here instead of in a nested loop of its own.
  virtual int RunModal(QDialog& dialog);
};

// QMessageBox and QFileDialog.
UiServices& DefaultUiServices();

}  // namespace quarvel::res
