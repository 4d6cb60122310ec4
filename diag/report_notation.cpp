#include "diag/report_notation.h"

#include <cmath>
#include <cstdio>

#include "settings/number_text.h"

namespace gh::report {

std::string text(std::string_view value) {
  std::string out = "\"";
  for (const char ch : value) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(byte));
          out += escaped;
        } else {
          out += ch;  // UTF-8 sequences pass through unchanged
        }
    }
  }
  out += '"';
  return out;
}

std::string number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return float64_text(value);
}

std::string fixed2(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

std::string boolean(bool value) { return value ? "true" : "false"; }

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  out += "]";
  return out;
}

std::string record(std::string_view type,
                   std::initializer_list<std::pair<std::string_view, std::string>> fields) {
  std::string out(type);
  out += " {";
  bool first = true;
  for (const auto& [name, value] : fields) {
    out += first ? " " : ", ";
    first = false;
    out += name;
    out += ": ";
    out += value;
  }
  out += " }";
  return out;
}

std::string capture_state(const CaptureState& state) {
  using Kind = CaptureState::Kind;
  switch (state.kind) {
    case Kind::Starting:
      return "Starting";
    case Kind::NoDevice:
      return "NoDevice";
    case Kind::Opening:
      return "Opening";
    case Kind::Running:
      return "Running";
    case Kind::Busy:
      return "Busy";
    case Kind::Failed:
      return "Failed(" + text(state.text) + ")";
  }
  return "?";
}

std::string signal(const Signal& s) {
  return record("Signal", {{"width", std::to_string(s.width)},
                           {"height", std::to_string(s.height)},
                           {"fps", number(s.fps)},
                           {"interlaced", boolean(s.interlaced)}});
}

std::string pixel_format(PixelFormat format) {
  switch (format) {
    case PixelFormat::Nv12:
      return "Nv12";
    case PixelFormat::P010:
      return "P010";
    case PixelFormat::Yuy2:
      return "Yuy2";
    case PixelFormat::Uyvy:
      return "Uyvy";
    case PixelFormat::Bgra:
      return "Bgra";
  }
  return "?";
}

namespace {

const char* matrix_name(Matrix m) {
  switch (m) {
    case Matrix::Auto:
      return "Auto";
    case Matrix::Bt601:
      return "Bt601";
    case Matrix::Bt709:
      return "Bt709";
    case Matrix::Bt2020:
      return "Bt2020";
  }
  return "?";
}

const char* transfer_name(Transfer t) {
  switch (t) {
    case Transfer::Auto:
      return "Auto";
    case Transfer::Sdr:
      return "Sdr";
    case Transfer::Pq:
      return "Pq";
    case Transfer::Hlg:
      return "Hlg";
  }
  return "?";
}

// The field order as the optional bool it stands for: None when progressive,
// Some(true) when the top field comes first.
std::string interlacing(Interlacing i) {
  switch (i) {
    case Interlacing::Progressive:
      return "None";
    case Interlacing::TopFirst:
      return "Some(true)";
    case Interlacing::BottomFirst:
      return "Some(false)";
  }
  return "?";
}

}  // namespace

std::string color_info(const ColorInfo& c) {
  return record("ColorInfo",
                {{"matrix", matrix_name(c.matrix)},
                 {"full_range", boolean(c.full_range)},
                 {"hdr", transfer_name(c.hdr)},
                 {"interlaced", interlacing(c.interlaced)},
                 {"pixel_aspect", "(" + std::to_string(c.pixel_aspect.num) + ", " +
                                      std::to_string(c.pixel_aspect.den) + ")"}});
}

}  // namespace gh::report
