#include "render/overlay_items.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/texts.h"

namespace gh {
namespace {

using namespace std::chrono_literals;
using Kind = CaptureState::Kind;

std::string nv12_name(const Guid&) {
  return "NV12";
}

// One pass long after start-up, the hint over, no toast, the panel off.
class OverlayItems : public testing::Test {
 protected:
  OverlayItems() {
    in.status.device = DeviceRef{"USB Capture HDMI", "\\\\?\\usb#vid_2935"};
    in.status.state.kind = Kind::Running;
    in.view.hint_deadline = start;
    in.view.refresh_hz = 0.0;
    pass.now = start + 100s;
    pass.subtype_name = &nv12_name;
    pass.language = Language::English;
  }

  std::vector<OverlayItem> items() const { return build_overlay_items(in, pass).items; }

  const Instant start = Instant{} + 1000s;
  OverlayInputs in;
  OverlayPass pass;
};

struct StateCase {
  const char* name;
  Kind kind;
  bool live;
  bool expect_item;
  bool bold;
  OverlayPosition position;
  const char* text;
};

constexpr const char* kNoSignal =
    "No input signal \xE2\x80\x93 is the source on and the cable plugged in?";

class OverlayStateItem : public OverlayItems, public testing::WithParamInterface<StateCase> {};

TEST_P(OverlayStateItem, ByCaptureStateAndLiveness) {
  const StateCase& c = GetParam();
  in.status.state = CaptureState{c.kind, c.kind == Kind::Failed ? "0x80070005" : ""};
  pass.live = c.live;
  pass.signal_text = signal_text(0, Language::English);
  const auto list = items();
  if (!c.expect_item) {
    EXPECT_TRUE(list.empty());
    return;
  }
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (OverlayItem{c.text, 1.0f, c.bold, c.position}));
}

constexpr auto kCentre = OverlayPosition::Centre;
constexpr auto kBottom = OverlayPosition::BottomCentre;
constexpr const char* kNoCard =
    "No capture card found.\nConnect one or pick a device from the menu (right-click).";
constexpr const char* kBusy =
    "USB Capture HDMI is being used by another program\n(e.g. OBS or Capture Express).\nIt "
    "continues here on its "
    "own once it is free.";

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayStateItem,
    testing::Values(
        StateCase{"NoDevice", Kind::NoDevice, false, true, true, kCentre, kNoCard},
        StateCase{"NoDeviceLive", Kind::NoDevice, true, true, true, kCentre, kNoCard},
        StateCase{"Opening", Kind::Opening, false, true, true, kCentre,
                  "Opening USB Capture HDMI \xE2\x80\xA6"},
        StateCase{"OpeningLive", Kind::Opening, true, true, false, kBottom, kNoSignal},
        StateCase{"Busy", Kind::Busy, false, true, true, kCentre, kBusy},
        StateCase{"BusyLive", Kind::Busy, true, true, true, kCentre, kBusy},
        StateCase{
            "Failed", Kind::Failed, false, true, true, kCentre,
            "USB Capture HDMI can\xE2\x80\x99t be opened right now (0x80070005).\nStill trying."},
        StateCase{"FailedLive", Kind::Failed, true, true, false, kBottom, kNoSignal},
        StateCase{"Starting", Kind::Starting, false, false, false, kBottom, ""},
        StateCase{"StartingLive", Kind::Starting, true, true, false, kBottom, kNoSignal},
        StateCase{"Running", Kind::Running, false, false, false, kBottom, ""},
        StateCase{"RunningLive", Kind::Running, true, true, false, kBottom, kNoSignal}),
    [](const testing::TestParamInfo<StateCase>& p) { return std::string(p.param.name); });

TEST_F(OverlayItems, LivePictureWithLockedSignalShowsNothing) {
  pass.live = true;
  pass.signal_text = signal_text(3, Language::English);
  EXPECT_TRUE(items().empty());
}

