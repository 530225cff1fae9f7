// "Export glTF..." writes the model's glTF where the user chooses and says
// in one box what the file does not carry.
#include <gtest/gtest.h>

#include <string>

#include "app_test_support.h"
#include "gltf_export.h"

namespace quarvel::test {
namespace {

class GltfWindow : public MainWindowTest {};

TEST_F(GltfWindow, ExportWritesTheFileAndSaysWhatItLeftOut) {
  Load(QStringLiteral("hero.mdx"), GeosetModel("Hero", kTriangle, {0, 1, 2}));
  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("hero.glb")));
  Menu(MainDialog::kMenuExportGltf);
  const Bytes written = ReadBytes(dir.filePath(QStringLiteral("hero.glb")));
  ASSERT_GE(written.size(), 12u);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "glTF");
  EXPECT_EQ(ui.filters.back(), QStringLiteral("glTF binary (*.glb);;All files (*)"));
  // The same export's lines, in the box.
  const GltfExport expected = ExportGltf(model, {});
  ASSERT_FALSE(expected.messages.empty());
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("\"hero.glb\" is written; it does not carry:")));
  for (const std::string& line : expected.messages)
    EXPECT_TRUE(ui.boxes[0].text.contains(QString::fromStdString(line))) << line;
  // Cancelled: nothing is written, nothing said.
  ui.boxes.clear();
  ui.saveAnswers.push_back(QString());
  Menu(MainDialog::kMenuExportGltf);
  EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace quarvel::test
