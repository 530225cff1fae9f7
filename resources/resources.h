// The program's resources: dialog templates 100, 102, 130, 131 and 132,
// menus 103 and 129, string 101, icon 128 and the version, and the builder
// that turns a template into a Qt dialog.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include "dialog_template.h"
#include "quarvel_version.h"

class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace quarvel::res {

inline constexpr char kVersion[] = QUARVEL_VERSION;
// The application's name, the caption of its message boxes.
inline constexpr char kAppName[] = "Quarvel";

const DialogTemplate& Dialog(int id);
const MenuTemplate& Menu(int id);
QString String(int id);
QIcon Icon(int id);  // 128: 32 by 32 and 16 by 16, 16 colours
// Icon 128 as one image `size` pixels square (1 to 1024): the icon's own
// pictures at 32 and 16, the same drawing in the same colours at any other
// size (the desktop's icon theme wants 22, 48, 256 and more). Null for any
// other id.
QImage IconImage(int id, int size);

// Creates the template's controls in `dialog`, in tab order, and sizes the
// dialog. Dialog units become pixels through the dialog font's average
// character width and height (x = units * width / 4, y = units * height / 8),
// the font asked for as "MS Sans Serif" at the template's size, the system's
// sans-serif taken where it is missing. Every control carries its id in the
// property "controlId" and the object name "control<id>".
void BuildDialog(QDialog& dialog, const DialogTemplate& t);

// The control with `id` that BuildDialog created, or null.
QWidget* Control(const QWidget& dialog, int id);

// Fills a menu bar, or a popup menu, from a menu template; each action
// carries its command id in the property "commandId".
void BuildMenuBar(QMenuBar& bar, const MenuTemplate& menu);
void BuildPopup(QMenu& popup, const MenuItem& item);

}  // namespace quarvel::res
