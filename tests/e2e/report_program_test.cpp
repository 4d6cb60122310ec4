// The diagnostic reports of the real program, read from its standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "driver/program_driver_win.h"
#include "support/fake_card_win.h"
#include "support/unix_sound_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A test source of 64 × 36 NV12 frames at 60 Hz.
std::wstring write_test_source(const TempFolder& folder) {
  std::string frames;
  for (int i = 0; i < 8; ++i) frames += std::string(64 * 36, static_cast<char>(16 + 24 * i)) + std::string(32 * 18 * 2, '\x80');
  write_file(folder.path() + L"\\bars.yuv", frames);
  const std::wstring description = folder.path() + L"\\quelle.json";
  write_file(description, R"({"file": "bars.yuv", "format": "NV12", "width": 64, "height": 36, "fps": 60.0})");
  return description;
}

TEST(ComparisonReport, WithoutACardNeitherRouteDeliversAndTheTestSourceAloneIsUnclear) {
  TempFolder folder;
  const std::wstring source = write_test_source(folder);
  // Both runs take their fixed 14 s; they run side by side.
  auto none_run = std::async(std::launch::async, [] {
    return run_report(L"--vergleich", {{L"GLASSHOUND_TESTQUELLE", std::nullopt}}, 40000);
  });
  const auto with_source = run_report(L"--vergleich", {{L"GLASSHOUND_TESTQUELLE", source}}, 40000);
  const auto none = none_run.get();
  ASSERT_TRUE(none) << "did not end";
  EXPECT_EQ(none->exit_code, 0u);
  EXPECT_EQ(none->output,
            "Direktweg: None, None, 0.00 Bilder/s, 0 Bilder\n"
            "Windows-Weg: None, None, 0.00 Bilder/s, 0 Bilder\n"
            "Keine Bilder eindeutig zugeordnet (0 unklar) – bewegt sich das Bild?\n");

  ASSERT_TRUE(with_source) << "did not end";

  EXPECT_EQ(with_source->exit_code, 0u);
  const std::vector<std::string> lines = lines_of(with_source->output);
  ASSERT_EQ(lines.size(), 3u) << with_source->output;
  // The test source is no card of the maker: the direct route delivers nothing.
  EXPECT_EQ(lines[0].rfind("Direktweg: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(", 0 Bilder"), std::string::npos) << lines[0];
  // The Windows route plays the source at 60 Hz for 10 s.
  const std::string windows_prefix = "Windows-Weg: Some(OtherCard), Some(\"64 × 36  ·  60 Hz  ·  NV12\"), ";
  ASSERT_EQ(lines[1].rfind(windows_prefix, 0), 0u) << lines[1];
  const size_t rate_end = lines[1].find(" Bilder/s, ");
  ASSERT_NE(rate_end, std::string::npos);
  const double rate = std::stod(lines[1].substr(windows_prefix.size(), rate_end - windows_prefix.size()));
  EXPECT_NEAR(rate, 60.0, 3.0);
  const int pictures = std::stoi(lines[1].substr(rate_end + 11));
  EXPECT_GT(pictures, 400);
  EXPECT_LT(pictures, 700);
  // Without direct pictures every Windows picture is unclear.
  EXPECT_EQ(lines[2], "Keine Bilder eindeutig zugeordnet (" + std::to_string(pictures) + " unklar) – bewegt sich das Bild?");
}

// The lines that start with the prefix.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

TEST(ProbeReport, WithoutACardListsNoDeviceAndChoosesNone) {
  const auto run = run_report(L"--probe --frames", {{L"GLASSHOUND_TESTQUELLE", std::nullopt}}, 30000);
  ASSERT_TRUE(run) << "did not end";
  EXPECT_EQ(run->exit_code, 0u);
  const std::vector<std::string> lines = lines_of(run->output);
  EXPECT_TRUE(lines_starting(lines, "Gerät: ").empty()) << run->output;
  EXPECT_EQ(lines_starting(lines, "Automatisch gewählt: "), std::vector<std::string>{"Automatisch gewählt: None"});
  // No card chosen: no frame test at all.
  EXPECT_TRUE(lines_starting(lines, "Zustand: ").empty()) << run->output;
  EXPECT_TRUE(lines_starting(lines, "Erstes Bild: ").empty()) << run->output;
}

TEST(ProbeReport, TheTestSourceIsListedChosenAndMeasured) {
  TempFolder folder;
  const std::wstring source = write_test_source(folder);
  const auto run = run_report(L"--probe --frames", {{L"GLASSHOUND_TESTQUELLE", source}}, 30000);
  ASSERT_TRUE(run) << "did not end";
  EXPECT_EQ(run->exit_code, 0u);
  const std::vector<std::string> lines = lines_of(run->output);
  ASSERT_GE(lines.size(), 8u) << run->output;
  // "Testquelle" holds none of the words that make a name look like a card or a camera.
  EXPECT_EQ(lines[0], "Gerät: Testquelle (Karte? 0)");
  EXPECT_EQ(lines[1], "  glasshound-testquelle");
  EXPECT_EQ(lines_starting(lines, "Automatisch gewählt: "),
            std::vector<std::string>{"Automatisch gewählt: Some(\"Testquelle\")"});
  EXPECT_EQ(lines_starting(lines, "Erstes Bild: "),
            std::vector<std::string>{"Erstes Bild: Nv12 64x36, 3456 Bytes, Farbe ColorInfo { matrix: Bt709, "
                                     "full_range: false, hdr: Sdr, interlaced: None, pixel_aspect: (1, 1) }"});
  EXPECT_EQ(lines_starting(lines, "Zustand: "), std::vector<std::string>{"Zustand: Running"});
  const std::vector<std::string> format = lines_starting(lines, "Format: ");
  ASSERT_EQ(format.size(), 1u) << run->output;
  EXPECT_EQ(format[0].rfind("Format: 64 × 36  ·  60 Hz  ·  NV12 (1 Formate angeboten), Signal None, gemessen ", 0), 0u)
      << format[0];
  EXPECT_EQ(lines_starting(lines, "Pixelformate der Karte: "), std::vector<std::string>{"Pixelformate der Karte: NV12"});
  // Five seconds at 60 Hz: about 300 pictures, 16.67 ms apart.
  const std::string& last = lines.back();
  const size_t count_end = last.find(" Bilder in 5 s, Abstand ms: min ");
  ASSERT_NE(count_end, std::string::npos) << last;
  const int pictures = std::stoi(last.substr(0, count_end));
  EXPECT_GT(pictures, 270);
  EXPECT_LT(pictures, 310);
  const size_t median_at = last.find(", Median ");
  ASSERT_NE(median_at, std::string::npos) << last;
  EXPECT_NEAR(std::stod(last.substr(median_at + 9)), 16.67, 1.0) << last;
}

// 640 × 360 NV12: enough lines for the card's partial notifications to give
// the direct route its own delay figure.
constexpr size_t kPictureBytes = 640 * 360 * 3 / 2;

// The simulated card and the test source standing for the same card, both
// playing the same frames by the time: the test source as a Windows route
// that is delay_ms slower.
struct SameCardOnBothRoutes {
  FakeCard card;
  TempFolder folder;
  std::wstring source;

  SameCardOnBothRoutes(const std::string& frames, int delay_ms, const std::string& channel_more = "") {
    card.write("karte.nv12", frames);
    card.describe(fake_channel(R"([{"state": 3, "width": 640, "height": 360, "fps": 60, "nv12": "karte.nv12"}])", 0,
                               channel_more));
    write_file(folder.path() + L"\\quelle.yuv", frames);
    source = folder.path() + L"\\quelle.json";
    write_file(source, R"({"name": "00-00 Pro Capture HDMI 4K", "link": ")" + json_escaped(kFakeCardLink) +
                           R"(", "file": "quelle.yuv", "format": "NV12", "width": 640, "height": 360, "fps": 60,
                           "delay_ms": )" + std::to_string(delay_ms) + "}");
  }
  EnvironmentChanges environment() const {
    return {{L"GLASSHOUND_TESTQUELLE", source}, {L"GLASSHOUND_KARTE", card.folder() + L"\\karte.json"}};
  }
};

