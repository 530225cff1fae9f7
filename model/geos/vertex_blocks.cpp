/*
 * Turns positions into OBJ vertex lines and reads them back in the same index order.
 */
#include "geos/vertex_blocks.h"

#include "tree/text_format.h"

namespace quarvel {

void VrtxBlock::ExportObj(std::string& out) const {
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Holds three numbers of up to 64 characters each; the five fixed characters fit in the extra
    // 8.
    char line[3 * 64 + 8];
    std::size_t n = 0;
    line[n++] = 'v';
    line[n++] = ' ';
    n += FormatFloat(line + n, x[i]);
    line[n++] = ' ';
    n += FormatFloat(line + n, y[i]);
    line[n++] = ' ';
    n += FormatFloat(line + n, z[i]);
    line[n++] = '\n';
    out.append(line, n);
  }
}

std::size_t VrtxBlock::ImportObj(ObjScanner& in) {
  std::size_t read = 0;
  for (std::size_t i = 0; i < x.size(); ++i) read += in.ReadVertex(x[i], y[i], z[i]);
  return read;
}

}  // namespace quarvel
