#include "settings/settings_json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "settings/number_text.h"

namespace gh {
namespace {

// Deep enough for any settings file (ours nests four levels), shallow enough
// that the recursive reader cannot exhaust the stack on a hostile file.
constexpr int kMaxDepth = 64;

// ---------------------------------------------------------------------------
// UTF-8

// Length of the well-formed UTF-8 sequence that starts at s[i], 0 when there is
// none there (overlong forms, encoded surrogates, code points above U+10FFFF,
// stray or missing continuation bytes).
size_t utf8_sequence_length(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80;  // allowed range of the second byte
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlongs
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;  // no overlongs
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8(std::string& out, uint32_t cp) {
  const auto put = [&](uint32_t b) { out += static_cast<char>(b); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

// ---------------------------------------------------------------------------
// Numbers

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a JSON number's magnitude is at least 1, judged from its text, to
// tell an overflow from an underflow when a conversion is out of range.
bool magnitude_at_least_one(std::string_view num) {
  size_t i = num.front() == '-' ? 1 : 0;
  long long position = 0;  // the first significant digit stands for 10^position
  bool significant = false;
  long long place = 0;
  for (; i < num.size() && is_digit(num[i]); ++i) ++place;  // digits before the point
  size_t k = num.front() == '-' ? 1 : 0;
  for (long long p = place - 1; k < i; ++k, --p) {
    if (num[k] != '0') {
      position = p;
      significant = true;
      break;
    }
  }
  if (i < num.size() && num[i] == '.') {
    ++i;
    for (long long p = -1; i < num.size() && is_digit(num[i]); ++i, --p) {
      if (!significant && num[i] != '0') {
        position = p;
        significant = true;
      }
    }
  }
  if (!significant) return false;
  long long exponent = 0;
  if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
    ++i;
    const bool negative = num[i] == '-';
    if (num[i] == '-' || num[i] == '+') ++i;
    for (; i < num.size(); ++i) {
      if (exponent < 1'000'000'000'000LL) exponent = exponent * 10 + (num[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent >= 0;
}

// An integer field takes only numbers written without fraction and exponent.
std::optional<int64_t> integer_value(std::string_view num) {
  if (num.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (ec != std::errc() || end != num.data() + num.size()) return std::nullopt;
  return v;
}

// The nearest value of T; a number beyond T's range is rejected, one too small
// for T reads as a zero of its sign.
template <typename T>
std::optional<T> float_value(std::string_view num) {
  T v{};
  const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(num)) return std::nullopt;
    return num.front() == '-' ? -T(0) : T(0);
  }
  if (ec != std::errc() || end != num.data() + num.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// ---------------------------------------------------------------------------
// Reader: a strict pull reader over text already known to be valid UTF-8.

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // True when nothing but white space is left.
  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

  bool next_is(char c) {
    skip_space();
    return pos_ < text_.size() && text_[pos_] == c;
  }

  bool take_null() { return take_word("null"); }

  bool read_bool(bool& out) {
    if (take_word("true")) {
      out = true;
      return true;
    }
    if (take_word("false")) {
      out = false;
      return true;
    }
    return false;
  }

  bool read_string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
      } else if (!read_escape(out)) {
        return false;
      }
    }
    return false;
  }

  // The text of a number in JSON's grammar, or none.
  std::optional<std::string_view> read_number() {
    skip_space();
    const size_t start = pos_;
    take_raw('-');
    if (take_raw('0')) {
      // no further integer digits after a leading zero
    } else if (!take_digits()) {
      return std::nullopt;
    }
    if (take_raw('.') && !take_digits()) return std::nullopt;
    if (take_raw('e') || take_raw('E')) {
      if (!take_raw('+')) take_raw('-');
      if (!take_digits()) return std::nullopt;
    }
    return text_.substr(start, pos_ - start);
  }

  // Reads an object; on_member(key) must read the member's value. A key given
  // twice (after unescaping) is an error.
  template <typename OnMember>
  bool read_object(OnMember&& on_member) {
    if (!take('{') || !enter()) return false;
    std::set<std::string> seen;
    if (!take('}')) {
      do {
        std::string key;
        if (!read_string(key) || !take(':')) return false;
        const auto [it, fresh] = seen.insert(std::move(key));
        if (!fresh || !on_member(*it)) return false;
      } while (take(','));
      if (!take('}')) return false;
    }
    --depth_;
    return true;
  }

  // Reads an array; on_element() must read one element.
  template <typename OnElement>
  bool read_array(OnElement&& on_element) {
    if (!take('[') || !enter()) return false;
    if (!take(']')) {
      do {
        if (!on_element()) return false;
      } while (take(','));
      if (!take(']')) return false;
    }
    --depth_;
    return true;
  }

  // Reads and checks any value, keeping nothing.
  bool skip_value() {
    skip_space();
    if (pos_ == text_.size()) return false;
    switch (text_[pos_]) {
      case '{':
        return read_object([this](const std::string&) { return skip_value(); });
      case '[':
        return read_array([this] { return skip_value(); });
      case '"': {
        std::string ignored;
        return read_string(ignored);
      }
      case 't':
      case 'f': {
        bool ignored = false;
        return read_bool(ignored);
      }
      case 'n':
        return take_null();
      default:
        return read_number().has_value();
    }
  }

 private:
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool take(char c) {
    skip_space();
    return take_raw(c);
  }

  bool take_raw(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool take_digits() {
    const size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    return pos_ != start;
  }

  bool take_word(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool enter() { return ++depth_ <= kMaxDepth; }

  std::optional<uint32_t> read_hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      uint32_t d = 0;
      if (c >= '0' && c <= '9') {
        d = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      v = v * 16 + d;
    }
    return v;
  }

  // After a backslash. A \u escape of a surrogate must be a high surrogate
  // followed by a \u escape of a low one: a lone half has no UTF-8 form.
  bool read_escape(std::string& out) {
    if (pos_ == text_.size()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    const auto unit = read_hex4();
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
    uint32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (!take_raw('\\') || !take_raw('u')) return false;
      const auto low = read_hex4();
      if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Writer of the pretty form.

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t n = utf8_sequence_length(s, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

class PrettyWriter {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k) {
    next_item();
    append_json_string(out_, k);
    out_ += ": ";
  }
  void element() { next_item(); }
  void string(std::string_view s) { append_json_string(out_, s); }
  void raw(std::string_view text) { out_ += text; }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void null() { raw("null"); }
  std::string take() { return std::move(out_); }

 private:
  void open(char c) {
    out_ += c;
    first_.push_back(true);
  }
  void close(char c) {
    const bool empty = first_.back();
    first_.pop_back();
    if (!empty) newline();
    out_ += c;
  }
  void next_item() {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    newline();
  }
  void newline() {
    out_ += '\n';
    out_.append(2 * first_.size(), ' ');
  }

  std::string out_;
  std::vector<bool> first_;  // per open level: nothing written in it yet
};

// ---------------------------------------------------------------------------
// Values of the records

bool read_text(Reader& r, std::string& out) { return r.read_string(out); }

bool read_optional_text(Reader& r, std::optional<std::string>& out) {
  if (r.take_null()) {
    out.reset();
    return true;
  }
  std::string s;
  if (!r.read_string(s)) return false;
  out = std::move(s);
  return true;
}

void write_optional_text(PrettyWriter& w, const std::optional<std::string>& v) {
  if (v) {
    w.string(*v);
  } else {
    w.null();
  }
}

template <typename Int>
bool read_integer(Reader& r, Int& out) {
  const auto num = r.read_number();
  if (!num) return false;
  const auto v = integer_value(*num);
  if (!v || *v < std::numeric_limits<Int>::min() || *v > std::numeric_limits<Int>::max()) {
    return false;
  }
  out = static_cast<Int>(*v);
  return true;
}

template <typename Int>
void write_integer(PrettyWriter& w, Int v) {
  w.raw(std::to_string(v));
}

template <typename Float>
bool read_float(Reader& r, Float& out) {
  const auto num = r.read_number();
  if (!num) return false;
  const auto v = float_value<Float>(*num);
  if (!v) return false;
  out = *v;
  return true;
}

void write_float32(PrettyWriter& w, float v) {
  if (std::isfinite(v)) {
    w.raw(float32_text(v));
  } else {
    w.null();
  }
}

void write_float64(PrettyWriter& w, double v) {
  if (std::isfinite(v)) {
    w.raw(float64_text(v));
  } else {
    w.null();
  }
}

// The picture values: the name's index is the value's number.
constexpr std::array<std::string_view, 4> kMatrixNames{"auto", "bt601", "bt709", "bt2020"};
constexpr std::array<std::string_view, 3> kRangeNames{"auto", "limited", "full"};
constexpr std::array<std::string_view, 4> kHdrNames{"auto", "sdr", "pq", "hlg"};
constexpr std::array<std::string_view, 4> kDeinterlaceNames{"auto", "off", "top", "bottom"};
constexpr std::array<std::string_view, 6> kAspectNames{"auto",      "wide",    "classic",
                                                       "ultrawide", "stretch", "fill"};

template <typename E, size_t N>
bool read_choice(Reader& r, const std::array<std::string_view, N>& names, E& out) {
  std::string s;
  if (!r.read_string(s)) return false;
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == s) {
      out = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

// A value outside the table (which no code should produce) is written as
// "auto", so that the file still loads.
template <typename E, size_t N>
void write_choice(PrettyWriter& w, const std::array<std::string_view, N>& names, E v) {
  const auto i = static_cast<size_t>(v);
  w.string(i < N ? names[i] : names[0]);
}

// A record's known keys in file order, with how each is read and written.
template <typename Record>
struct Field {
  std::string_view key;
  bool (*read)(Reader&, Record&);
  void (*write)(PrettyWriter&, const Record&);
};

// Reads an object into a record; other keys are skipped with their value.
// `present` collects a bit per known key found.
template <typename Record, size_t N>
bool read_record(Reader& r, const std::array<Field<Record>, N>& fields, Record& rec,
                 uint32_t* present = nullptr) {
  static_assert(N <= 32);
  return r.read_object([&](const std::string& key) {
    for (size_t i = 0; i < N; ++i) {
      if (fields[i].key == key) {
        if (present) *present |= 1u << i;
        return fields[i].read(r, rec);
      }
    }
    return r.skip_value();
  });
}

template <typename Record, size_t N>
void write_record(PrettyWriter& w, const std::array<Field<Record>, N>& fields, const Record& rec) {
  w.begin_object();
  for (const auto& f : fields) {
    w.key(f.key);
    f.write(w, rec);
  }
  w.end_object();
}

// ---------------------------------------------------------------------------
// The records

constexpr std::array<Field<ModeChoice>, 4> kModeFields{{
    {"width", [](Reader& r, ModeChoice& m) { return read_integer(r, m.width); },
     [](PrettyWriter& w, const ModeChoice& m) { write_integer(w, m.width); }},
    {"height", [](Reader& r, ModeChoice& m) { return read_integer(r, m.height); },
     [](PrettyWriter& w, const ModeChoice& m) { write_integer(w, m.height); }},
    {"fps", [](Reader& r, ModeChoice& m) { return read_float(r, m.fps); },
     [](PrettyWriter& w, const ModeChoice& m) { write_float64(w, m.fps); }},
    {"format", [](Reader& r, ModeChoice& m) { return read_text(r, m.format); },
     [](PrettyWriter& w, const ModeChoice& m) { w.string(m.format); }},
}};

// A capture format is only usable whole: every one of its keys is required.
bool read_optional_mode(Reader& r, std::optional<ModeChoice>& out) {
  if (r.take_null()) {
    out.reset();
    return true;
  }
  ModeChoice m;
  uint32_t present = 0;
  if (!read_record(r, kModeFields, m, &present)) return false;
  if (present != (1u << kModeFields.size()) - 1) return false;
  out = std::move(m);
  return true;
}

void write_optional_mode(PrettyWriter& w, const std::optional<ModeChoice>& m) {
  if (m) {
    write_record(w, kModeFields, *m);
  } else {
    w.null();
  }
}

constexpr std::array<Field<DeviceSettings>, 7> kDeviceFields{{
    {"name", [](Reader& r, DeviceSettings& d) { return read_optional_text(r, d.name); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_optional_text(w, d.name); }},
    {"mode", [](Reader& r, DeviceSettings& d) { return read_optional_mode(r, d.mode); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_optional_mode(w, d.mode); }},
    {"matrix", [](Reader& r, DeviceSettings& d) { return read_choice(r, kMatrixNames, d.matrix); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_choice(w, kMatrixNames, d.matrix); }},
    {"range", [](Reader& r, DeviceSettings& d) { return read_choice(r, kRangeNames, d.range); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_choice(w, kRangeNames, d.range); }},
    {"hdr", [](Reader& r, DeviceSettings& d) { return read_choice(r, kHdrNames, d.hdr); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_choice(w, kHdrNames, d.hdr); }},
    {"deinterlace",
     [](Reader& r, DeviceSettings& d) { return read_choice(r, kDeinterlaceNames, d.deinterlace); },
     [](PrettyWriter& w, const DeviceSettings& d) {
       write_choice(w, kDeinterlaceNames, d.deinterlace);
     }},
    {"aspect", [](Reader& r, DeviceSettings& d) { return read_choice(r, kAspectNames, d.aspect); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_choice(w, kAspectNames, d.aspect); }},
}};

bool read_devices(Reader& r, std::map<std::string, DeviceSettings>& out) {
  out.clear();
  return r.read_object([&](const std::string& key) {
    DeviceSettings d;
    if (!read_record(r, kDeviceFields, d)) return false;
    out.emplace(key, std::move(d));
    return true;
  });
}

void write_devices(PrettyWriter& w, const std::map<std::string, DeviceSettings>& devices) {
  w.begin_object();
  for (const auto& [key, d] : devices) {  // std::map: byte order of the keys
    w.key(key);
    write_record(w, kDeviceFields, d);
  }
  w.end_object();
}

// "Auto", "Off", or an object whose only key is "Id".
bool read_audio_source(Reader& r, AudioSource& out) {
  if (r.next_is('{')) {
    std::optional<std::string> id;
    const bool ok = r.read_object([&](const std::string& key) {
      if (key != "Id") return false;
      id.emplace();
      return r.read_string(*id);
    });
    if (!ok || !id) return false;
    out = AudioSource{AudioSource::Kind::Id, std::move(*id)};
    return true;
  }
  std::string s;
  if (!r.read_string(s)) return false;
  if (s == "Auto") {
    out = AudioSource{};
  } else if (s == "Off") {
    out = AudioSource{AudioSource::Kind::Off, {}};
  } else {
    return false;
  }
  return true;
}

void write_audio_source(PrettyWriter& w, const AudioSource& a) {
  switch (a.kind) {
    case AudioSource::Kind::Id:
      w.begin_object();
      w.key("Id");
      w.string(a.id);
      w.end_object();
      return;
    case AudioSource::Kind::Off:
      w.string("Off");
      return;
    case AudioSource::Kind::Auto:
      break;
  }
  w.string("Auto");
}

using Rect = std::array<int32_t, 4>;

bool read_window(Reader& r, std::optional<Rect>& out) {
  if (r.take_null()) {
    out.reset();
    return true;
  }
  Rect rect{};
  size_t count = 0;
  const bool ok =
      r.read_array([&] { return count < rect.size() && read_integer(r, rect[count++]); });
  if (!ok || count != rect.size()) return false;
  out = rect;
  return true;
}

void write_window(PrettyWriter& w, const std::optional<Rect>& rect) {
  if (!rect) {
    w.null();
    return;
  }
  w.begin_array();
  for (int32_t v : *rect) {
    w.element();
    write_integer(w, v);
  }
  w.end_array();
}

// A bool member of Settings, read and written alike.
template <bool Settings::*member>
constexpr Field<Settings> bool_field(std::string_view key) {
  return {key, [](Reader& r, Settings& s) { return r.read_bool(s.*member); },
          [](PrettyWriter& w, const Settings& s) { w.boolean(s.*member); }};
}

constexpr std::array<Field<Settings>, 16> kSettingsFields{{
    {"device", [](Reader& r, Settings& s) { return read_optional_text(r, s.device); },
     [](PrettyWriter& w, const Settings& s) { write_optional_text(w, s.device); }},
    {"devices", [](Reader& r, Settings& s) { return read_devices(r, s.devices); },
     [](PrettyWriter& w, const Settings& s) { write_devices(w, s.devices); }},
    {"audio_source", [](Reader& r, Settings& s) { return read_audio_source(r, s.audio_source); },
     [](PrettyWriter& w, const Settings& s) { write_audio_source(w, s.audio_source); }},
    {"audio_output", [](Reader& r, Settings& s) { return read_optional_text(r, s.audio_output); },
     [](PrettyWriter& w, const Settings& s) { write_optional_text(w, s.audio_output); }},
    {"volume", [](Reader& r, Settings& s) { return read_float(r, s.volume); },
     [](PrettyWriter& w, const Settings& s) { write_float32(w, s.volume); }},
    bool_field<&Settings::muted>("muted"),
    bool_field<&Settings::topmost>("topmost"),
    bool_field<&Settings::info>("info"),
    bool_field<&Settings::sharp>("sharp"),
    bool_field<&Settings::tearing>("tearing"),
    bool_field<&Settings::direct>("direct"),
    bool_field<&Settings::borderless>("borderless"),
    {"window", [](Reader& r, Settings& s) { return read_window(r, s.window); },
     [](PrettyWriter& w, const Settings& s) { write_window(w, s.window); }},
    bool_field<&Settings::maximized>("maximized"),
    bool_field<&Settings::fullscreen>("fullscreen"),
    {"hint_shown", [](Reader& r, Settings& s) { return read_integer(r, s.hint_shown); },
     [](PrettyWriter& w, const Settings& s) { write_integer(w, s.hint_shown); }},
}};

}  // namespace

std::optional<Settings> parse_settings(std::string_view bytes) {
  if (!valid_utf8(bytes)) return std::nullopt;
  Reader r(bytes);
  Settings s;
  if (!read_record(r, kSettingsFields, s) || !r.at_end()) return std::nullopt;
  return s;
}

std::string serialize_settings(const Settings& settings) {
  PrettyWriter w;
  write_record(w, kSettingsFields, settings);
  return w.take();
}

}  // namespace gh
