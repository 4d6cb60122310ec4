/*
 * Checks how parse_test_source turns a JSON description into a TestSourceConfig, and how
 * test_source_frame_count divides a length in bytes into frames. Both return a variant holding
 * either the result or a std::string with the error, so a test first settles which of the two it
 * got. Accepted descriptions are compared field by field, refused ones by the exact wording of the
 * error. The tests create no files: names such as bars.yuv are only text here.
 */
#include <gtest/gtest.h>

#include "capture/test_source.h"

namespace gh {
namespace {

TEST(TestSourceConfig, FullDescription) {
  // Each known key is given a value other than its default, so a key that is not read shows up
  // below. The unknown key "comment", with an object and an array inside, has to be skipped. The
  // raw string leaves the backslashes to the JSON parser, which turns the four at the start of
  // "link" into two.
  const auto r = parse_test_source(R"({ "name": "Konsole", "file": "bars.yuv", "format": "P010",
      "width": 1920, "height": 1080, "fps": 59.94, "matrix": "bt2020", "range": "full", "hdr": "pq",
      "interlaced": "bottom", "pixel_aspect": [8, 9], "comment": {"ignored": [1, 2]},
      "link": "\\\\?\\PCI#VEN_1CD7&DEV_0010#{x}", "delay_ms": 33.5 })");
  // std::get throws on the wrong alternative, so the type is asserted first. The message is
  // evaluated on failure only, when r does hold the error string.
  ASSERT_TRUE(std::holds_alternative<TestSourceConfig>(r)) << std::get<std::string>(r);
  const auto& c = std::get<TestSourceConfig>(r);
  EXPECT_EQ(c.name, "Konsole");
  EXPECT_EQ(c.file, "bars.yuv");
  EXPECT_EQ(c.format, PixelFormat::P010);
  EXPECT_EQ(c.width, 1920u);
  EXPECT_EQ(c.height, 1080u);
  EXPECT_DOUBLE_EQ(c.fps, 59.94);
  EXPECT_EQ(c.color, (ColorInfo{Matrix::Bt2020, true, Transfer::Pq, Interlacing::BottomFirst, {8, 9}}));
  EXPECT_EQ(c.link, "\\\\?\\PCI#VEN_1CD7&DEV_0010#{x}");
  EXPECT_DOUBLE_EQ(c.delay_ms, 33.5);
}

TEST(TestSourceConfig, DefaultsForEverythingButTheFrames) {
  const auto r = parse_test_source(R"({"file": "a.raw", "format": "NV12", "width": 64, "height": 36})");
  ASSERT_TRUE(std::holds_alternative<TestSourceConfig>(r));
  const auto& c = std::get<TestSourceConfig>(r);
  EXPECT_EQ(c.name, "Testquelle");
  EXPECT_DOUBLE_EQ(c.fps, 60.0);
  EXPECT_EQ(c.color, (ColorInfo{Matrix::Bt709, false, Transfer::Sdr, Interlacing::Progressive, {1, 1}}));
  EXPECT_EQ(c.link, "glasshound-testquelle");
  EXPECT_DOUBLE_EQ(c.delay_ms, 0.0);
}

TEST(TestSourceConfig, SaysWhatIsWrong) {
  // Each description has one kind of fault. The huge BGRA size is chosen for its product:
  // 2147418113 x 2147549185 x 4 is 2^64 + 4, which wraps to 4 bytes in 64-bit arithmetic, so the
  // sides must be limited before they are multiplied. The second duplicate key sits inside the
  // unknown "x", so skipped values are checked for duplicates too.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"format": "NV12", "width": 64, "height": 36})", "\"file\", \"pattern\" or \"image\" missing"},
      {R"({"file": "a", "pattern": "bars", "format": "NV12", "width": 64, "height": 36})",
       "only one of \"file\", \"pattern\" and \"image\""},
      {R"({"pattern": "zebra", "format": "NV12", "width": 64, "height": 36})",
       "unknown pattern \"zebra\" (there is \"bars\")"},
      {R"({"pattern": 1, "format": "NV12", "width": 64, "height": 36})", "invalid value of \"pattern\""},
      {R"({"image": "", "format": "NV12", "width": 64, "height": 36})", "invalid value of \"image\""},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "width": 32})", "duplicate key"},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "x": {"k": 1, "k": 2}})", "duplicate key"},
      {R"({"file": "a", "format": "MJPG", "width": 64, "height": 36})",
       "invalid value of \"format\""},
      {R"({"file": "a", "width": 64, "height": 36})",
       "\"format\" missing or not NV12, P010, YUY2, UYVY or BGRA"},
      {R"({"file": "a", "format": "NV12", "width": 0, "height": 36})", "zero or missing size"},
      {R"({"file": "a", "format": "NV12", "width": 64})", "zero or missing size"},
      {R"({"file": "a", "format": "BGRA", "width": 2147418113, "height": 2147549185})",
       "size larger than 16384 x 16384"},
      {R"({"file": "a", "format": "NV12", "width": 16385, "height": 36})",
       "size larger than 16384 x 16384"},
      {R"({"file": "a", "format": "NV12", "width": -1, "height": 36})",
       "invalid value of \"width\""},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "fps": 0})",
       "invalid value of \"fps\""},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "pixel_aspect": [1]})",
       "invalid value of \"pixel_aspect\""},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "delay_ms": -1})",
       "invalid value of \"delay_ms\""},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "delay_ms": 1000.5})",
       "invalid value of \"delay_ms\""},
      {R"({"file": "a", "format": "NV12", "width": 64, "height": 36, "link": ""})", "invalid value of \"link\""},
      {R"([1, 2])", "not a JSON object"},
      {R"({"file": "a"} {})", "not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto r = parse_test_source(c.json);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.json;
    EXPECT_EQ(std::get<std::string>(r), c.error) << c.json;
  }
}

