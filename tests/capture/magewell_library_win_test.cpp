// The card maker's library as the program loads it, against the simulated
// card library built next to the tests.
#include "capture/magewell_library_win.h"

#include <gtest/gtest.h>

#include "base/handle_win.h"
#include "support/fake_card_win.h"

namespace gh {
namespace {

// Cuts the program's path before its last separator, so the result has no trailing backslash and
// callers add their own.
std::wstring exe_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path);
  return p.substr(0, p.find_last_of(L"\\/"));
}

// One signal in the form that fake_channel takes. The state number comes back unchanged in
// SignalProbe::state.
const char kLocked1080p60[] = R"([{"state": 3, "width": 1920, "height": 1080, "fps": 60}])";

TEST(MagewellLibrary, IsFoundNextToTheProgram) {
  const MagewellLibrary& lib = magewell_library();
  ASSERT_TRUE(lib.present);
  EXPECT_TRUE(lib.capture);
  EXPECT_EQ(lib.path, exe_folder() + L"\\LibMWCapture.dll");
  // The program's own folder must be the first candidate, ahead of any other path in the list.
  EXPECT_EQ(magewell_library_paths().front(), lib.path);
  EXPECT_EQ(&magewell_library(), &lib);  // loaded once
}

TEST(MagewellLibrary, IsNotLookedForThroughTheSearchPath) {
  test::TempFolder empty;
  // The plain name would be found: the program's folder is searched first.
  const UniqueModule by_name(LoadLibraryW(L"LibMWCapture.dll"));
  ASSERT_TRUE(by_name);
  // Neither candidate is a library file: the first names a file missing from the empty folder, the
  // second is the folder itself. by_name keeps the library loaded meanwhile, so a fallback to the
  // plain name would succeed and fail this test.
  const MagewellLibrary lib = load_magewell_library({empty.path() + L"\\LibMWCapture.dll", empty.path()});
  EXPECT_FALSE(lib.present);
  EXPECT_FALSE(lib.capture);
  EXPECT_EQ(lib.get_channel_count, nullptr);
}

TEST(MagewellLibrary, TakesTheFirstCandidateThatExists) {
  test::TempFolder empty;
  const std::wstring variant = exe_folder() + L"\\fake_card\\no_capture_status\\LibMWCapture.dll";
  // The variant stands between a missing file and another library that exists. Getting its path
  // shows both that a missing candidate is skipped and that the search stops at the first hit.
  const MagewellLibrary lib = load_magewell_library({empty.path() + L"\\LibMWCapture.dll", variant,
                                                     exe_folder() + L"\\LibMWCapture.dll"});
  EXPECT_EQ(lib.path, variant);
}

// present and capture are separate answers: a library can be good enough for probe_signal while
// its capture pointers are all left null, so code that captures has to check capture and not just
// present.
TEST(MagewellLibrary, WithoutACaptureFunctionOnlyTheProbeWorks) {
  const MagewellLibrary lib =
      load_magewell_library({exe_folder() + L"\\fake_card\\no_capture_status\\LibMWCapture.dll"});
  ASSERT_TRUE(lib.present);
  EXPECT_FALSE(lib.capture);
  EXPECT_EQ(lib.get_channel_info, nullptr);  // none of them is used
  EXPECT_EQ(lib.start_video_capture, nullptr);
  test::FakeCard card;
  card.describe(test::fake_channel(kLocked1080p60));
  const SignalProbe probe = probe_signal(lib, test::kFakeCardLink);
  EXPECT_TRUE(probe.available);
  EXPECT_EQ(probe.state, 3);
  ASSERT_TRUE(probe.signal);
  EXPECT_EQ(probe.signal->width, 1920u);
}