TEST_F(OverlayItems, OwnCardNameWins) {
  in.status.state.kind = Kind::Opening;
  in.view.card_name = "Konsole";
  EXPECT_EQ(items().at(0).text, "Opening Konsole \xE2\x80\xA6");
  EXPECT_EQ(overlay_card_name(ViewSettings{}, CaptureStatus{}), "");
}

struct SignalCase {
  uint8_t state;
  const char* german;
  const char* english;
};

class SignalText : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalText, ByState) {
  EXPECT_EQ(signal_text(GetParam().state, Language::German), GetParam().german);
  EXPECT_EQ(signal_text(GetParam().state, Language::English), GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(
    States, SignalText,
    testing::Values(
        SignalCase{0,
                   "Kein Signal am Eingang \xE2\x80\x93 ist der Zuspieler an und das Kabel drin?",
                   kNoSignal},
        SignalCase{
            1,
            "Die Karte kann das Signal am Eingang nicht verarbeiten (z. B. zu hohe Auflösung, "
            "Bildrate oder HDR).\nAm Zuspieler eine kleinere Ausgabe einstellen, z. B. 1080p mit "
            "60 Hz.",
            "The card can\xE2\x80\x99t handle the input signal (e.g. resolution, frame rate or HDR "
            "too high).\nSet the source to a lower output, e.g. 1080p at 60 Hz."},
        SignalCase{2, "Signal wird erkannt \xE2\x80\xA6", "Detecting signal \xE2\x80\xA6"},
        SignalCase{3, "", ""}, SignalCase{255, "", ""}, SignalCase{7, "", ""}));

// The information panel with every line present.
class InfoPanel : public OverlayItems {
 protected:
  InfoPanel() {
    pass.live = true;
    in.view.info = true;
    in.view.colour_line =
        "Colour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
        "235) \xC2\xB7 SDR";
    in.view.refresh_hz = 59.94;
    in.view.shown_per_second = 59.94f;
    in.view.delay_ms = 12.34f;
    in.status.format =
        FormatEntry{fourcc_guid(fourcc('N', 'V', '1', '2')), 1920, 1080, 60000, 1001, 0, false};
    in.status.measured_rate = 59.94;
    in.status.signal = Signal{1920, 1080, 59.94, false};
    in.status.direct = DirectStatus::of(DirectStatus::Kind::Direct);
    in.status.latency_ms = 4.0f;
    in.audio.status.kind = AudioStatus::Kind::Playing;
    in.audio.input = AudioEndpoint{"in", "HDMI Audio"};
    in.audio.output = AudioEndpoint{"out", "Speakers"};
    in.audio.buffer_ms = 20.4f;
    in.audio.volume = 0.8f;
  }

  std::string panel() const {
    for (const OverlayItem& item : items()) {
      if (item.position == OverlayPosition::TopLeft) return item.text;
    }
    return "(no panel)";
  }
};

TEST_F(InfoPanel, EnglishLines) {
  EXPECT_EQ(panel(),
            "USB Capture HDMI\n"
            "1920 \xC3\x97 1080  \xC2\xB7  59.94 Hz  \xC2\xB7  NV12  \xC2\xB7  measured 59.9\n"
            "Input: 1920 \xC3\x97 1080p \xC2\xB7 59.94 Hz\n"
            "Capture: direct from card \xC2\xB7 ready 4.0 ms after the frame ends\n"
            "Colour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
            "235) \xC2\xB7 SDR\n"
            "Sound: HDMI Audio \xE2\x86\x92 Speakers \xC2\xB7 buffer 20 ms \xC2\xB7 80 %\n"
            "shown: 59.9 fps  \xC2\xB7  Display: 60 Hz\n"
            "Delay added by this program: 12.3 ms");
}

TEST_F(InfoPanel, GermanLines) {
  pass.language = Language::German;
  in.status.converted = true;
  in.status.signal->interlaced = true;
  in.audio.muted = true;
  EXPECT_EQ(panel(),
            "USB Capture HDMI\n"
            "1920 \xC3\x97 1080  \xC2\xB7  59,94 Hz  \xC2\xB7  NV12 (umgewandelt)  \xC2\xB7  "
            "gemessen 59,9\n"
            "Eingang: 1920 \xC3\x97 1080i \xC2\xB7 59,94 Hz\n"
            "Abgriff: direkt von der Karte \xC2\xB7 fertig 4,0 ms nach Bildende\n"
            "Colour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
            "235) \xC2\xB7 SDR\n"
            "Ton: HDMI Audio \xE2\x86\x92 Speakers \xC2\xB7 Puffer 20 ms \xC2\xB7 Ton aus\n"
            "angezeigt: 59,9 Bilder/s  \xC2\xB7  Monitor: 60 Hz\n"
            "Verz\xC3\xB6gerung durch dieses Programm: 12,3 ms");
}

TEST_F(InfoPanel, LinesThatDoNotApplyAreLeftOut) {
  in = OverlayInputs{};
  in.view.info = true;
  in.view.refresh_hz = 0.0;
  in.status.state.kind = Kind::Running;
  EXPECT_EQ(panel(), "Sound: \xE2\x80\xA6");
  in.view.refresh_hz = 60.0;
  EXPECT_EQ(panel(), "Sound: \xE2\x80\xA6\nDisplay: 60 Hz");
  in.view.refresh_hz = 0.0;
  in.view.shown_per_second = 30.0f;
  EXPECT_EQ(panel(), "Sound: \xE2\x80\xA6\nshown: 30.0 fps");
}

TEST_F(InfoPanel, IsRegularTopLeftAndOff) {
  const auto list = items();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].bold);
  EXPECT_EQ(list[0].alpha, 1.0f);
  in.view.info = false;
  EXPECT_TRUE(items().empty());
}

