// "Save MDX" writes MDL text for a name ending in .mdl, any case, and MDX
// for any other; the model's file dialogs offer both kinds and all files.
// "Load MDX" reads MDL text by its content, and a text it cannot read
// leaves the model and the tree as they were.
#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

#include "app_test_support.h"
#include "mdl/mdl_syntax.h"

namespace quarvel::test {
namespace {

class MdlWindow : public MainWindowTest {
 protected:
  std::string Shown() { return PrintItemModel(dialog->TreeModel()); }
};

TEST_F(MdlWindow, SaveWritesTextForMdlNamesAndTheDialogsOfferBothKinds) {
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

TEST_F(MdlWindow, LoadReadsTextAndATextItCannotReadChangesNothing) {
  const Bytes original = GeosetModel("Hero", kTriangle, {0, 1, 2});
  Load(QStringLiteral("hero.mdx"), original);
  ui.saveAnswers.push_back(dir.filePath(QStringLiteral("hero.mdl")));
  Click(MainDialog::kSaveButton);
  const Bytes text = ReadBytes(dir.filePath(QStringLiteral("hero.mdl")));
  const std::string once = Shown();

  // The text, under a name of the other kind, loads as a second root that
  // shows what the first does.
  Load(QStringLiteral("text.mdx"), text);
  EXPECT_TRUE(ui.boxes.empty());
  const std::string both = Shown();
  EXPECT_EQ(both.substr(0, once.size()), once);
  EXPECT_EQ(both.substr(once.size()), once);
  EXPECT_EQ(model.SaveBytes(), original);

  // A text cut in the middle of a block: one box says where, and nothing
  // of it reaches the model or the tree.
  const std::string cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2));
  Load(QStringLiteral("cut.mdl"), Bytes(cut.begin(), cut.end()));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Cannot read \"cut.mdl\": line ")))
      << ui.boxes[0].text.toStdString();
  EXPECT_EQ(Shown(), both);
  EXPECT_EQ(model.SaveBytes(), original);
}

}  // namespace
}  // namespace quarvel::test
