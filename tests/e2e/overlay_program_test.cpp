// The texts over the picture as the real program shows them on the screen:
// read back from the screen over the window's client area and judged by where
// light (text) and dark (box) pixels are. There is no text recognition here;
// which words are drawn is the business of the overlay's own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/main_window_win.h"
#include "driver/program_driver_win.h"
#include "driver/screen_capture_win.h"
#include "support/test_files_win.h"

namespace gh::test {
namespace {

constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kExitTimeoutMs = 20000;
constexpr DWORD kShowTimeoutMs = 8000;
constexpr DWORD kPollIntervalMs = 100;

// Client pixels; right and bottom are exclusive.
struct Region {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

int channel(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xffu);
}
int darkest(uint32_t p) {
  return std::min({channel(p, 16), channel(p, 8), channel(p, 0)});
}
int brightest(uint32_t p) {
  return std::max({channel(p, 16), channel(p, 8), channel(p, 0)});
}

// The text is white; its antialiased edges are grey and are not counted.
bool is_light(uint32_t p) {
  return darkest(p) >= 200;
}
bool is_black(uint32_t p) {
  return brightest(p) <= 8;
}
// The box darkens the grey test picture (about 128) to about 49.
bool is_box_dark(uint32_t p) {
  return brightest(p) <= 80;
}
bool is_picture_grey(uint32_t p) {
  return darkest(p) >= 100 && brightest(p) <= 160;
}

using PixelTest = bool (*)(uint32_t);

int count_in(const ScreenPixels& s, Region r, PixelTest test) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += test(s.at(x, y)) ? 1 : 0;
  return n;
}

// Pixels outside the region that fail the test.
int count_outside_failing(const ScreenPixels& s, Region r, PixelTest test) {
  int n = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      n += !inside && !test(s.at(x, y)) ? 1 : 0;
    }
  return n;
}

std::optional<Region> bounds_in(const ScreenPixels& s, Region r, PixelTest test) {
  std::optional<Region> b;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      if (!test(s.at(x, y))) continue;
      if (!b) b = Region{x, y, x + 1, y + 1};
      b->left = std::min(b->left, x);
      b->top = std::min(b->top, y);
      b->right = std::max(b->right, x + 1);
      b->bottom = std::max(b->bottom, y + 1);
    }
  return b;
}

// Where each kind of text goes, generously: the state text in the middle,
// the panel at the top left, the toast or hint in a band along the bottom.
Region centre_of(const ScreenPixels& s) {
  return {s.width / 8, s.height / 3, s.width * 7 / 8, s.height * 2 / 3};
}
Region top_left_of(const ScreenPixels& s) {
  return {0, 0, s.width / 2, s.height / 4};
}
Region bottom_of(const ScreenPixels& s) {
  return {0, s.height - 100, s.width, s.height};
}
Region whole(const ScreenPixels& s) {
  return {0, 0, s.width, s.height};
}

std::string describe(const std::optional<Region>& r) {
  if (!r) return "none";
  return "(" + std::to_string(r->left) + ", " + std::to_string(r->top) + ")-(" + std::to_string(r->right) + ", " +
         std::to_string(r->bottom) + ")";
}

// Reads the screen until the check holds or the time is up; the last
// reading either way, none when the screen could not be read at all.
std::optional<ScreenPixels> read_until(HWND window, const std::function<bool(const ScreenPixels&)>& check,
                                       DWORD timeout_ms) {
  std::optional<ScreenPixels> last;
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (auto now = capture_client(window)) {
      last = std::move(now);
      if (check(*last)) return last;
    }
    if (GetTickCount64() >= end) return last;
    Sleep(kPollIntervalMs);
  }
}

void sleep_until(ULONGLONG tick) {
  const ULONGLONG now = GetTickCount64();
  if (now < tick) Sleep(static_cast<DWORD>(tick - now));
}

bool has_light_in(const ScreenPixels& s, Region r) {
  return count_in(s, r, is_light) > 50;
}