// The number after the text in the line, or NaN.
double number_after(const std::string& line, const std::string& text) {
  const size_t at = line.find(text);
  return at == std::string::npos ? std::nan("") : std::stod(line.substr(at + text.size()));
}

TEST(ComparisonReport, MovingPicturesArePairedAndTheDelayIsFound) {
  // Thirty different pictures, half a second before they repeat.
  SameCardOnBothRoutes both(pattern_frames(kPictureBytes, 30), 17);
  const auto run = run_report(L"--vergleich", both.environment(), 40000);
  ASSERT_TRUE(run) << "did not end";
  EXPECT_EQ(run->exit_code, 0u);
  const std::vector<std::string> lines = lines_of(run->output);
  ASSERT_EQ(lines.size(), 4u) << run->output;
  EXPECT_EQ(lines[0].rfind("Direktweg: Some(Direct), Some(\"640 × 360  ·  60 Hz  ·  NV12\"), ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Windows-Weg: Some(Off), Some(\"640 × 360  ·  60 Hz  ·  NV12\"), ", 0), 0u) << lines[1];
  // The direct route's own figure: the frame is handed on about as its last line arrives.
  const double own_ms = number_after(lines[2], "Direktweg: Bild im Programm ");
  EXPECT_GE(own_ms, 0.0) << lines[2];
  EXPECT_LT(own_ms, 5.0) << lines[2];
  const double windows_pictures = number_after(lines[1], " Bilder/s, ");
  const double paired = number_after(lines[3], " ms (");
  EXPECT_GT(paired, 0.9 * windows_pictures) << lines[3];
  // The Windows route stands 17 ms behind.
  EXPECT_NEAR(number_after(lines[3], "Median "), 17.0, 3.0) << lines[3];
}

