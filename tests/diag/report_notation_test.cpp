/*
 * Pins the notation that turns values into report text: numbers, quoted strings, optionals, lists,
 * records and the capture types. The later tests build on the earlier rules, because optionals and
 * records wrap text that another formatter has already produced. Each check compares one complete
 * string and needs no setup from another test.
 */
#include "diag/report_notation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace gh {
namespace {

TEST(ReportNotation, NumbersAreShortestWithAtLeastOneDecimal) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {60.0, "60.0"}, {59.94, "59.94"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {0.0, "0.0"},
      {60000.0 / 1001.0, "59.94005994005994"}, {1.0 / 3.0, "0.3333333333333333"},
  };
  // The streamed value tells which row failed, as all rows share this one check.
  for (const auto& c : cases) EXPECT_EQ(report::number(c.value), c.text) << c.value;
}

TEST(ReportNotation, TextsAreQuotedWithEscapes) {
  EXPECT_EQ(report::text("Karte \"A\" \\ B"), R"("Karte \"A\" \\ B")");
  EXPECT_EQ(report::text("a\nb\tc\r"), R"("a\nb\tc\r")");
  EXPECT_EQ(report::text(std::string("x\x01y", 3)), R"("x\u{1}y")");
  EXPECT_EQ(report::text("Gerät"), "\"Gerät\"");  // UTF-8 stays as it is
  EXPECT_EQ(report::text(""), "\"\"");
}

TEST(ReportNotation, OptionalsListsAndRecords) {
  // The formatter is passed along as an argument; an empty optional gives None without quotes.
  EXPECT_EQ(report::optional(std::optional<std::string>{}, report::text), "None");
  EXPECT_EQ(report::optional(std::optional<std::string>{"USB"}, report::text), "Some(\"USB\")");
  EXPECT_EQ(report::list({}), "[]");
  EXPECT_EQ(report::list({"1", "2", "3"}), "[1, 2, 3]");
  // Field values go in as finished text, so the string brings its own quotes.
  EXPECT_EQ(report::record("R", {{"a", "1"}, {"b", "\"x\""}}), "R { a: 1, b: \"x\" }");
  const std::optional<Signal> signal = Signal{1920, 1080, 60.0, false};
  EXPECT_EQ(report::optional(signal, report::signal),
            "Some(Signal { width: 1920, height: 1080, fps: 60.0, interlaced: false })");
}

TEST(ReportNotation, FixedTwoDecimalsRoundToNearest) {
  EXPECT_EQ(report::fixed2(16.666666), "16.67");
  EXPECT_EQ(report::fixed2(25.0), "25.00");
  EXPECT_EQ(report::fixed2(0.004), "0.00");
}

TEST(ReportNotation, CaptureTypes) {
  EXPECT_EQ(report::capture_state({CaptureState::Kind::Running, ""}), "Running");
  EXPECT_EQ(report::capture_state({CaptureState::Kind::NoDevice, ""}), "NoDevice");
  // The detail text shows up quoted in parentheses for Failed, while Running and NoDevice above
  // are bare names.
  EXPECT_EQ(report::capture_state({CaptureState::Kind::Failed, "0xc00d36b4"}), "Failed(\"0xc00d36b4\")");
  EXPECT_EQ(report::pixel_format(PixelFormat::P010), "P010");
  EXPECT_EQ(report::pixel_format(PixelFormat::Uyvy), "Uyvy");
  ColorInfo color;
  color.matrix = Matrix::Bt2020;
  color.hdr = Transfer::Pq;
  // The field order is written as an optional flag: TopFirst becomes Some(true), and the default
  // below becomes None.
  color.interlaced = Interlacing::TopFirst;
  color.pixel_aspect = {16, 15};
  EXPECT_EQ(report::color_info(color),
            "ColorInfo { matrix: Bt2020, full_range: false, hdr: Pq, interlaced: Some(true), pixel_aspect: (16, 15) }");
  EXPECT_EQ(report::color_info(ColorInfo{}),
            "ColorInfo { matrix: Bt709, full_range: false, hdr: Sdr, interlaced: None, pixel_aspect: (1, 1) }");
}

}  // namespace
}  // namespace gh
