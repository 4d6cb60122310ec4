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

#include "settings/json_reader.h"
#include "settings/name_text.h"
#include "settings/number_text.h"

namespace gh {
namespace {

using json::float_value;
using json::integer_value;
using json::Reader;
using json::utf8_sequence_length;
using json::valid_utf8;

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
  // A field that is left out of the file while it has its default value.
  bool (*omitted)(const Record&) = nullptr;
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
    if (f.omitted && f.omitted(rec)) continue;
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

constexpr std::array<Field<DeviceSettings>, 8> kDeviceFields{{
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
    // Added later than the others: written only when set, so that files
    // without a sound delay keep their form.
    {"sound_delay_ms", [](Reader& r, DeviceSettings& d) { return read_integer(r, d.sound_delay_ms); },
     [](PrettyWriter& w, const DeviceSettings& d) { write_integer(w, d.sound_delay_ms); },
     [](const DeviceSettings& d) { return d.sound_delay_ms == 0; }},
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
  // Editors such as Notepad may save with a byte order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  if (!valid_utf8(bytes)) return std::nullopt;
  Reader r(bytes);
  Settings s;
  if (!read_record(r, kSettingsFields, s) || !r.at_end()) return std::nullopt;
  // A name edited into the file by hand is kept to one line, as the naming
  // dialog keeps it.
  for (auto& [key, device] : s.devices) {
    if (device.name) device.name = without_control_chars(*device.name);
  }
  return s;
}

std::string serialize_settings(const Settings& settings) {
  PrettyWriter w;
  write_record(w, kSettingsFields, settings);
  return w.take();
}

}  // namespace gh