// How many pixels of the middle are light in one reading and not in the
// other, two readings of one size; none when the sizes differ.
int light_differing_in_centre(const ScreenPixels& a, const ScreenPixels& b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height) return 0;
  const Region centre = centre_of(a);
  int differing = 0;
  for (int y = centre.top; y < centre.bottom; ++y)
    for (int x = centre.left; x < centre.right; ++x)
      differing += is_light(a.at(x, y)) != is_light(b.at(x, y)) ? 1 : 0;
  return differing;
}

struct ViewerOptions {
  std::wstring language = L"en";
  // The number of earlier starts in the settings file; five or more hide the
  // start hint, none writes no settings file.
  std::optional<int> hint_shown = 5;
  bool test_source = false;
  // Another description for the test source's frames, to break it.
  std::optional<std::string> source_description;
};

// One run of the program with its own LOCALAPPDATA, closed at the end.
class Viewer {
 public:
  testing::AssertionResult start(const ViewerOptions& options) {
    EnvironmentChanges env{{L"LOCALAPPDATA", folder_.path()}, {L"GLASSHOUND_TESTQUELLE", std::nullopt}};
    if (options.hint_shown &&
        !write_settings_file(folder_.path(), "{\"hint_shown\": " + std::to_string(*options.hint_shown) + "}")) {
      return testing::AssertionFailure() << "settings file not written";
    }
    if (options.test_source) {
      // Two mid-grey 64 x 36 NV12 frames: Y 126, neutral colour.
      const size_t luma = 64 * 36;
      std::string frame(luma, '\x7e');
      frame.append(luma / 2, '\x80');
      if (!write_file(folder_.path() + L"\\grau.yuv", frame + frame))
        return testing::AssertionFailure() << "frames not written";
      const std::wstring description = folder_.path() + L"\\quelle.json";
      const std::string json = options.source_description.value_or(
          R"({"file": "grau.yuv", "format": "NV12", "width": 64, "height": 36})");
      if (!write_file(description, json))
        return testing::AssertionFailure() << "test source description not written";
      env[L"GLASSHOUND_TESTQUELLE"] = description;
    }
    run_ = ProgramRun::start(L"--lang " + options.language, env);
    if (!run_) return testing::AssertionFailure() << "program did not start";
    window_ = run_->wait_for_window(kMainWindowClass, kStartTimeoutMs);
    if (!window_) return testing::AssertionFailure() << "no main window";
    if (!wait_for_visible(window_, kStartTimeoutMs)) return testing::AssertionFailure() << "window not shown";
    return testing::AssertionSuccess();
  }

  ~Viewer() {
    if (!run_) return;
    EXPECT_EQ(run_->close(window_, kExitTimeoutMs), std::optional<DWORD>(0)) << "the program did not end cleanly";
  }

  HWND window() const { return window_; }

 private:
  TempFolder folder_;
  std::optional<ProgramRun> run_;
  HWND window_ = nullptr;
};

// With no card the only text is the state text, centred on black; it follows
// the language of the command line.
TEST(OverlayOnScreen, NoCardShowsOnlyTheCentredStateTextInTheChosenLanguage) {
  std::optional<ScreenPixels> shots[2];
  const wchar_t* languages[2] = {L"en", L"de"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "--lang " << (i == 0 ? "en" : "de"));
    Viewer viewer;
    ASSERT_TRUE(viewer.start(ViewerOptions{languages[i], 5, false, std::nullopt}));
    shots[i] = read_until(
        viewer.window(), [](const ScreenPixels& s) { return has_light_in(s, centre_of(s)); }, kShowTimeoutMs);
    ASSERT_TRUE(shots[i]);
    const ScreenPixels& s = *shots[i];
    const Region centre = centre_of(s);
    EXPECT_GT(count_in(s, centre, is_light), 500);
    EXPECT_EQ(count_outside_failing(s, centre, is_black), 0) << "something besides the state text is drawn";
    const std::optional<Region> text = bounds_in(s, centre, is_light);
    ASSERT_TRUE(text);
    EXPECT_NEAR((text->left + text->right) / 2.0, s.width / 2.0, 4.0) << describe(text);
    EXPECT_NEAR((text->top + text->bottom) / 2.0, s.height / 2.0, 8.0) << describe(text);
  }
  // Another language, another text: the light pixels are not the same.
  const Region centre = centre_of(*shots[0]);
  EXPECT_GT(light_differing_in_centre(*shots[0], *shots[1]), 500)
      << "English " << describe(bounds_in(*shots[0], centre, is_light)) << ", German "
      << describe(bounds_in(*shots[1], centre, is_light));
}

