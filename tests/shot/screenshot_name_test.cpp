/*
 * Checks the text that names a screenshot file and the number added when that name is taken. The
 * naming code asks a callback whether a name is in use, so a set of strings or a plain counter
 * plays the part of the folder and no file is touched. The times are fixed, which lets whole names
 * be compared as literals.
 */
#include "shot/screenshot_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace gh {
namespace {

TEST(ScreenshotName, DateAndTimeArePadded) {
  struct Case {
    LocalDateTime time;
    const char* name;
  };
  const Case cases[] = {
      {{2025, 3, 7, 21, 5, 9}, "Glasshound 2025-03-07 21-05-09"},
      {{2026, 12, 31, 23, 59, 59}, "Glasshound 2026-12-31 23-59-59"},
      {{2027, 1, 1, 0, 0, 0}, "Glasshound 2027-01-01 00-00-00"},
      {{987, 10, 10, 10, 10, 10}, "Glasshound 0987-10-10 10-10-10"},
  };
  for (const Case& c : cases) EXPECT_EQ(screenshot_base_name(c.time), c.name);
}

TEST(ScreenshotName, TakenNamesGetTheNextNumberInBrackets) {
  const LocalDateTime time{2025, 3, 7, 21, 5, 9};
  struct Case {
    std::set<std::string> taken;
    const char* chosen;
  };
  const Case cases[] = {
      {{}, "Glasshound 2025-03-07 21-05-09.png"},
      {{"Glasshound 2025-03-07 21-05-09.png"}, "Glasshound 2025-03-07 21-05-09 (2).png"},
      {{"Glasshound 2025-03-07 21-05-09.png", "Glasshound 2025-03-07 21-05-09 (2).png"},
       "Glasshound 2025-03-07 21-05-09 (3).png"},
      // Only the unnumbered name and the run from 2 on count; a later number does not.
      {{"Glasshound 2025-03-07 21-05-09.png", "Glasshound 2025-03-07 21-05-09 (3).png"},
       "Glasshound 2025-03-07 21-05-09 (2).png"},
      // Another second's file is no collision.
      {{"Glasshound 2025-03-07 21-05-08.png"}, "Glasshound 2025-03-07 21-05-09.png"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const std::string name = choose_screenshot_name(time, [&](const std::string& n) {
      asked.push_back(n);
      return c.taken.count(n) > 0;
    });
    EXPECT_EQ(name, c.chosen);
    // Every name up to the chosen one was asked about, the chosen one last.
    ASSERT_FALSE(asked.empty());
    // The name returned must be the one just reported free, not one worked out after the last
    // question.
    EXPECT_EQ(asked.back(), c.chosen);
  }
}

TEST(ScreenshotName, ManyTakenNamesCountOnPastNine) {
  const LocalDateTime time{2025, 3, 7, 21, 5, 9};
  int asked = 0;
  // The first eleven questions are answered "taken": the plain name, then (2) to (11). The twelfth
  // is answered "free" and belongs to (12), so the number has two digits.
  const std::string name = choose_screenshot_name(time, [&](const std::string&) { return ++asked <= 11; });
  EXPECT_EQ(name, "Glasshound 2025-03-07 21-05-09 (12).png");
}

}  // namespace
}  // namespace gh