// The file exists and is a library, yet present stays false. The card is described all the same,
// so the failed probe and the refused channel come from the library's state and not from a missing
// device.
TEST(MagewellLibrary, AFailedInitialisationCountsAsAbsent) {
  const MagewellLibrary lib = load_magewell_library({exe_folder() + L"\\fake_card\\init_fails\\LibMWCapture.dll"});
  EXPECT_FALSE(lib.present);
  test::FakeCard card;
  card.describe(test::fake_channel(kLocked1080p60));
  EXPECT_FALSE(probe_signal(lib, test::kFakeCardLink).available);
  EXPECT_FALSE(open_channel_for(lib, test::kFakeCardLink));
}

TEST(MagewellLibrary, OpensTheChannelOfTheSameDevice) {
  test::FakeCard card;
  card.describe(test::fake_channel(kLocked1080p60));
  const MagewellLibrary& lib = magewell_library();
  {
    // The channel lives only in this inner block, so the open count can be seen to go from 1 to 0
    // when it is destroyed.
    auto channel = open_channel_for(lib, test::kFakeCardLink);
    ASSERT_TRUE(channel);
    EXPECT_TRUE(*channel);
    EXPECT_EQ(test::fake_card_stats().open_channels, 1u);
  }
  EXPECT_EQ(test::fake_card_stats().open_channels, 0u);  // closed by its owner
  // A link to another device gets no channel, even though a card is there to be opened.
  EXPECT_FALSE(open_channel_for(lib, "\\\\?\\PCI#VEN_1CD7&DEV_0010&SUBSYS_00011CD7&REV_01#4&1A2B3C4D&0&00E1#{x}"));
}

TEST(MagewellLibrary, ProbesTheSignal) {
  struct Case {
    const char* name;
    std::string link;
    std::string signals;
    bool available;
    // Rows with available false carry 255 as a filler; the state is compared only when the probe
    // was available.
    uint8_t state;
    // Whether the probe should carry a signal. The locking row gives a full size but state 2, so
    // none is expected, while the odd width of 1919 is still reported.
    bool signal;
  } cases[] = {
      {"locked", test::kFakeCardLink, kLocked1080p60, true, 3, true},
      {"no signal", test::kFakeCardLink, R"([{"state": 0}])", true, 0, false},
      {"locking", test::kFakeCardLink, R"([{"state": 2, "width": 1920, "height": 1080}])", true, 2, false},
      {"odd size", test::kFakeCardLink, R"([{"state": 3, "width": 1919, "height": 1080, "fps": 60}])", true, 3,
       true},
      {"another card", "\\\\?\\PCI#VEN_1CD7&DEV_0010&SUBSYS_00011CD7&REV_01#4&FFFF&0&00E0#{x}", kLocked1080p60,
       false, 255, false},
      {"not a Magewell link", "\\\\?\\usb#vid_046d&pid_0825", kLocked1080p60, false, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCard card;
    card.describe(test::fake_channel(c.signals));
    const SignalProbe probe = probe_signal(magewell_library(), c.link);
    EXPECT_EQ(probe.available, c.available);
    if (c.available) {
      EXPECT_EQ(probe.state, c.state);
    }
    EXPECT_EQ(probe.signal.has_value(), c.signal);
    // A probe must leave no channel open, whether or not it found the card.
    EXPECT_EQ(test::fake_card_stats().open_channels, 0u);
  }
}

TEST(MagewellLibrary, ProbeOfAPlainLinkReportsTheSignalAsTheCardDoes) {
  test::FakeCard card;
  card.describe(test::fake_channel(R"([{"state": 3, "width": 720, "height": 576, "fps": 50, "interlaced": true}])"));
  const SignalProbe probe = probe_signal(magewell_library(), test::kFakeCardLink);
  ASSERT_TRUE(probe.signal);
  // The height is that of the whole interlaced frame, 576, and not the 288 lines of one field.
  EXPECT_EQ(probe.signal->height, 576u);
  EXPECT_NEAR(probe.signal->fps, 50.0, 1e-9);
  EXPECT_TRUE(probe.signal->interlaced);
}

}  // namespace
}  // namespace gh
