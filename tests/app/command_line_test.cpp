#include <gtest/gtest.h>

#include "app/command_line.h"

namespace gh {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, FollowsTheWindowsRules) {
  EXPECT_EQ(split_command_line(GetParam().line), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    testing::Values(
        SplitCase{"glasshound.exe", {"glasshound.exe"}},
        SplitCase{"\"C:\\Program Files\\gh.exe\" --probe", {"C:\\Program Files\\gh.exe", "--probe"}},
        // The program path takes backslashes literally, even before a quote.
        SplitCase{"C:\\a\\\"b c\" x", {"C:\\a\\b c", "x"}},
        SplitCase{"gh  a\t\tb   ", {"gh", "a", "b"}},
        SplitCase{"gh \"a b\" c", {"gh", "a b", "c"}},
        SplitCase{"gh a\\\\b", {"gh", "a\\\\b"}},
        SplitCase{"gh a\\\\\"b c\"", {"gh", "a\\b c"}},
        SplitCase{"gh a\\\"b", {"gh", "a\"b"}},
        SplitCase{"gh a\\\\\\\"b", {"gh", "a\\\"b"}},
        SplitCase{"gh \"a\"\"b\"", {"gh", "a\"b"}},
        SplitCase{"gh \"\"", {"gh", ""}},
        SplitCase{"gh \"unterminated arg", {"gh", "unterminated arg"}},
        SplitCase{"gh --lang \"de\"", {"gh", "--lang", "de"}}));

struct OptionCase {
  std::vector<std::string> args;
  StartMode mode;
  bool frames;
  bool light;
};

class StartOptionsTable : public testing::TestWithParam<OptionCase> {};

TEST_P(StartOptionsTable, PicksTheMode) {
  const StartOptions o = parse_start_options(GetParam().args);
  EXPECT_EQ(o.mode, GetParam().mode);
  EXPECT_EQ(o.probe_frames, GetParam().frames);
  EXPECT_EQ(o.light_theme, GetParam().light);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartOptionsTable,
    testing::Values(
        OptionCase{{"gh"}, StartMode::Viewer, false, false},
        OptionCase{{"gh", "--probe", "--vergleich"}, StartMode::Comparison, false, false},
        OptionCase{{"gh", "--vergleich", "--probe", "--frames"}, StartMode::Comparison, false, false},
        OptionCase{{"gh", "--frames", "--probe"}, StartMode::Probe, true, false},
        OptionCase{{"gh", "--probe"}, StartMode::Probe, false, false},
        OptionCase{{"gh", "--frames"}, StartMode::Viewer, false, false},
        OptionCase{{"gh", "--PROBE"}, StartMode::Viewer, false, false},
        OptionCase{{"gh", "--theme", "light"}, StartMode::Viewer, false, true},
        OptionCase{{"gh", "--theme"}, StartMode::Viewer, false, false},
        OptionCase{{"gh", "--theme", "Light"}, StartMode::Viewer, false, false},
        OptionCase{{"gh", "--theme", "dark", "--theme", "light"}, StartMode::Viewer, false, false},
        OptionCase{{"gh", "x", "--theme", "light", "--lang", "en"}, StartMode::Viewer, false, true},
        // The program path itself is never an option.
        OptionCase{{"--probe"}, StartMode::Viewer, false, false}));

}  // namespace
}  // namespace gh
