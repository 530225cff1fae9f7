/*
 * Loads a one-chunk model file, looks for the model's name in the printed tree and saves it back
 * byte for byte.
 */
#include <gtest/gtest.h>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

TEST(Smoke, ModlRoundTrip) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("Hero")).Build();
  Model model;
  std::string tree = LoadAndPrint(model, file);
  EXPECT_NE(tree.find("Hero"), std::string::npos) << tree;
  EXPECT_EQ(model.SaveBytes(), file);
}

}  // namespace
}  // namespace quarvel::test