TEST_F(InfoPanel, WithoutDirectFigureOrName) {
  in.status.latency_ms.reset();
  pass.subtype_name = nullptr;
  const std::string text = panel();
  EXPECT_NE(text.find("\nCapture: direct from card\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Hz  \xC2\xB7  ?  \xC2\xB7"), std::string::npos) << text;
}

TEST_F(InfoPanel, WindowsRouteGivesTheReason) {
  in.status.direct = DirectStatus::no(DirectNoReason::NoSignal);
  EXPECT_NE(
      panel().find(
          "\nCapture: via Windows \xE2\x80\x93 no input signal \xE2\x80\x93 goes direct as soon as "
          "there is one\n"),
      std::string::npos);
  in.status.direct = DirectStatus::failed("timeout");
  pass.language = Language::German;
  EXPECT_NE(panel().find("\nAbgriff: \xC3\xBC"
                         "ber Windows \xE2\x80\x93 ging nicht (Fehler timeout)"),
            std::string::npos);
}

struct SoundCase {
  const char* name;
  AudioStatus status;
  bool muted;
  float volume;
  bool with_output_name;
  const char* line;
  uint32_t sound_delay_ms = 0;
};

class SoundLine : public InfoPanel, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundLine, ByAudioStatus) {
  const SoundCase& c = GetParam();
  in.audio.status = c.status;
  in.audio.muted = c.muted;
  in.audio.volume = c.volume;
  in.audio.sound_delay_ms = c.sound_delay_ms;
  if (!c.with_output_name) in.audio.output->name.clear();
  const std::string text = panel();
  EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundLine,
    testing::Values(
        SoundCase{"Volume80",
                  {AudioStatus::Kind::Playing, ""},
                  false,
                  0.8f,
                  true,
                  "Sound: HDMI Audio \xE2\x86\x92 Speakers \xC2\xB7 buffer 20 ms \xC2\xB7 80 %"},
        SoundCase{
            "Muted",
            {AudioStatus::Kind::Playing, ""},
            true,
            0.8f,
            true,
            "Sound: HDMI Audio \xE2\x86\x92 Speakers \xC2\xB7 buffer 20 ms \xC2\xB7 Sound off"},
        SoundCase{"VolumeRounded",
                  {AudioStatus::Kind::Playing, ""},
                  false,
                  0.336f,
                  true,
                  "Sound: HDMI Audio \xE2\x86\x92 Speakers \xC2\xB7 buffer 20 ms \xC2\xB7 34 %"},
        SoundCase{"OutputWithoutName",
                  {AudioStatus::Kind::Playing, ""},
                  false,
                  1.0f,
                  false,
                  "Sound: HDMI Audio \xC2\xB7 buffer 20 ms \xC2\xB7 100 %"},
        SoundCase{"Starting",
                  {AudioStatus::Kind::Starting, ""},
                  false,
                  1.0f,
                  true,
                  "Sound: \xE2\x80\xA6"},
        SoundCase{"NoMatchingInput",
                  {AudioStatus::Kind::NoMatchingInput, ""},
                  false,
                  1.0f,
                  true,
                  "Sound: no matching input device \xE2\x80\x93 pick one in the menu"},
        SoundCase{"Off", {AudioStatus::Kind::Off, ""}, false, 1.0f, true, "Sound: off"},
        SoundCase{"Error",
                  {AudioStatus::Kind::Error, "0x88890004"},
                  false,
                  1.0f,
                  true,
                  "Sound: error 0x88890004"},
        SoundCase{"Delayed",
                  {AudioStatus::Kind::Playing, ""},
                  false,
                  0.8f,
                  true,
                  "Sound: HDMI Audio \xE2\x86\x92 Speakers \xC2\xB7 buffer 20 ms \xC2\xB7 delayed by 120 ms \xC2\xB7 80 %",
                  120},
        SoundCase{"DelayedMuted",
                  {AudioStatus::Kind::Playing, ""},
                  true,
                  0.8f,
                  false,
                  "Sound: HDMI Audio \xC2\xB7 buffer 20 ms \xC2\xB7 delayed by 10 ms \xC2\xB7 Sound off",
                  10},
        SoundCase{"Silent",
                  {AudioStatus::Kind::Silent, ""},
                  false,
                  1.0f,
                  true,
                  "Sound: HDMI Audio \xE2\x80\x93 no sound from the input \xE2\x80\x93 no signal?",
                  120}),
    [](const testing::TestParamInfo<SoundCase>& p) { return std::string(p.param.name); });

