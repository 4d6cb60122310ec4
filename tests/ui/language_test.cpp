#include "ui/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

constexpr uint16_t kGermanGermany = 0x0407;
constexpr uint16_t kEnglishUs = 0x0409;

struct ArgsCase {
  const char* name;
  std::vector<std::string> args;  // after the program name
  uint16_t windows;
  Language expected;
};

class ChooseLanguage : public testing::TestWithParam<ArgsCase> {};

TEST_P(ChooseLanguage, FromArgumentsOrWindows) {
  std::vector<std::string> args = {"glasshound.exe"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  EXPECT_EQ(choose_language(args, GetParam().windows), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseLanguage,
    testing::Values(
        ArgsCase{"UpperEn", {"--lang", "EN"}, kGermanGermany, Language::English},
        ArgsCase{"English", {"--lang", "english"}, kGermanGermany, Language::English},
        ArgsCase{"EnGb", {"--lang", "en-GB"}, kGermanGermany, Language::English},
        ArgsCase{"UpperDe", {"--lang", "DE"}, kEnglishUs, Language::German},
        ArgsCase{"Deutsch", {"--lang", "deutsch"}, kEnglishUs, Language::German},
        ArgsCase{"DeAt", {"--lang", "de-AT"}, kEnglishUs, Language::German},
        ArgsCase{"FrOnGermanWindows", {"--lang", "fr"}, kGermanGermany, Language::German},
        ArgsCase{"FrOnEnglishWindows", {"--lang", "fr"}, kEnglishUs, Language::English},
        ArgsCase{"OneByteValue", {"--lang", "e"}, kGermanGermany, Language::German},
        ArgsCase{"EmptyValue", {"--lang", ""}, kGermanGermany, Language::German},
        ArgsCase{
            "LastWithoutValue", {"--theme", "light", "--lang"}, kGermanGermany, Language::German},
        ArgsCase{"LastWithoutValueEnglish", {"--lang"}, kEnglishUs, Language::English},
        ArgsCase{
            "FirstOfTwoCounts", {"--lang", "de", "--lang", "en"}, kEnglishUs, Language::German},
        ArgsCase{"FirstUnusableStillCounts",
                 {"--lang", "fr", "--lang", "en"},
                 kGermanGermany,
                 Language::German},
        ArgsCase{
            "ValueIsAnotherOption", {"--lang", "--lang", "en"}, kGermanGermany, Language::German},
        ArgsCase{"OnlyExactOption", {"--lang=en"}, kGermanGermany, Language::German},
        ArgsCase{"OptionIsCaseSensitive", {"--LANG", "en"}, kGermanGermany, Language::German},
        ArgsCase{
            "AfterOtherOptions", {"--probe", "--lang", "En-us"}, kGermanGermany, Language::English},
        ArgsCase{"NoArguments", {}, kGermanGermany, Language::German}),
    [](const testing::TestParamInfo<ArgsCase>& p) { return std::string(p.param.name); });

TEST(ChooseLanguage, ProgramNameIsNotAnOption) {
  EXPECT_EQ(choose_language({"--lang", "en"}, kGermanGermany), Language::German);
  EXPECT_EQ(choose_language({}, kEnglishUs), Language::English);
}

struct WindowsCase {
  uint16_t langid;
  Language expected;
};

class WindowsLanguage : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsLanguage, PrimaryLanguageDecides) {
  EXPECT_EQ(choose_language({"glasshound.exe"}, GetParam().langid), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsLanguage,
    testing::Values(WindowsCase{0x0407, Language::German},   // Germany
                    WindowsCase{0x0807, Language::German},   // Switzerland
                    WindowsCase{0x0C07, Language::German},   // Austria
                    WindowsCase{0x1407, Language::German},   // Liechtenstein
                    WindowsCase{0x0007, Language::German},   // neutral German
                    WindowsCase{0x0409, Language::English},  // US English
                    WindowsCase{0x040C, Language::English},  // French
                    WindowsCase{0x0413, Language::English},  // Dutch
                    WindowsCase{0x0087, Language::English},  // 0x07 not in the low bits
                    WindowsCase{0x0000, Language::English}));

TEST(CurrentLanguage, KeepsWhatStartUpSet) {
  const Language before = current_language();
  set_language(Language::German);
  EXPECT_EQ(current_language(), Language::German);
  set_language(Language::English);
  EXPECT_EQ(current_language(), Language::English);
  set_language(before);
}

}  // namespace
}  // namespace gh
