// What the window tests share: platform services that answer file dialogs
// from a queue and record message boxes instead of showing them, modal
// dialogs driven by the test, the main window set up over a folder of the
// test's own, the tree read back through the item model as the command line
// prints it, and small fixtures.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main_dialog.h"
#include "mdx_builder.h"
#include "ui_services.h"

class QAbstractItemModel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace quarvel::test {

class FakeUi final : public res::UiServices {
 public:
  struct Box {
    QWidget* owner;
    QString text, caption;
  };

  void MessageBox(QWidget* owner, const QString& text, const QString& caption) override {
    boxes.push_back({owner, text, caption});
  }
  // The next queued answer; empty (cancelled) when none is queued.
  QString OpenFileName(QWidget*) override { return Next(openAnswers); }
  QString SaveFileName(QWidget*) override { return Next(saveAnswers); }
  // The model's dialogs name their file types; each is kept in `filters`.
  QString OpenFileName(QWidget*, const QString& filter) override {
    filters.push_back(filter);
    return Next(openAnswers);
  }
  QString SaveFileName(QWidget*, const QString& filter) override {
    filters.push_back(filter);
    return Next(saveAnswers);
  }
  // Shows the dialog, lets `drive` work on it (when set), then closes it.
  int RunModal(QDialog& dialog) override;

  std::vector<QString> BoxTexts() const;

  std::deque<QString> openAnswers, saveAnswers;
  std::vector<QString> filters;
  std::vector<Box> boxes;
  std::vector<QString> dialogsRun;  // window titles, in order
  std::function<void(QDialog&)> drive;

 private:
  static QString Next(std::deque<QString>& answers);
};

// The item model's tree printed like TreeStore::Print and quarvel-cli's
// "tree": one item a line, two blanks per level, escapes for control bytes.
std::string PrintItemModel(const QAbstractItemModel& model);

// `quarvel-cli load FILE tree`.
std::string CliTree(const std::string& file);

// Writes bytes to `name` in `dir`; returns the full path.
QString WriteTemp(const QTemporaryDir& dir, const QString& name, const Bytes& bytes);
// The whole file at `path`.
Bytes ReadBytes(const QString& path);

// The three vertices of the small geoset the window tests load.
inline const std::vector<float> kTriangle = {1, 2, 3, -4.5f, 0.25f, 6, 7, 8, 9};

// A small model: header, MODL with `name`, and one geoset of the given
// vertices and triangle indices.
Bytes GeosetModel(std::string_view name, const std::vector<float>& xyz,
                  const std::vector<std::uint16_t>& indices);

// A model with a TEXS chunk of the given paths (each cut or zero-padded to
// 256 bytes).
Bytes TextureModel(const std::vector<std::string>& paths);

// Shows `window` and waits, up to a few seconds, until it is on the screen
// and has the keyboard; false if it never got there.
bool ShowActive(QWidget& window);

// The main window over a model of its own, with a new temporary folder as
// the current folder; the file dialogs are answered from `ui`. Public, so
// that tables of cases can drive the window through it.
class MainWindowTest : public testing::Test {
 public:
  void SetUp() override;

  // A new window on the same model and services, shown and active (the one
  // before goes).
  void Open();

  QPushButton& Button(int id);
  void Click(int id);
  // Triggers the menu item of `command`.
  void Menu(int command);
  QLineEdit& Edit() { return dialog->EditBox(); }
  QTreeView& Tree() { return dialog->TreeControl(); }
  // Writes `bytes` to `name` in the folder and loads it with Load MDX; the
  // file's path.
  QString Load(const QString& name, const Bytes& bytes);

  QTemporaryDir dir;
  Model model;
  FakeUi ui;
  std::unique_ptr<MainDialog> dialog;
};

}  // namespace quarvel::test
