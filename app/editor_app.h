// The application object: starts the main window modally and ends the
// program when it closes.
#pragma once

#include <QStringList>

#include "model.h"
#include "ui_services.h"

namespace quarvel {

class EditorApp {
 public:
  explicit EditorApp(Model& model) : model_(model) {}

  // The program's start-up: `quarvel [FILE]` opens the main window, with
  // FILE loaded as if chosen in "Load MDX"; `quarvel --version` prints the
  // version. Returns the exit status.
  int Run(int argc, char** argv);

  // Start-up once the application object exists: the main window runs
  // modally through `ui`; `args` are the program's arguments, its name
  // first. Returns the exit status.
  int Start(const QStringList& args, res::UiServices& ui);

 private:
  Model& model_;
};

}  // namespace quarvel
