#include "help_dialog.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quarvel {

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Quarvel help"));
  browser_ = new QTextBrowser(this);
  // A link out of the page goes to the desktop's handler; links inside it
  // stay here.
  browser_->setOpenExternalLinks(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(640, 720);
}

void HelpDialog::ShowPage(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    browser_->setSource(QUrl());
    browser_->setPlainText(QStringLiteral("The help page \"%1\" is not there.").arg(path));
    return;
  }
  const QUrl page = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  // The same page again is read again: it may have changed on disk.
  if (browser_->source() == page)
    browser_->reload();
  else
    browser_->setSource(page);
  if (!browser_->documentTitle().isEmpty()) setWindowTitle(browser_->documentTitle());
}

}  // namespace quarvel