TEST_F(InfoPanel, NoOutputMeansNoArrow) {
  in.audio.output.reset();
  EXPECT_NE(panel().find("\nSound: HDMI Audio \xC2\xB7 buffer 20 ms"), std::string::npos);
}

TEST_F(OverlayItems, DrawingOrderIsStateThenPanelThenToast) {
  in.status.state.kind = Kind::NoDevice;
  in.view.info = true;
  in.view.toast = Toast{"Volume 80 %", pass.now - 100ms};
  const auto list = items();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].position, OverlayPosition::Centre);
  EXPECT_EQ(list[1].position, OverlayPosition::TopLeft);
  EXPECT_EQ(list[2].position, OverlayPosition::BottomCentre);
  EXPECT_EQ(list[2].text, "Volume 80 %");
}

struct BottomCase {
  const char* name;
  std::optional<double> toast_age_s;  // none: no toast
  double hint_remaining_s;            // <= 0: the hint is over
  bool expect_item;
  const char* text;
  float alpha;
  bool clear_toast;
};

constexpr const char* kHint =
    "Right-click: menu and settings  \xC2\xB7  Double-click: full screen  \xC2\xB7  Wheel: volume";

class BottomItem : public OverlayItems, public testing::WithParamInterface<BottomCase> {};

TEST_P(BottomItem, ToastFadesAndHintFollows) {
  const BottomCase& c = GetParam();
  const auto to_duration = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  if (c.toast_age_s)
    in.view.toast = Toast{"Screenshot saved and copied", pass.now - to_duration(*c.toast_age_s)};
  in.view.hint_deadline = pass.now + to_duration(c.hint_remaining_s);
  const OverlayBuild build = build_overlay_items(in, pass);
  EXPECT_EQ(build.clear_toast, c.clear_toast);
  if (!c.expect_item) {
    EXPECT_TRUE(build.items.empty());
    return;
  }
  ASSERT_EQ(build.items.size(), 1u);
  const OverlayItem& item = build.items[0];
  EXPECT_EQ(item.text, c.text);
  EXPECT_NEAR(item.alpha, c.alpha, 1e-4);
  EXPECT_FALSE(item.bold);
  EXPECT_EQ(item.position, OverlayPosition::BottomCentre);
}

