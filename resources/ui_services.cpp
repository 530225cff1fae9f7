/*
 * Asks the user through Qt's message boxes and file dialogs, behind the UiServices interface.
 * Question builds its box and hands it to the virtual RunModal, so an override can answer it
 * there, while the Qt class's MessageBox runs its box directly. File choosing goes to
 * QFileDialog's static functions, and the one shared services object holds no state of its own.
 */
#include "ui_services.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace quarvel::res {

int UiServices::RunModal(QDialog& dialog) { return dialog.exec(); }

QString UiServices::ChooseFolder(QWidget*) { return {}; }

QMessageBox::StandardButton UiServices::Question(QWidget* owner, const QString& text,
                                                 const QString& caption,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) {
  QMessageBox box(QMessageBox::Warning, caption, text, buttons, owner);
  // PlainText keeps Qt from guessing the format, so a message with angle brackets in it shows as
  // written.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(defaultButton);
  if (buttons & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
  RunModal(box);
  QAbstractButton* chosen = box.clickedButton();
  // clickedButton is null when RunModal came back without a button pressed, as an override may do;
  // the answer is then Cancel, even if it was not among the buttons.
  return chosen ? box.standardButton(chosen) : QMessageBox::Cancel;
}

namespace {

class QtUiServices final : public UiServices {
 public:
  void MessageBox(QWidget* owner, const QString& text, const QString& caption) override {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }

  // No filter, no default extension, no initial name; the read-only box
  // never shows and replacing a file is confirmed (the save dialog's own
  // behaviour).
  QString OpenFileName(QWidget* owner) override {
    return QFileDialog::getOpenFileName(owner, {}, {}, {}, nullptr, {});
  }
  QString SaveFileName(QWidget* owner) override {
    return QFileDialog::getSaveFileName(owner, {}, {}, {}, nullptr, {});
  }
  QString OpenFileName(QWidget* owner, const QString& filter) override {
    return QFileDialog::getOpenFileName(owner, {}, {}, filter, nullptr, {});
  }
  QString SaveFileName(QWidget* owner, const QString& filter) override {
    return QFileDialog::getSaveFileName(owner, {}, {}, filter, nullptr, {});
  }

  QString ChooseFolder(QWidget* owner) override {
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Texture folder"));
  }
};

}  // namespace

UiServices& DefaultUiServices() {
  // Built on the first call and kept until the program exits, so the reference stays valid for
  // callers.
  static QtUiServices services;
  return services;
}

}  // namespace quarvel::res