// A test source that cannot be played is still the card: the title names it
// and the middle says why it does not open, so two faults give two texts.
TEST(OverlayOnScreen, BrokenTestSourceShowsWhyItDoesNotOpen) {
  const char* descriptions[2] = {
      R"({"file": "grau.yuv", "format": "NV12", "width": 64, "height": 30})",  // no whole number of
                                                                               // frames
      R"({"file": "fehlt.yuv", "format": "NV12", "width": 64, "height": 36})",
  };
  std::optional<ScreenPixels> shots[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(descriptions[i]);
    Viewer viewer;
    ASSERT_TRUE(viewer.start(ViewerOptions{L"en", 5, true, descriptions[i]}));
    EXPECT_TRUE(wait_for_title(viewer.window(), L"Testquelle \u2013 Glasshound", kShowTimeoutMs))
        << testing::PrintToString(window_text(viewer.window()));
    shots[i] = read_until(
        viewer.window(), [](const ScreenPixels& s) { return has_light_in(s, centre_of(s)); },
        kShowTimeoutMs);
    ASSERT_TRUE(shots[i]);
    const ScreenPixels& s = *shots[i];
    EXPECT_GT(count_in(s, centre_of(s), is_light), 500);
    // The text with its reason may be wider than the middle, but it is
    // centred, and nothing else is drawn: no picture.
    const std::optional<Region> text = bounds_in(s, whole(s), is_light);
    ASSERT_TRUE(text);
    EXPECT_NEAR((text->left + text->right) / 2.0, s.width / 2.0, 4.0) << describe(text);
    EXPECT_NEAR((text->top + text->bottom) / 2.0, s.height / 2.0, 8.0) << describe(text);
    const Region box = {std::max(text->left - 40, 0), std::max(text->top - 40, 0),
                        std::min(text->right + 40, s.width), std::min(text->bottom + 40, s.height)};
    EXPECT_EQ(count_outside_failing(s, box, is_black), 0)
        << "something besides the state text is drawn";
  }
  EXPECT_GT(light_differing_in_centre(*shots[0], *shots[1]), 200) << "the reason is not shown";
}