TEST(ComparisonReport, AStillPictureCannotBePairedAndARefusedRouteDeliversNothing) {
  // The same picture all the time: every candidate matches equally well.
  const std::string still(kPictureBytes, '\x60');
  SameCardOnBothRoutes still_card(still, 17);
  // An Eco Capture card: the direct route refuses it.
  SameCardOnBothRoutes eco(pattern_frames(kPictureBytes, 30), 17);
  eco.card.describe(
      fake_channel(R"([{"state": 3, "width": 640, "height": 360, "fps": 60, "nv12": "karte.nv12"}])", 1));
  auto eco_run = std::async(std::launch::async, [&eco] { return run_report(L"--vergleich", eco.environment(), 40000); });
  const auto still_run = run_report(L"--vergleich", still_card.environment(), 40000);
  const auto eco_report = eco_run.get();

  ASSERT_TRUE(still_run) << "did not end";
  std::vector<std::string> lines = lines_of(still_run->output);
  ASSERT_FALSE(lines.empty());
  const double windows_pictures = number_after(lines.size() > 1 ? lines[1] : "", " Bilder/s, ");
  EXPECT_GT(windows_pictures, 400.0) << still_run->output;
  EXPECT_EQ(lines.back(), "Keine Bilder eindeutig zugeordnet (" + std::to_string(static_cast<int>(windows_pictures)) +
                              " unklar) – bewegt sich das Bild?");

  ASSERT_TRUE(eco_report) << "did not end";
  lines = lines_of(eco_report->output);
  ASSERT_EQ(lines.size(), 3u) << eco_report->output;
  EXPECT_EQ(lines[0].rfind("Direktweg: Some(No(Eco)), ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(", 0 Bilder"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[2].rfind("Keine Bilder eindeutig zugeordnet (", 0), 0u) << lines[2];
}

TEST(ProbeReport, TheSimulatedCardShowsItsRawStatusAndSignal) {
  SameCardOnBothRoutes both(pattern_frames(kPictureBytes, 2), 0);
  const auto run = run_report(L"--probe", both.environment(), 30000);
  ASSERT_TRUE(run) << "did not end";
  EXPECT_EQ(run->exit_code, 0u);
  const std::vector<std::string> lines = lines_of(run->output);
  ASSERT_GE(lines.size(), 5u) << run->output;
  EXPECT_EQ(lines[0].rfind("Gerät: 00-00 Pro Capture HDMI 4K (Karte? ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], std::string("  ") + kFakeCardLink);
  // The status record's first 16 words as the card fills it: state 3 at byte 0,
  // 640 at 12, 360 at 16, not interlaced at 28, the frame duration
  // 10 000 000 / 60 = 166 667 at 29, the aspect 16:9 at 33 and 37, the colour
  // format 3 at 46 — little-endian words over bytes that are not aligned.
  EXPECT_EQ(lines[2], "  Magewell-Status roh: Some([3, 0, 0, 640, 360, 0, 0, 42666752, 4096, 2304, 0, 196608, 0, 0, 0, 0])");
  EXPECT_EQ(lines[3], "  Magewell-Signal: Some(Signal { width: 640, height: 360, fps: 59.99988000024, interlaced: false })");
  EXPECT_EQ(lines[4], "Automatisch gewählt: Some(\"00-00 Pro Capture HDMI 4K\")");
}

TEST(ProbeReport, TheCardsSoundInputIsPairedByName) {
  const std::string tag = unique_tag();
  const std::string input_name = "Line In (Probe " + tag + ")";
  const std::string fifo = unix_temp_path(".fifo");
  auto input = load_pipe_source("probe_" + tag, input_name, fifo);
  ASSERT_TRUE(input) << "no pipe source";
  TempFolder folder;
  write_file(folder.path() + L"\\bars.yuv", std::string(64 * 36 * 3 / 2, '\x50'));
  const std::wstring description = folder.path() + L"\\quelle.json";
  write_file(description, R"({"name": "USB Grabber (Probe )" + tag +
                              R"j()", "file": "bars.yuv", "format": "NV12", "width": 64, "height": 36})j");
  const auto run = run_report(L"--probe", {{L"GLASSHOUND_TESTQUELLE", description}}, 30000);
  ASSERT_TRUE(run) << "did not end";
  const std::vector<std::string> lines = lines_of(run->output);
  const std::vector<std::string> listed = lines_starting(lines, "Tonquelle: ");
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Tonquelle: " + input_name), listed.end()) << run->output;
  EXPECT_EQ(lines_starting(lines, "Passende Tonquelle: "),
            std::vector<std::string>{"Passende Tonquelle: Some(\"" + input_name + "\")"});
}

}  // namespace
}  // namespace gh::test