constexpr const char* kSaved = "Screenshot saved and copied";

INSTANTIATE_TEST_SUITE_P(
    Cases, BottomItem,
    testing::Values(BottomCase{"FreshToast", 0.0, 0.0, true, kSaved, 1.0f, false},
                    BottomCase{"ToastFullUntil1400ms", 1.399, 0.0, true, kSaved, 1.0f, false},
                    BottomCase{"ToastHalfAt1600ms", 1.6, 0.0, true, kSaved, 0.5f, false},
                    BottomCase{"ToastAlmostGone", 1.79, 0.0, true, kSaved, 0.025f, false},
                    BottomCase{"ToastRemovedAt1800ms", 1.8, 0.0, false, "", 0.0f, true},
                    BottomCase{"ToastRemovedAt2s", 2.0, 0.0, false, "", 0.0f, true},
                    BottomCase{"ToastHidesHint", 0.5, 10.0, true, kSaved, 1.0f, false},
                    BottomCase{"ExpiredToastHidesHintThisPass", 2.0, 10.0, false, "", 0.0f, true},
                    BottomCase{"Hint", std::nullopt, 10.0, true, kHint, 1.0f, false},
                    BottomCase{"HintFadesInLastHalfSecond", std::nullopt, 0.25, true, kHint, 0.5f,
                               false},
                    BottomCase{"HintOver", std::nullopt, 0.0, false, "", 0.0f, false}),
    [](const testing::TestParamInfo<BottomCase>& p) { return std::string(p.param.name); });

TEST(ClearExpiredToast, KeepsANewerToast) {
  ViewShared view(nullptr);
  const Instant first = Instant{} + 10s;
  view.settings.toast = Toast{"Ton aus", first};
  clear_expired_toast(view, first + 1s);  // replaced meanwhile by one set later
  ASSERT_TRUE(view.settings.toast.has_value());
  clear_expired_toast(view, first);
  EXPECT_FALSE(view.settings.toast.has_value());
}

struct LiveCase {
  bool converted;
  int64_t age_ticks;
  bool live;
};

class PictureLive : public testing::TestWithParam<LiveCase> {};

TEST_P(PictureLive, HalfSecondOfFrames) {
  constexpr int64_t kFrequency = 10'000'000;
  constexpr int64_t kNow = 50'000'000;
  EXPECT_EQ(picture_is_live(GetParam().converted, kNow - GetParam().age_ticks, kNow, kFrequency),
            GetParam().live);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureLive,
                         testing::Values(LiveCase{true, 0, true}, LiveCase{true, 4'999'999, true},
                                         LiveCase{true, 5'000'000, false},
                                         LiveCase{true, 6'000'000, false},
                                         LiveCase{false, 0, false}));

struct ColourCase {
  const char* name;
  ColourLineInputs in;
  Language language;
  const char* line;
};

class ColourLine : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourLine, Summary) {
  EXPECT_EQ(colour_summary_line(GetParam().in, GetParam().language), GetParam().line);
}

