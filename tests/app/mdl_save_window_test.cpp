// "Save MDX" writes MDL text for a name ending in .mdl, any case, and MDX
// for any other; the model's file dialogs offer both kinds and all files.
#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

#include "app_test_support.h"
#include "mdl/mdl_syntax.h"

namespace quarvel::test {
namespace {

class MdlSaveWindow : public MainWindowTest {};

TEST_F(MdlSaveWindow, SaveWritesTextForMdlNamesAndTheDialogsOfferBothKinds) {
  const Bytes original = GeosetModel("Hero", kTriangle, {0, 1, 2});
  Load(QStringLiteral("hero.mdx"), original);
  for (const char* target : {"hero.mdl", "HERO2.MDL"}) {
    ui.saveAnswers.push_back(dir.filePath(QString::fromLatin1(target)));
    Click(MainDialog::kSaveButton);
    const Bytes written = ReadBytes(dir.filePath(QString::fromLatin1(target)));
    const std::string text(written.begin(), written.end());
    mdl::Tree tree;
    std::string error;
    ASSERT_TRUE(mdl::Parse(text, tree, error)) << target << ": " << error;
    std::vector<std::string> blocks;
    for (mdl::Item item : tree.Top()) blocks.emplace_back(item.Text());
    EXPECT_EQ(blocks, (std::vector<std::string>{"Version", "Model", "Geoset"})) << target;
    EXPECT_NE(text.find("Model \"Hero\" {"), std::string::npos) << target;
  }
  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("hero.mdl.mdx")));
  Click(MainDialog::kSaveButton);
  EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("hero.mdl.mdx"))), original);
  EXPECT_TRUE(ui.boxes.empty());
  // One load and three saves, each through the model's file types.
  const QString types = QStringLiteral("MDX models (*.mdx);;MDL text (*.mdl);;All files (*)");
  EXPECT_EQ(ui.filters, std::vector<QString>(4, types));
}

}  // namespace
}  // namespace quarvel::test
