// quarvel: the editor window.
#include "editor_app.h"
#include "model.h"

namespace {

// The one Model, built before the application object and destroyed after it.
quarvel::Model theModel;
quarvel::EditorApp theApp(theModel);

}  // namespace

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