PictureOverrides with_matrix() {
  PictureOverrides o;
  o.matrix = MatrixChoice::Bt601;
  return o;
}
PictureOverrides with_aspect() {
  PictureOverrides o;
  o.aspect = AspectChoice::Classic;
  return o;
}
PictureOverrides with_deinterlace() {
  PictureOverrides o;
  o.deinterlace = DeinterlaceChoice::Off;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourLine,
    testing::Values(ColourCase{"Sdr",
                               {Matrix::Bt709, false, Transfer::Sdr, false, false, {}},
                               Language::English,
                               "Colour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
                               "235) \xC2\xB7 SDR"},
                    ColourCase{"Hdr10OnHdr",
                               {Matrix::Bt2020, true, Transfer::Pq, true, false, {}},
                               Language::English,
                               "Colour: BT.2020 \xC2\xB7 full (0\xE2\x80\x93"
                               "255) \xC2\xB7 HDR10 \xC2\xB7 HDR on HDR display"},
                    ColourCase{"HlgMapped",
                               {Matrix::Bt2020, false, Transfer::Hlg, false, false, {}},
                               Language::English,
                               "Colour: BT.2020 \xC2\xB7 limited (16\xE2\x80\x93"
                               "235) \xC2\xB7 HLG \xC2\xB7 HDR mapped for SDR "
                               "display"},
                    ColourCase{"Deinterlacing",
                               {Matrix::Bt709, false, Transfer::Sdr, false, true, {}},
                               Language::English,
                               "Colour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
                               "235) \xC2\xB7 SDR \xC2\xB7 fields turned into "
                               "full frames"},
                    ColourCase{"SetByHand",
                               {Matrix::Bt601, false, Transfer::Sdr, false, false, with_matrix()},
                               Language::German,
                               "Farbe: BT.601 \xC2\xB7 begrenzt (16\xE2\x80\x93"
                               "235) \xC2\xB7 SDR (eingestellt)"},
                    ColourCase{
                        "DeinterlaceOffIsSetByHand",
                        {Matrix::Bt709, true, Transfer::Sdr, false, false, with_deinterlace()},
                        Language::English,
                        "Colour: BT.709 \xC2\xB7 full (0\xE2\x80\x93"
                        "255) \xC2\xB7 SDR (set)"},
                    ColourCase{"AspectIsNotAColourSetting",
                               {Matrix::Bt709, false, Transfer::Sdr, false, false, with_aspect()},
                               Language::English,
                               "Colour: BT.709 \xC2\xB7 limited (16\xE2\x80\x93"
                               "235) \xC2\xB7 SDR"}),
    [](const testing::TestParamInfo<ColourCase>& p) { return std::string(p.param.name); });

TEST(ColourLine, DeinterlaceActive) {
  EXPECT_TRUE(deinterlace_active(true, DeinterlaceChoice::Auto, false));
  EXPECT_TRUE(deinterlace_active(false, DeinterlaceChoice::Top, false));
  EXPECT_TRUE(deinterlace_active(false, DeinterlaceChoice::Bottom, false));
  EXPECT_TRUE(deinterlace_active(false, DeinterlaceChoice::Auto, true));
  EXPECT_FALSE(deinterlace_active(false, DeinterlaceChoice::Auto, false));
  EXPECT_FALSE(deinterlace_active(false, DeinterlaceChoice::Off, true));
}

TEST(ColourLine, StoredOnlyWhenChanged) {
  ViewShared view(nullptr);
  ColourLineInputs in;
  EXPECT_TRUE(update_colour_line(view, in, Language::English));
  EXPECT_EQ(view.settings.colour_line, colour_summary_line(in, Language::English));
  EXPECT_FALSE(update_colour_line(view, in, Language::English));
  in.full_range = true;
  EXPECT_TRUE(update_colour_line(view, in, Language::English));
  EXPECT_NE(view.settings.colour_line.find("full"), std::string::npos);
}