TEST(TestSourceConfig, TheTestCardAndAStillPictureInPlaceOfTheFile) {
  // One field serves both kinds of path: file names the video or the picture, depending on kind,
  // and stays empty for a pattern.
  const struct {
    const char* json;
    TestSourceKind kind;
    const char* file;
  } cases[] = {
      {R"({"pattern": "bars", "format": "UYVY", "width": 1280, "height": 720})", TestSourceKind::Pattern, ""},
      {R"({"image": "farben.png", "format": "UYVY", "width": 1280, "height": 720})", TestSourceKind::Image,
       "farben.png"},
      {R"({"file": "a.yuv", "format": "UYVY", "width": 1280, "height": 720})", TestSourceKind::File, "a.yuv"},
  };
  for (const auto& c : cases) {
    const auto r = parse_test_source(c.json);
    ASSERT_TRUE(std::holds_alternative<TestSourceConfig>(r)) << c.json;
    const auto& config = std::get<TestSourceConfig>(r);
    EXPECT_EQ(config.kind, c.kind) << c.json;
    EXPECT_EQ(config.file, c.file) << c.json;
    EXPECT_EQ(config.format, PixelFormat::Uyvy) << c.json;
  }
}

TEST(TestSourceFrames, OnlyWholeFramesPlay) {
  TestSourceConfig c;
  c.format = PixelFormat::Nv12;
  // An odd height, so that the chroma rows have to be rounded up: 1366 x 767 luma bytes and 1366 x
  // 384 chroma bytes make 1,572,266 per frame. Rounding down would give 1,570,900.
  c.width = 1366;
  c.height = 767;
  EXPECT_EQ(std::get<uint64_t>(test_source_frame_count(c, 3 * 1'572'266ull)), 3u);
  // A single byte too many is refused, not cut off. An empty file is an error as well, although 0
  // divides evenly by the frame size.
  EXPECT_TRUE(std::holds_alternative<std::string>(test_source_frame_count(c, 3 * 1'572'266ull + 1)));
  EXPECT_TRUE(std::holds_alternative<std::string>(test_source_frame_count(c, 0)));
}

}  // namespace
}  // namespace gh
