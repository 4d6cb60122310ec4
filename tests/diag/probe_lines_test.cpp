/*
 * Pins the exact German text of the device probe's report lines, so a changed space, decimal or
 * quote fails a test. The two helpers build format entries from a four-letter code, and the tests
 * pass these or literal values to the line builders and compare whole strings. No state is shared,
 * so the tests can run in any order.
 */
#include "diag/probe_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

// The subtype GUIDs as Media Foundation defines them: the FOURCC read as a
// little-endian number, then {-0000-0010-8000-00AA00389B71}.
Guid fourcc_subtype(const char (&fourcc)[5]) {
  // Starting at the last letter leaves the first one in the lowest byte: "NV12" gives 0x3231564E.
  // The cast to uint8_t keeps a negative char from setting the higher bits.
  uint32_t first = 0;
  for (int i = 3; i >= 0; --i) first = (first << 8) | static_cast<uint8_t>(fourcc[i]);
  return Guid{first, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

FormatEntry entry(const char (&fourcc)[5], uint32_t w, uint32_t h) {
  FormatEntry e;
  e.subtype = fourcc_subtype(fourcc);
  e.width = w;
  e.height = h;
  // Every entry gets the same 60/1 rate, since the expected line shows names only.
  e.rate_num = 60;
  e.rate_den = 1;
  return e;
}

TEST(ProbeLines, PixelFormatsAreSortedAndEachNamedOnce) {
  // NV12 comes in at two sizes but is named once.
  EXPECT_EQ(probe_pixel_formats_line({entry("NV12", 1920, 1080), entry("NV12", 1280, 720), entry("YUY2", 1920, 1080)}),
            "Pixelformate der Karte: NV12, YUY2");
  EXPECT_EQ(probe_pixel_formats_line({entry("YUY2", 1920, 1080), entry("NV12", 1280, 720)}),
            "Pixelformate der Karte: NV12, YUY2");
  // An empty list still yields the prefix with its trailing space.
  EXPECT_EQ(probe_pixel_formats_line({}), "Pixelformate der Karte: ");
}

TEST(ProbeLines, IntervalsGiveMinimumMedianAndMaximum) {
  // Four pictures give three intervals; the median is the middle element (index 1).
  EXPECT_EQ(probe_interval_line(4, {20.0, 10.0, 30.0}), "4 Bilder in 5 s, Abstand ms: min 10.00, Median 20.00, max 30.00");
  // An even count of intervals takes the upper of the two middle ones.
  EXPECT_EQ(probe_interval_line(5, {16.0, 17.0, 16.5, 18.25}),
            "5 Bilder in 5 s, Abstand ms: min 16.00, Median 17.00, max 18.25");
  // One picture: no interval, the short line.
  EXPECT_EQ(probe_interval_line(1, {}), "1 Bilder in 5 s");
  EXPECT_EQ(probe_interval_line(0, {}), "0 Bilder in 5 s");
}

TEST(ProbeLines, DeviceAndChoiceLines) {
  EXPECT_EQ(probe_device_line("USB Video", -3), "Gerät: USB Video (Karte? -3)");
  // The link appears with its backslashes unescaped, unlike the chosen name below, which is quoted
  // and escaped.
  EXPECT_EQ(probe_link_line("\\\\?\\usb#vid_1"), "  \\\\?\\usb#vid_1");
  EXPECT_EQ(probe_raw_status_line(std::nullopt), "  Magewell-Status roh: None");
  std::vector<uint32_t> words(16, 0);
  // Two separate non-zero words among the sixteen reveal a shifted or reordered list.
  words[0] = 3;
  words[3] = 1920;
  EXPECT_EQ(probe_raw_status_line(words),
            "  Magewell-Status roh: Some([3, 0, 0, 1920, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])");
  EXPECT_EQ(probe_signal_line(std::nullopt), "  Magewell-Signal: None");
  EXPECT_EQ(probe_signal_line(Signal{1280, 720, 50.0, true}),
            "  Magewell-Signal: Some(Signal { width: 1280, height: 720, fps: 50.0, interlaced: true })");
  EXPECT_EQ(probe_chosen_line(std::nullopt), "Automatisch gewählt: None");
  EXPECT_EQ(probe_chosen_line(std::string("Pro Capture \"HDMI\"")), R"(Automatisch gewählt: Some("Pro Capture \"HDMI\""))");
  EXPECT_EQ(probe_sound_input_line("Line In (Testquelle)"), "Tonquelle: Line In (Testquelle)");
  EXPECT_EQ(probe_paired_input_line(std::nullopt), "Passende Tonquelle: None");
}

TEST(ProbeLines, FrameTestLines) {
  // 3110400 is 1920 × 1080 × 3 / 2, the size of one NV12 picture.
  EXPECT_EQ(probe_first_picture_line(PixelFormat::Nv12, 1920, 1080, 3110400, ColorInfo{}),
            "Erstes Bild: Nv12 1920x1080, 3110400 Bytes, Farbe ColorInfo { matrix: Bt709, full_range: false, hdr: Sdr, "
            "interlaced: None, pixel_aspect: (1, 1) }");
  EXPECT_EQ(probe_state_line({CaptureState::Kind::Busy, ""}), "Zustand: Busy");
  // The measured rate is rounded to two decimals, so 59.999 reads 60.00.
  EXPECT_EQ(probe_format_line("1920 × 1080 · 60 Hz · NV12", 12, std::nullopt, 59.999),
            "Format: 1920 × 1080 · 60 Hz · NV12 (12 Formate angeboten), Signal None, gemessen 60.00 fps");
}

}  // namespace
}  // namespace gh