TEST(GatherOverlayInputs, CopiesAllThreeRecords) {
  CaptureShared capture(nullptr);
  ViewShared view(nullptr);
  AudioShared audio(0.8f, true);
  capture.status.state.kind = Kind::Busy;
  capture.frame_time = 1234;
  view.settings.card_name = "Konsole";
  view.settings.toast = Toast{"Ton aus", Instant{} + 5s};
  audio.status.kind = AudioStatus::Kind::Playing;
  audio.input = AudioEndpoint{"in", "HDMI"};
  audio.buffer_ms = 25.0f;
  audio.sound_delay_ms = 70;

  const OverlayInputs in = gather_overlay_inputs(capture, view, audio);
  EXPECT_EQ(in.status.state.kind, Kind::Busy);
  EXPECT_EQ(in.frame_time, 1234);
  EXPECT_EQ(in.view.card_name, "Konsole");
  ASSERT_TRUE(in.view.toast.has_value());
  EXPECT_EQ(in.audio.status.kind, AudioStatus::Kind::Playing);
  EXPECT_EQ(in.audio.input, (AudioEndpoint{"in", "HDMI"}));
  EXPECT_EQ(in.audio.buffer_ms, 25.0f);
  EXPECT_EQ(in.audio.sound_delay_ms, 70u);
  EXPECT_EQ(in.audio.volume, 0.8f);
  EXPECT_TRUE(in.audio.muted);
}

struct MetricsCase {
  uint32_t dpi;
  float width;
  float scale, margin, inset, radius, max_text_width, regular, bold;
};

class OverlayMetricsTest : public testing::TestWithParam<MetricsCase> {};

TEST_P(OverlayMetricsTest, ScaledByDpi) {
  const MetricsCase& c = GetParam();
  const OverlayMetrics m = overlay_metrics(c.dpi, c.width);
  EXPECT_FLOAT_EQ(m.scale, c.scale);
  EXPECT_FLOAT_EQ(m.margin, c.margin);
  EXPECT_FLOAT_EQ(m.inset, c.inset);
  EXPECT_FLOAT_EQ(m.corner_radius, c.radius);
  EXPECT_FLOAT_EQ(m.max_text_width, c.max_text_width);
  EXPECT_FLOAT_EQ(m.regular_size, c.regular);
  EXPECT_FLOAT_EQ(m.bold_size, c.bold);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayMetricsTest,
    testing::Values(MetricsCase{96, 1280, 1, 16, 10, 8, 1228, 14, 20},
                    MetricsCase{96, 60, 1, 16, 10, 8, 50, 14, 20},  // narrow window
                    MetricsCase{192, 1280, 2, 32, 20, 16, 1176, 28, 40},
                    MetricsCase{144, 1000, 1.5f, 24, 15, 12, 922, 21, 30},
                    MetricsCase{24, 1000, 0.5f, 8, 5, 4, 974, 7, 10},  // floor at s = 0.5
                    MetricsCase{0, 1000, 0.5f, 8, 5, 4, 974, 7, 10}));

TEST(OverlayLayout, BoxPositions) {
  EXPECT_EQ(box_origin(OverlayPosition::TopLeft, 1280, 720, 200, 60, 16), (OverlayPoint{16, 16}));
  EXPECT_EQ(box_origin(OverlayPosition::Centre, 1280, 720, 200, 60, 16), (OverlayPoint{540, 330}));
  EXPECT_EQ(box_origin(OverlayPosition::BottomCentre, 1280, 720, 200, 60, 16),
            (OverlayPoint{540, 628}));
  EXPECT_EQ(box_origin(OverlayPosition::BottomCentre, 1280, 720, 200, 60, 32),
            (OverlayPoint{540, 596}));
}

TEST(OverlayLayout, TextOnWholePixels) {
  EXPECT_EQ(text_origin({16, 16}, 10, -0.4f, 0.6f), (OverlayPoint{26, 25}));
  EXPECT_EQ(text_origin({540.5f, 330.25f}, 10, 0, 0), (OverlayPoint{551, 340}));
}

TEST(OverlayLayout, Colours) {
  EXPECT_EQ(overlay_text_colour(0.5f, false), (OverlayColour{1, 1, 1, 0.5f}));
  EXPECT_EQ(overlay_text_colour(1.0f, true), (OverlayColour{2.5f, 2.5f, 2.5f, 1.0f}));
  EXPECT_EQ(overlay_box_colour(1.0f), (OverlayColour{0, 0, 0, 0.62f}));
  EXPECT_FLOAT_EQ(overlay_box_colour(0.5f).a, 0.31f);
}

}  // namespace
}  // namespace gh
