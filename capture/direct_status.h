#pragma once
// Why the direct route is or is not used for a card.
#include <cstdint>
#include <string>

namespace gh {

enum class DirectNoReason : uint8_t { NoLibrary = 0, Eco = 1, Other = 2, NotFound = 3, NoSignal = 4, OddSize = 5 };

struct DirectStatus {
  enum class Kind : uint8_t { Direct, OtherCard, MagewellUsb, No, Off, FixedFormat, Failed };
  Kind kind = Kind::OtherCard;
  DirectNoReason reason = DirectNoReason::NoLibrary;  // with No
  std::string text;                                   // with Failed

  static DirectStatus of(Kind k) { return DirectStatus{k, DirectNoReason::NoLibrary, {}}; }
  static DirectStatus no(DirectNoReason r) { return DirectStatus{Kind::No, r, {}}; }
  static DirectStatus failed(std::string t) {
    return DirectStatus{Kind::Failed, DirectNoReason::NoLibrary, std::move(t)};
  }
  friend bool operator==(const DirectStatus&, const DirectStatus&) = default;
};

// Failure texts of the direct thread besides the library's result codes: the
// card kept too many buffers of transfers that never completed (the user is
// told this one in words of its own), and an exception ended the thread.
inline constexpr char kDirectFailedKeptAside[] = "buffers";
inline constexpr char kDirectFailedException[] = "exception";

// The debug form used by the diagnostic reports, e.g. No(NoSignal) or Failed("timeout").
std::string direct_status_debug(const DirectStatus& s);

}  // namespace gh
