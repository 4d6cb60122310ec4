#pragma once
// The simulated card library for one test: its description and frame files in
// a fresh folder, named in GLASSHOUND_KARTE while the object lives.
#include <cstdint>
#include <string>

#include "fake_card/fake_card_stats.h"
#include "support/test_files_win.h"

namespace gh::test {

// A Pro Capture link as Windows gives it, and the device path the simulated
// library reports for the same card: other letter case, another interface
// class part.
inline constexpr char kFakeCardLink[] =
    "\\\\?\\pci#ven_1cd7&dev_0010&subsys_00011cd7&rev_01#4&1a2b3c4d&0&00e0#"
    "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
inline constexpr char kFakeCardPathJson[] =
    "\\\\\\\\?\\\\PCI#VEN_1CD7&DEV_0010&SUBSYS_00011CD7&REV_01#4&1A2B3C4D&0&00E0#{00000000-0000-0000-0000-"
    "000000000000}";

class FakeCard {
 public:
  FakeCard() = default;
  ~FakeCard();
  FakeCard(const FakeCard&) = delete;
  FakeCard& operator=(const FakeCard&) = delete;

  // A file next to the description (frames), written before describe().
  void write(const std::string& name, const std::string& bytes);
  // The description's JSON text; from now on the library plays it.
  void describe(const std::string& json);
  const std::wstring& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
};

// One channel with the card's path, family and signal timeline (a JSON array
// of spans) and any further members (JSON text starting with a comma).
std::string fake_channel(const std::string& signals, int family = 0, const std::string& more = "");

// What the library loaded by this process counts.
FakeCardStats fake_card_stats();

// Frame bytes that differ from frame to frame and from byte to byte.
std::string pattern_frames(size_t frame_bytes, int frames);

}  // namespace gh::test
