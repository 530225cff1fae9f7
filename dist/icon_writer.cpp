// quarvel_icon_writer DIR SIZE...: writes icon 128 as DIR/SIZExSIZE/apps/quarvel.png
// for each size, the icon theme's layout, so that the installed icons are
// the program's own drawing and never a copy kept by hand.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "resources.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: quarvel_icon_writer DIR SIZE...\n", stderr);
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QImage image = quarvel::res::IconImage(128, size);
    if (image.isNull()) {
      std::fprintf(stderr, "quarvel_icon_writer: no icon of size '%s'\n", argv[i]);
      return 2;
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = root.filePath(folder + QStringLiteral("/quarvel.png"));
    if (!root.mkpath(folder) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "quarvel_icon_writer: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
