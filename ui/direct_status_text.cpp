#include "ui/direct_status_text.h"

#include "ui/texts.h"

namespace gh {
namespace {

TextId no_reason_text(DirectNoReason reason) {
  switch (reason) {
    case DirectNoReason::NoLibrary:
      return TextId::DirectNoLibrary;
    // Only Pro Capture is supported; every other family is told the Eco text.
    case DirectNoReason::Eco:
    case DirectNoReason::Other:
      return TextId::DirectEco;
    case DirectNoReason::NotFound:
      return TextId::DirectNotFound;
    case DirectNoReason::NoSignal:
      return TextId::DirectNoSignal;
    case DirectNoReason::OddSize:
      return TextId::DirectOddSize;
  }
  return TextId::DirectNotFound;
}

}  // namespace

std::string direct_status_text(const DirectStatus& status, Language language) {
  using Kind = DirectStatus::Kind;
  switch (status.kind) {
    case Kind::Direct:
      return std::string(ui_text(TextId::DirectFromCard, language));
    case Kind::OtherCard:
      return std::string(ui_text(TextId::DirectOtherCard, language));
    case Kind::MagewellUsb:
      return std::string(ui_text(TextId::DirectMagewellUsb, language));
    case Kind::No:
      return std::string(ui_text(no_reason_text(status.reason), language));
    case Kind::Off:
      return std::string(ui_text(TextId::DirectOff, language));
    case Kind::FixedFormat:
      return std::string(ui_text(TextId::DirectFixedFormat, language));
    case Kind::Failed:
      // Buffers the card never finished: no error code to show, but a reason.
      if (status.text == kDirectFailedKeptAside) return std::string(ui_text(TextId::DirectKeptAside, language));
      return fill(ui_text(TextId::DirectFailed, language), status.text);
  }
  return {};
}

}  // namespace gh
