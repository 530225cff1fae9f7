// The help page in a window of the program's own: it needs no web browser,
// and it stays open beside the main window while the user works.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace quarvel {

class HelpDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit HelpDialog(QWidget* parent = nullptr);

  // Shows the page at `path`, or says that it is not there.
  void ShowPage(const QString& path);

  QTextBrowser& Browser() { return *browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

}  // namespace quarvel
