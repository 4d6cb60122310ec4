#include "capture/direct_status.h"

#include <cstdio>

namespace gh {
namespace {

const char* reason_name(DirectNoReason reason) {
  switch (reason) {
    case DirectNoReason::NoLibrary:
      return "NoLibrary";
    case DirectNoReason::Eco:
      return "Eco";
    case DirectNoReason::Other:
      return "Other";
    case DirectNoReason::NotFound:
      return "NotFound";
    case DirectNoReason::NoSignal:
      return "NoSignal";
    case DirectNoReason::OddSize:
      return "OddSize";
  }
  return "?";
}

// A text in double quotes with backslash escapes, so that a failure text from
// the library cannot break the report's line structure.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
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

}  // namespace

std::string direct_status_debug(const DirectStatus& s) {
  using Kind = DirectStatus::Kind;
  switch (s.kind) {
    case Kind::Direct:
      return "Direct";
    case Kind::OtherCard:
      return "OtherCard";
    case Kind::MagewellUsb:
      return "MagewellUsb";
    case Kind::No:
      return std::string("No(") + reason_name(s.reason) + ")";
    case Kind::Off:
      return "Off";
    case Kind::FixedFormat:
      return "FixedFormat";
    case Kind::Failed:
      return "Failed(" + quoted(s.text) + ")";
  }
  return "?";
}

}  // namespace gh