// The start hint is shown at the bottom during the first five starts, for 7 s.
TEST(OverlayOnScreen, StartHintShowsDuringTheFirstFiveStartsForSevenSeconds) {
  struct Case {
    int earlier_starts;
    bool shown;
  };
  for (const Case c : {Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(testing::Message() << c.earlier_starts << " earlier starts");
    const ULONGLONG started = GetTickCount64();
    Viewer viewer;
    ASSERT_TRUE(viewer.start(ViewerOptions{L"en", c.earlier_starts, false, std::nullopt}));
    // The state text shows that the overlay is being drawn at all.
    std::optional<ScreenPixels> s = read_until(
        viewer.window(),
        [&c](const ScreenPixels& p) {
          return has_light_in(p, centre_of(p)) && (!c.shown || has_light_in(p, bottom_of(p)));
        },
        kShowTimeoutMs);
    ASSERT_TRUE(s);
    ASSERT_TRUE(has_light_in(*s, centre_of(*s)));
    if (!c.shown) {
      Sleep(1000);  // a hint would still be in full view
      s = capture_client(viewer.window());
      ASSERT_TRUE(s);
      EXPECT_EQ(count_in(*s, bottom_of(*s), is_light), 0);
      continue;
    }
    const std::optional<Region> hint = bounds_in(*s, bottom_of(*s), is_light);
    ASSERT_TRUE(hint);
    EXPECT_NEAR((hint->left + hint->right) / 2.0, s->width / 2.0, 4.0) << describe(hint);
    // 7 s from the program's start, counted generously from before it.
    sleep_until(started + 10000);
    s = capture_client(viewer.window());
    ASSERT_TRUE(s);
    EXPECT_EQ(count_in(*s, bottom_of(*s), is_light), 0) << describe(bounds_in(*s, bottom_of(*s), is_light));
    EXPECT_TRUE(has_light_in(*s, centre_of(*s)));
  }
}

// With a live picture there is no state text; the I key adds the information
// panel in its dark box at the top left.
TEST(OverlayOnScreen, InfoKeyShowsThePanelAtTheTopLeftOverThePicture) {
  Viewer viewer;
  ASSERT_TRUE(viewer.start(ViewerOptions{L"en", 5, true, std::nullopt}));
  std::optional<ScreenPixels> before = read_until(
      viewer.window(),
      [](const ScreenPixels& s) { return is_picture_grey(s.at(s.width / 2, s.height / 2)); }, kShowTimeoutMs);
  ASSERT_TRUE(before);
  ASSERT_TRUE(is_picture_grey(before->at(before->width / 2, before->height / 2))) << "no picture";
  const Region corner = top_left_of(*before);
  EXPECT_EQ(count_in(*before, whole(*before), is_light), 0) << "text over a live picture";
  EXPECT_EQ(count_in(*before, corner, is_box_dark), 0);

  PostMessageW(viewer.window(), WM_KEYDOWN, 'I', 0);
  const std::optional<ScreenPixels> after = read_until(
      viewer.window(), [](const ScreenPixels& s) { return has_light_in(s, top_left_of(s)); }, kShowTimeoutMs);
  ASSERT_TRUE(after);
  const std::optional<Region> box = bounds_in(*after, top_left_of(*after), is_box_dark);
  const std::optional<Region> text = bounds_in(*after, top_left_of(*after), is_light);
  ASSERT_TRUE(box) << "no dark box";
  ASSERT_TRUE(text) << "no text";
  // The box sits at the 16 pixel margin (96 DPI) and holds the text.
  EXPECT_NEAR(box->left, 16, 2) << describe(box);
  EXPECT_NEAR(box->top, 16, 2) << describe(box);
  EXPECT_GT(box->right - box->left, 60) << describe(box);
  EXPECT_GT(box->bottom - box->top, 40) << describe(box);  // several lines
  EXPECT_GE(text->left, box->left + 5) << describe(text) << " in " << describe(box);
  EXPECT_GE(text->top, box->top + 5) << describe(text) << " in " << describe(box);
  EXPECT_LE(text->right, box->right - 5) << describe(text) << " in " << describe(box);
  EXPECT_LE(text->bottom, box->bottom - 5) << describe(text) << " in " << describe(box);
  EXPECT_TRUE(is_picture_grey(after->at(after->width / 2, after->height / 2))) << "the picture went";
}

// The wheel shows the volume as a toast at the bottom, gone after 1.8 s.
TEST(OverlayOnScreen, WheelShowsTheVolumeToastForAShortWhile) {
  Viewer viewer;
  ASSERT_TRUE(viewer.start(ViewerOptions{L"en", 5, false, std::nullopt}));
  const std::optional<ScreenPixels> before = read_until(
      viewer.window(), [](const ScreenPixels& s) { return has_light_in(s, centre_of(s)); }, kShowTimeoutMs);
  ASSERT_TRUE(before);
  ASSERT_EQ(count_in(*before, bottom_of(*before), is_light), 0);

  const ULONGLONG posted = GetTickCount64();
  PostMessageW(viewer.window(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  sleep_until(posted + 500);
  const std::optional<ScreenPixels> shown = capture_client(viewer.window());
  ASSERT_TRUE(shown);
  const std::optional<Region> toast = bounds_in(*shown, bottom_of(*shown), is_light);
  ASSERT_TRUE(toast) << "no toast after 0.5 s";
  EXPECT_NEAR((toast->left + toast->right) / 2.0, shown->width / 2.0, 4.0) << describe(toast);
  EXPECT_LE(toast->bottom, shown->height - 32) << "the toast keeps twice the margin free below";

  sleep_until(posted + 2300);
  const std::optional<ScreenPixels> later = capture_client(viewer.window());
  ASSERT_TRUE(later);
  EXPECT_EQ(count_in(*later, bottom_of(*later), is_light), 0)
      << "toast still there after 2.3 s: " << describe(bounds_in(*later, bottom_of(*later), is_light));
}

}  // namespace
}  // namespace gh::test
