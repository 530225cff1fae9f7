// The ASCII letter case: only A to Z fold, in every locale. A Turkish
// locale, built for the test with localedef into a temporary folder, lowers
// 'I' to a dotless i and 0xDD (a dotted capital I in ISO-8859-9) to 'i',
// and takes bytes above 127 for letters: none of that may reach the
// helpers.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "temp_folder.h"

namespace quarvel::test {
namespace {

void ExpectAsciiOnly() {
  struct Case {
    char in, lower;
    bool letter;
  };
  const Case cases[] = {
      {'A', 'a', true},        {'I', 'i', true},        {'Z', 'z', true},
      {'i', 'i', true},        {'z', 'z', true},        {'@', '@', false},
      {'[', '[', false},       {'`', '`', false},       {'{', '{', false},
      {'1', '1', false},       {'\xC0', '\xC0', false}, {'\xDD', '\xDD', false},
      {'\xFD', '\xFD', false}, {'\xFF', '\xFF', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.in)));
    EXPECT_EQ(AsciiLower(c.in), c.lower);
    EXPECT_EQ(AsciiLower(static_cast<int>(static_cast<unsigned char>(c.in))),
              static_cast<unsigned char>(c.lower));
    EXPECT_EQ(IsAsciiLetter(c.in), c.letter);
  }
  EXPECT_EQ(AsciiLower(EOF), EOF);
  EXPECT_EQ(AsciiLower(std::string_view("TEXTURES\\Icecrown\xDD.BLP")),
            "textures\\icecrown\xDD.blp");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("PORTRAIT", "Portrait"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xDD", "i"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC0", "\xE0"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("Stand", "Stan"));
  EXPECT_TRUE(HasExtension("Units\\A.TIF", ".tif"));
  EXPECT_TRUE(HasExtension("a.tif", ".TIF"));
  EXPECT_TRUE(HasExtension(".tga", ".tga"));
  EXPECT_FALSE(HasExtension("tga", ".tga"));
  EXPECT_FALSE(HasExtension(std::string("a.t") + '\xDD' + "f", ".tif"));
}

TEST(Ascii, FoldsOnlyTheLettersAToZ) { ExpectAsciiOnly(); }

TEST(Ascii, FoldsTheSameInATurkishLocale) {
  const TempFolder dir("locale");
  const std::string build = "localedef -i tr_TR -f ISO-8859-9 '" +
                            (dir / "tr_TR.ISO-8859-9").string() + "' >'" +
                            (dir / "localedef.log").string() + "' 2>&1";
  const bool built = std::system(build.c_str()) == 0;
  ::setenv("LOCPATH", dir.Path().c_str(), 1);
  const bool set = built && std::setlocale(LC_ALL, "tr_TR.ISO-8859-9") != nullptr;
  if (set) {
    // The locale is in force: <cctype> follows it.
    EXPECT_EQ(std::tolower('I'), 0xFD);
    EXPECT_EQ(std::tolower(0xDD), 'i');
    EXPECT_TRUE(std::isalpha(0xFD));
    ExpectAsciiOnly();
  }
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  if (!set) GTEST_SKIP() << "localedef could not build tr_TR.ISO-8859-9 (the locales package)";
}

}  // namespace
}  // namespace quarvel::test
