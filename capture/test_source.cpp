/*
 * Turns the JSON description of the test source into a checked TestSourceConfig, or into one error
 * text. The parser walks the object once, each known key filling its field, and judges the whole
 * afterwards, so the order of the keys does not matter. The word tables translate between the
 * description's words and the program's values, and the layout table also serves the way back to a
 * name. The frame count is worked out separately, because it needs a finished config and the size
 * of the file.
 */
#include "capture/test_source.h"

#include <limits>

#include "settings/json_reader.h"

namespace gh {
namespace {

// Finds the string by exact comparison, so "NV12" is known and "nv12" is not. On failure out keeps
// its former value.
template <typename T, size_t N>
bool read_word(json::Reader& r, const std::pair<const char*, T> (&words)[N], T& out) {
  std::string text;
  if (!r.read_string(text)) return false;
  for (const auto& [word, value] : words) {
    if (text == word) {
      out = value;
      return true;
    }
  }
  return false;
}

// The range is checked before the cast, so -1 and 4294967296 are refused instead of wrapping to a
// valid-looking number.
bool read_u32(json::Reader& r, uint32_t& out) {
  const auto text = r.read_number();
  if (!text) return false;
  const auto v = json::integer_value(*text);
  if (!v || *v < 0 || *v > std::numeric_limits<uint32_t>::max()) return false;
  out = static_cast<uint32_t>(*v);
  return true;
}

// Read in both directions: by the parser and by pixel_format_name. A layout missing here cannot be
// described and is named "?".
constexpr std::pair<const char*, PixelFormat> kFormats[] = {
    {"NV12", PixelFormat::Nv12}, {"P010", PixelFormat::P010}, {"YUY2", PixelFormat::Yuy2},
    {"UYVY", PixelFormat::Uyvy}, {"BGRA", PixelFormat::Bgra}};
constexpr std::pair<const char*, Matrix> kMatrices[] = {
    {"bt601", Matrix::Bt601}, {"bt709", Matrix::Bt709}, {"bt2020", Matrix::Bt2020}};
constexpr std::pair<const char*, bool> kRanges[] = {{"limited", false}, {"full", true}};
constexpr std::pair<const char*, Transfer> kTransfers[] = {
    {"sdr", Transfer::Sdr}, {"pq", Transfer::Pq}, {"hlg", Transfer::Hlg}};
constexpr std::pair<const char*, Interlacing> kFields[] = {{"progressive", Interlacing::Progressive},
                                                            {"top", Interlacing::TopFirst},
                                                            {"bottom", Interlacing::BottomFirst}};

}  // namespace

std::variant<TestSourceConfig, std::string> parse_test_source(std::string_view text) {
  if (!json::valid_utf8(text)) return std::string("not UTF-8");
  TestSourceConfig c;
  bool has_format = false, has_width = false, has_height = false;
  // A count rather than a flag, so that none and more than one can be told apart at the end.
  int sources = 0;  // of "file", "pattern" and "image"
  std::string pattern, pattern_error;
  std::string bad_key;
  json::Reader r(text);
  const bool ok = r.read_object([&](const std::string& key) {
    bool good;
    if (key == "name") {
      good = r.read_string(c.name);
    } else if (key == "link") {
      good = r.read_string(c.link) && !c.link.empty();
    } else if (key == "file" || key == "image") {
      ++sources;
      // Both kinds share c.file; the kind alone tells how the file is to be read.
      c.kind = key == "file" ? TestSourceKind::File : TestSourceKind::Image;
      good = r.read_string(c.file) && !c.file.empty();
    } else if (key == "pattern") {
      ++sources;
      c.kind = TestSourceKind::Pattern;
      good = r.read_string(pattern);
      // The text is kept apart from bad_key because it names the word that was not known.
      if (good && pattern != "bars") {
        pattern_error = "unknown pattern \"" + pattern + "\" (there is \"bars\")";
        good = false;
      }
    } else if (key == "format") {
      // The flag is needed because the default layout looks just like one that was given.
      good = has_format = read_word(r, kFormats, c.format);
    } else if (key == "width") {
      good = has_width = read_u32(r, c.width);
    } else if (key == "height") {
      good = has_height = read_u32(r, c.height);
    } else if (key == "fps") {
      const auto num = r.read_number();
      const auto v = num ? json::float_value<double>(*num) : std::nullopt;
      // Zero is refused because the player divides by this rate.
      good = v && *v > 0.0 && *v <= 1000.0;
      if (good) c.fps = *v;
    } else if (key == "delay_ms") {
      const auto num = r.read_number();
      const auto v = num ? json::float_value<double>(*num) : std::nullopt;
      good = v && *v >= 0.0 && *v <= 1000.0;
      if (good) c.delay_ms = *v;
    } else if (key == "matrix") {
      good = read_word(r, kMatrices, c.color.matrix);
    } else if (key == "range") {
      good = read_word(r, kRanges, c.color.full_range);
    } else if (key == "hdr") {
      good = read_word(r, kTransfers, c.color.hdr);
    } else if (key == "interlaced") {
      good = read_word(r, kFields, c.color.interlaced);
    } else if (key == "pixel_aspect") {
      uint32_t parts[2] = {0, 0};
      int n = 0;
      // A third element fails on n < 2 before parts[2] is touched, and a single one leaves n at 1.
      // So [4, 3] passes, while [4], [4, 3, 1] and [0, 1] are refused.
      good = r.read_array([&] { return n < 2 && read_u32(r, parts[n++]); }) && n == 2 && parts[0] && parts[1];
      if (good) c.color.pixel_aspect = PixelAspect{parts[0], parts[1]};
    } else {
      // Unknown keys are stepped over, whatever their value.
      good = r.skip_value();
    }
    if (!good && bad_key.empty()) bad_key = key;
    return good;
  });
  // A wrong pattern has also set bad_key, so its fuller text must be asked for first.
  if (!pattern_error.empty()) return pattern_error;
  if (r.duplicate_key()) return std::string("duplicate key");
  if (!bad_key.empty()) return "invalid value of \"" + bad_key + "\"";
  // Text after the closing brace is refused as well.
  if (!ok || !r.at_end()) return std::string("not a JSON object");
  if (sources == 0) return std::string("\"file\", \"pattern\" or \"image\" missing");
  if (sources > 1) return std::string("only one of \"file\", \"pattern\" and \"image\"");
  if (!has_format) return std::string("\"format\" missing or not NV12, P010, YUY2, UYVY or BGRA");
  if (!has_width || !has_height || c.width == 0 || c.height == 0) return std::string("zero or missing size");
  // The largest picture a texture can hold; also keeps the frame's byte
  // count far from overflowing.
  constexpr uint32_t kMaxSide = 16384;
  if (c.width > kMaxSide || c.height > kMaxSide)
    return std::string("size larger than 16384 x 16384");
  return c;
}

// An NV12 frame of 1920 x 1080 takes 3110400 bytes, so a file of 6220800 bytes gives 2 and one
// byte more gives the error. The zero test guards the division.
std::variant<uint64_t, std::string> test_source_frame_count(const TestSourceConfig& c, uint64_t file_bytes) {
  const uint64_t frame = frame_byte_size(c.format, c.width, c.height);
  if (frame == 0) return std::string("zero size");
  // An empty file needs its own test: 0 % frame is 0 and would pass as a count of zero, by which
  // the player would then divide.
  if (file_bytes == 0 || file_bytes % frame != 0) {
    return "the file holds no whole number of frames of " + std::to_string(frame) + " bytes";
  }
  return file_bytes / frame;
}

// The result points to static text, which the caller must not free.
const char* pixel_format_name(PixelFormat format) {
  for (const auto& [name, value] : kFormats) {
    if (value == format) return name;
  }
  return "?";
}

}  // namespace gh
