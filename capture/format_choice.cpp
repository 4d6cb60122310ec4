#include "capture/format_choice.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace gh {
namespace {

struct KnownSubtype {
  uint32_t first;
  std::string_view name;
};

// Subtypes with the standard FOURCC base whose names are not just their FOURCC.
constexpr std::array<KnownSubtype, 13> known_subtypes = {{
    {0x14, "RGB24"},
    {0x15, "ARGB32"},
    {0x16, "RGB32"},
    {fourcc('P', '0', '1', '0'), "P010"},
    {fourcc('I', '4', '2', '0'), "I420"},
    {fourcc('N', 'V', '1', '2'), "NV12"},
    {fourcc('Y', 'V', '1', '2'), "YV12"},
    {fourcc('Y', 'U', 'Y', '2'), "YUY2"},
    {fourcc('H', '2', '6', '4'), "H.264"},
    {fourcc('H', 'E', 'V', 'C'), "HEVC"},
    {fourcc('M', 'J', 'P', 'G'), "MJPEG"},
    {fourcc('I', 'Y', 'U', 'V'), "IYUV"},
    {fourcc('U', 'Y', 'V', 'Y'), "UYVY"},
}};

constexpr std::array<std::string_view, 10> ten_bit_names = {"v210", "Y210", "Y216", "P210", "P216",
                                                            "P016", "Y410", "Y416", "v410", "HEVC"};

constexpr double fixed_rate_tolerance = 0.05;
constexpr double signal_rate_tolerance = 0.6;
constexpr double min_target_hz = 30.0;
// Rates are at most 2^32 - 1 frames per second; a higher target changes nothing
// and keeps the rounding within range.
constexpr double max_target_hz = 4294967296.0;

// The four bytes of a FOURCC, low byte first, when all are printable ASCII.
std::optional<std::string> printable_fourcc(uint32_t first) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(first >> (8 * i));
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    s += static_cast<char>(c);
  }
  const size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  const size_t end = s.find_last_not_of(' ');
  return s.substr(begin, end - begin + 1);
}

bool within(double a, double b, double tolerance) {
  return std::fabs(a - b) < tolerance;
}

int64_t round_half_away(double v) {
  return static_cast<int64_t>(std::round(v));
}

int64_t target_rate(double refresh_hz) {
  double hz = refresh_hz > min_target_hz ? refresh_hz : min_target_hz;  // NaN gives the minimum
  if (hz > max_target_hz) hz = max_target_hz;
  return round_half_away(hz);
}

// The keys of the automatic choice without a signal, most important first.
struct RateKeys {
  int64_t capped_rate;
  uint64_t area;
  int64_t exact_rate;
  int preference;
};

RateKeys keys_of(const FormatEntry& e, int64_t target) {
  const double rate = frame_rate(e);
  const int64_t rounded = round_half_away(rate);
  // In whole numbers: 3205/100 is 3205, where the quotient times 100 in
  // floating point would truncate to 3204.
  const int64_t exact =
      e.rate_den == 0 ? 0 : static_cast<int64_t>(uint64_t{e.rate_num} * 100 / e.rate_den);
  return RateKeys{rounded < target ? rounded : target, static_cast<uint64_t>(e.width) * e.height,
                  exact, format_preference(e)};
}

// Whether `later` replaces `best`; on a tie of every key the later one wins.
bool replaces(const RateKeys& later, const RateKeys& best) {
  if (later.capped_rate != best.capped_rate) return later.capped_rate > best.capped_rate;
  if (later.area != best.area) return later.area > best.area;
  if (later.exact_rate != best.exact_rate) return later.exact_rate > best.exact_rate;
  return later.preference >= best.preference;
}

bool matches_signal(const FormatEntry& e, const Signal& s) {
  return e.width != 0 && e.height != 0 && e.width == s.width && e.height == s.height &&
         within(frame_rate(e), s.fps, signal_rate_tolerance);
}

std::optional<FormatEntry> choose_for_signal(const std::vector<FormatEntry>& list,
                                             const Signal& signal) {
  const FormatEntry* best = nullptr;
  for (const FormatEntry& e : list) {
    if (!matches_signal(e, signal)) continue;
    if (best == nullptr || format_preference(e) >= format_preference(*best)) best = &e;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<FormatEntry> choose_for_display(const std::vector<FormatEntry>& list,
                                              double refresh_hz) {
  const int64_t target = target_rate(refresh_hz);
  const FormatEntry* best = nullptr;
  RateKeys best_keys{};
  for (const FormatEntry& e : list) {
    if (e.width == 0 || e.height == 0) continue;
    const RateKeys k = keys_of(e, target);
    if (best == nullptr || replaces(k, best_keys)) {
      best = &e;
      best_keys = k;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace

std::string subtype_name(const Guid& subtype) {
  if (has_fourcc_base(subtype)) {
    for (const KnownSubtype& k : known_subtypes) {
      if (k.first == subtype.data1) return std::string(k.name);
    }
  }
  return printable_fourcc(subtype.data1).value_or("?");
}

std::optional<SourceFormat> source_format_of(const Guid& subtype) {
  if (!has_fourcc_base(subtype)) return std::nullopt;
  switch (subtype.data1) {
    case fourcc('N', 'V', '1', '2'):
      return SourceFormat::Nv12;
    case fourcc('P', '0', '1', '0'):
      return SourceFormat::P010;
    case fourcc('Y', 'U', 'Y', '2'):
      return SourceFormat::Yuy2;
    case fourcc('U', 'Y', 'V', 'Y'):
      return SourceFormat::Uyvy;
    case fourcc('I', '4', '2', '0'):
    case fourcc('I', 'Y', 'U', 'V'):
      return SourceFormat::I420;
    case fourcc('Y', 'V', '1', '2'):
      return SourceFormat::Yv12;
    case 0x15:
    case 0x16:
      return SourceFormat::Rgb32;
    default:
      return std::nullopt;
  }
}

int format_preference(const FormatEntry& entry) {
  const std::optional<SourceFormat> f = source_format_of(entry.subtype);
  if (!f) return entry.subtype == fourcc_guid(fourcc('M', 'J', 'P', 'G')) ? 10 : 5;
  switch (*f) {
    case SourceFormat::Nv12:
      return 40;
    case SourceFormat::P010:
      return entry.hdr ? 50 : 35;
    case SourceFormat::Yuy2:
      return 30;
    case SourceFormat::Uyvy:
      return 29;
    case SourceFormat::I420:
    case SourceFormat::Yv12:
      return 25;
    case SourceFormat::Rgb32:
      return 20;
  }
  return 5;
}

std::optional<FormatEntry> find_fixed_format(const std::vector<FormatEntry>& list,
                                             const ModeChoice& choice) {
  for (const FormatEntry& e : list) {
    if (e.width == choice.width && e.height == choice.height &&
        within(frame_rate(e), choice.fps, fixed_rate_tolerance) &&
        subtype_name(e.subtype) == choice.format) {
      return e;
    }
  }
  return std::nullopt;
}

std::optional<FormatEntry> choose_format(const std::vector<FormatEntry>& list,
                                         const std::optional<Signal>& signal, double refresh_hz) {
  if (signal) {
    if (auto chosen = choose_for_signal(list, *signal)) return chosen;
  }
  return choose_for_display(list, refresh_hz);
}

bool wants_10bit_output(const FormatEntry& entry) {
  const std::string name = subtype_name(entry.subtype);
  for (std::string_view n : ten_bit_names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace gh
