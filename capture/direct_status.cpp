#include "capture/direct_status.h"

#include "diag/report_notation.h"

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
      return "Failed(" + report::text(s.text) + ")";
  }
  return "?";
}

}  // namespace gh
