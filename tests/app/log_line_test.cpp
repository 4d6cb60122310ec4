#include "app/log_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace gh {
namespace {

StatisticsFigures typical() {
  StatisticsFigures f;
  f.adapter_name = "Radeon RX 6600";
  f.shown_per_second = 59.94;
  f.skipped = 2;
  f.passes = 61;
  f.wait_ms = 14.2;
  f.prepare_ms = 0.456;
  f.draw_ms = 1.5;
  f.present_ms = 0.25;
  f.longest_pass_ms = 3.999;
  f.client_width = 1920;
  f.client_height = 1080;
  f.hdr_output = false;
  f.delay_ms = 21.26;
  return f;
}

TEST(StatisticsLine, HasTheFixedFormatAndEndsWithOneLineFeed) {
  EXPECT_EQ(format_statistics_line(typical()),
            "Radeon RX 6600 | angezeigt 59.9/s | übersprungen 2 | Durchläufe 61 | warten 14.20 ms | "
            "umrechnen 0.46 ms | zeichnen 1.50 ms (davon Present 0.25) | längster 4.00 ms | "
            "Fenster 1920x1080 | HDR-Ausgabe false | Verzögerung 21.3 ms\n");
}

TEST(StatisticsLine, AllZeroAndEmptyName) {
  EXPECT_EQ(format_statistics_line(StatisticsFigures{}),
            " | angezeigt 0.0/s | übersprungen 0 | Durchläufe 0 | warten 0.00 ms | umrechnen 0.00 ms | "
            "zeichnen 0.00 ms (davon Present 0.00) | längster 0.00 ms | Fenster 0x0 | HDR-Ausgabe false | "
            "Verzögerung 0.0 ms\n");
}

TEST(StatisticsLine, RoundsToTheFixedNumberOfDecimals) {
  struct Case {
    double value;
    const char* one_decimal;   // as pictures per second
    const char* two_decimals;  // as waiting time
  };
  const Case cases[] = {
      {0.04, "0.0", "0.04"},      {0.05, "0.1", "0.05"},  // 0.05 is slightly above in binary
      {0.005, "0.0", "0.01"},     {2.675, "2.7", "2.67"},  // 2.675 is slightly below in binary
      {9.999, "10.0", "10.00"},   {119.88, "119.9", "119.88"},
      {1234567.891, "1234567.9", "1234567.89"},
  };
  for (const Case& c : cases) {
    StatisticsFigures f;
    f.shown_per_second = c.value;
    f.wait_ms = c.value;
    const std::string line = format_statistics_line(f);
    EXPECT_NE(line.find(std::string("angezeigt ") + c.one_decimal + "/s |"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("warten ") + c.two_decimals + " ms |"), std::string::npos) << line;
  }
}

TEST(StatisticsLine, HdrOutputIsWrittenAsTrueOrFalse) {
  StatisticsFigures f = typical();
  f.hdr_output = true;
  EXPECT_NE(format_statistics_line(f).find(" | HDR-Ausgabe true | "), std::string::npos);
  f.hdr_output = false;
  EXPECT_NE(format_statistics_line(f).find(" | HDR-Ausgabe false | "), std::string::npos);
}

TEST(StatisticsLine, KeepsANonAsciiAdapterNameAsUtf8) {
  StatisticsFigures f = typical();
  f.adapter_name = "Grafikkarte \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x84\xA2";  // "Grafikkarte äöü ™"
  const std::string line = format_statistics_line(f);
  EXPECT_EQ(line.rfind("Grafikkarte \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x84\xA2 | angezeigt 59.9/s", 0), 0u) << line;
}

TEST(StatisticsLine, KeepsTheDecimalPointUnderACommaLocale) {
  const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252", "German"};
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  for (const char* name : names) {
    if (std::setlocale(LC_ALL, name)) {
      found = name;
      break;
    }
  }
  if (!found) GTEST_SKIP() << "no German locale installed";
  const std::string line = format_statistics_line(typical());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_NE(line.find("angezeigt 59.9/s"), std::string::npos) << found << ": " << line;
  EXPECT_EQ(line.find(','), std::string::npos) << found << ": " << line;
}

TEST(DelayLines, OneLinePerPictureWithTwoDecimals) {
  EXPECT_EQ(format_delay_lines({}), "");
  EXPECT_EQ(format_delay_lines({{123456789.126, 16.666}, {0.0, 0.004}, {7.5, 2.675}}),
            "123456789.13 16.67\n0.00 0.00\n7.50 2.67\n");
}

}  // namespace
}  // namespace gh
