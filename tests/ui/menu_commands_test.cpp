// What each menu command changes in the settings and asks the window and the
// worker threads to do.
#include "ui/menu_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/menu_tree.h"

namespace gh {
namespace {

using namespace menu_test;

constexpr char kCardLink[] = "\\\\?\\USB#VID_1234&PID_0001#Card";
const std::string kKey = ascii_lower(kCardLink);

MenuSnapshot with_card() {
  MenuSnapshot s;
  s.open_card = DeviceRef{"USB Video", kCardLink};
  s.current_card = kCardLink;
  s.devices = {CaptureDevice{"Webcam", "\\\\?\\usb#cam"}, CaptureDevice{"USB Video", kCardLink}};
  s.inputs = {AudioEndpoint{"{in-1}", "Mikrofon"}, AudioEndpoint{"{in-2}", "HDMI"}};
  s.outputs = {AudioEndpoint{"{out-1}", "Lautsprecher"}};
  // Menu order: 1920 × 1080 @ 60 (401), 1280 × 720 @ 59.94 (402).
  s.offered_formats = {format(kNv12, 1280, 720, 60000, 1001), format(kYuy2, 1920, 1080, 60, 1)};
  return s;
}

TEST(MenuCommands, WindowActions) {
  struct Case {
    uint32_t id;
    WindowAction action;
    double factor;
  };
  const Case cases[] = {{1, WindowAction::ToggleFullscreen, 1.0},
                        {2, WindowAction::ToggleTopmost, 1.0},
                        {3, WindowAction::ToggleMute, 1.0},
                        {4, WindowAction::ToggleInfo, 1.0},
                        {8, WindowAction::SizeToPicture, 0.5},
                        {9, WindowAction::SizeToPicture, 1.0},
                        {14, WindowAction::SizeToPicture, 2.0},
                        {10, WindowAction::Quit, 1.0},
                        {11, WindowAction::ToggleBorderless, 1.0},
                        {12, WindowAction::Screenshot, 1.0},
                        {13, WindowAction::OpenScreenshotFolder, 1.0},
                        {15, WindowAction::RemoveBlackBars, 1.0},
                        {16, WindowAction::NameCard, 1.0},
                        {0, WindowAction::None, 1.0}};
  for (const Case& c : cases) {
    Settings settings;
    const MenuOutcome out = run_menu_command(c.id, with_card(), settings);
    EXPECT_EQ(out.action, c.action) << c.id;
    EXPECT_EQ(out.size_factor, c.factor) << c.id;
    EXPECT_EQ(settings, Settings{}) << c.id;  // the window functions change these themselves
    EXPECT_FALSE(out.capture || out.audio || out.volume || out.tearing) << c.id;
  }
  Settings settings;
  EXPECT_EQ(run_menu_command(16, MenuSnapshot{}, settings).action,
            WindowAction::None);  // no open card
}

TEST(MenuCommands, UnknownIdentifiersDoNothing) {
  for (uint32_t id : {18u, 99u, 105u, 199u, 203u, 306u, 324u, 333u, 344u, 354u, 403u, 448u, 449u,
                      499u, 531u, 604u, 799u, 802u, 5000u}) {
    Settings settings;
    const MenuOutcome out = run_menu_command(id, with_card(), settings);
    EXPECT_EQ(settings, Settings{}) << id;
    EXPECT_FALSE(out.mark_changed) << id;
    EXPECT_EQ(out.action, WindowAction::None) << id;
  }
}

TEST(MenuCommands, VolumeStepsUnmute) {
  const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.1f};
  for (uint32_t i = 0; i < 5; ++i) {
    Settings settings;
    settings.muted = true;
    settings.volume = 0.8f;
    const MenuOutcome out = run_menu_command(100 + i, MenuSnapshot{}, settings);
    EXPECT_FLOAT_EQ(settings.volume, expected[i]);
    EXPECT_FALSE(settings.muted);
    ASSERT_TRUE(out.volume);
    EXPECT_FLOAT_EQ(*out.volume, expected[i]);
    EXPECT_TRUE(out.mark_changed);
  }
}

TEST(MenuCommands, FilterTearingAndDirectRoute) {
  Settings settings;
  MenuOutcome out = run_menu_command(6, MenuSnapshot{}, settings);
  EXPECT_TRUE(settings.sharp);
  EXPECT_TRUE(out.mark_changed && out.apply_picture_settings);
  run_menu_command(6, MenuSnapshot{}, settings);
  EXPECT_TRUE(settings.sharp);
  run_menu_command(5, MenuSnapshot{}, settings);
  EXPECT_FALSE(settings.sharp);

  out = run_menu_command(7, MenuSnapshot{}, settings);
  EXPECT_TRUE(settings.tearing);
  EXPECT_EQ(out.tearing, std::optional<bool>(true));
  out = run_menu_command(7, MenuSnapshot{}, settings);
  EXPECT_EQ(out.tearing, std::optional<bool>(false));

  ASSERT_TRUE(settings.direct);
  out = run_menu_command(17, MenuSnapshot{}, settings);
  EXPECT_FALSE(settings.direct);
  ASSERT_TRUE(out.capture);
  EXPECT_EQ(out.capture->kind, CaptureCommand::Kind::SetRoute);
  EXPECT_EQ(out.capture->route, Route::WindowsOnly);
  out = run_menu_command(17, MenuSnapshot{}, settings);
  EXPECT_TRUE(settings.direct);
  EXPECT_EQ(out.capture->route, Route::Automatic);
}

TEST(MenuCommands, VideoSource) {
  Settings settings;
  MenuOutcome out = run_menu_command(202, with_card(), settings);
  EXPECT_EQ(settings.device, std::optional<std::string>(kCardLink));
  ASSERT_TRUE(out.capture);
  EXPECT_EQ(out.capture->kind, CaptureCommand::Kind::SelectDevice);
  EXPECT_EQ(out.capture->link, std::optional<std::string>(kCardLink));
  EXPECT_TRUE(out.mark_changed);

  out = run_menu_command(200, with_card(), settings);
  EXPECT_FALSE(settings.device);
  ASSERT_TRUE(out.capture);
  EXPECT_EQ(out.capture->kind, CaptureCommand::Kind::SelectDevice);
  EXPECT_FALSE(out.capture->link);
}

TEST(MenuCommands, SoundSourceAndOutput) {
  struct Case {
    uint32_t id;
    AudioSource source;
  };
  const Case cases[] = {{602, {AudioSource::Kind::Id, "{in-1}"}},
                        {603, {AudioSource::Kind::Id, "{in-2}"}},
                        {601, {AudioSource::Kind::Off, {}}},
                        {600, {AudioSource::Kind::Auto, {}}}};
  Settings settings;
  for (const Case& c : cases) {
    const MenuOutcome out = run_menu_command(c.id, with_card(), settings);
    EXPECT_EQ(settings.audio_source, c.source) << c.id;
    ASSERT_TRUE(out.audio) << c.id;
    EXPECT_EQ(out.audio->kind, AudioCommand::Kind::SetSource);
    EXPECT_EQ(out.audio->video_name, "USB Video");
    EXPECT_EQ(out.audio->source, c.source);
    EXPECT_TRUE(out.mark_changed);
  }
  MenuSnapshot no_card = with_card();
  no_card.open_card.reset();
  EXPECT_EQ(run_menu_command(601, no_card, settings).audio->video_name, "");

  MenuOutcome out = run_menu_command(801, with_card(), settings);
  EXPECT_EQ(settings.audio_output, std::optional<std::string>("{out-1}"));
  ASSERT_TRUE(out.audio);
  EXPECT_EQ(out.audio->kind, AudioCommand::Kind::SetOutput);
  EXPECT_EQ(out.audio->output_id, std::optional<std::string>("{out-1}"));
  out = run_menu_command(800, with_card(), settings);
  EXPECT_FALSE(settings.audio_output);
  EXPECT_FALSE(out.audio->output_id);
  EXPECT_TRUE(out.mark_changed);
}

TEST(MenuCommands, PictureValuesOfTheCurrentCard) {
  struct Case {
    uint32_t id;
    DeviceSettings expected;
  };
  const auto with = [](auto set) {
    DeviceSettings d;
    set(d);
    return d;
  };
  const Case cases[] = {
      {303, with([](DeviceSettings& d) { d.aspect = AspectChoice::Ultrawide; })},
      {305, with([](DeviceSettings& d) { d.aspect = AspectChoice::Fill; })},
      {321, with([](DeviceSettings& d) { d.matrix = MatrixChoice::Bt601; })},
      {323, with([](DeviceSettings& d) { d.matrix = MatrixChoice::Bt2020; })},
      {331, with([](DeviceSettings& d) { d.range = RangeChoice::Limited; })},
      {332, with([](DeviceSettings& d) { d.range = RangeChoice::Full; })},
      {342, with([](DeviceSettings& d) { d.hdr = HdrChoice::Pq; })},
      {343, with([](DeviceSettings& d) { d.hdr = HdrChoice::Hlg; })},
      {351, with([](DeviceSettings& d) { d.deinterlace = DeinterlaceChoice::Off; })},
      {353, with([](DeviceSettings& d) { d.deinterlace = DeinterlaceChoice::Bottom; })},
  };
  for (const Case& c : cases) {
    Settings settings;
    const MenuOutcome out = run_menu_command(c.id, with_card(), settings);
    ASSERT_EQ(settings.devices.size(), 1u) << c.id;
    EXPECT_EQ(settings.devices.begin()->first, kKey);  // lower-cased
    EXPECT_EQ(settings.devices.begin()->second, c.expected) << c.id;
    EXPECT_TRUE(out.mark_changed && out.apply_picture_settings) << c.id;
    EXPECT_FALSE(out.capture);
  }
}

TEST(MenuCommands, AutomaticValuesLeaveNoAllDefaultEntry) {
  Settings settings;
  settings.devices[kKey].aspect = AspectChoice::Wide;
  MenuOutcome out = run_menu_command(300, with_card(), settings);
  EXPECT_TRUE(settings.devices.empty());
  EXPECT_TRUE(out.mark_changed);

  // With something else in the entry it stays.
  settings.devices[kKey].aspect = AspectChoice::Wide;
  settings.devices[kKey].name = "PS5";
  run_menu_command(300, with_card(), settings);
  ASSERT_EQ(settings.devices.count(kKey), 1u);
  EXPECT_EQ(settings.devices[kKey].aspect, AspectChoice::Auto);

  // Every automatic value of a card without an entry adds none.
  Settings empty;
  for (uint32_t id : {300u, 320u, 330u, 340u, 350u, 400u, 500u}) {
    run_menu_command(id, with_card(), empty);
    EXPECT_TRUE(empty.devices.empty()) << id;
  }
}

// 500 + n holds the sound back by n × 10 ms; back at 0 the entry goes.
TEST(MenuCommands, SoundDelayOfTheCurrentCard) {
  struct Case {
    uint32_t id;
    uint32_t delay_ms;
  };
  const Case cases[] = {{501, 10}, {510, 100}, {512, 120}, {530, 300}};
  for (const Case& c : cases) {
    Settings settings;
    const MenuOutcome out = run_menu_command(c.id, with_card(), settings);
    ASSERT_EQ(settings.devices.count(kKey), 1u) << c.id;
    DeviceSettings expected;
    expected.sound_delay_ms = c.delay_ms;
    EXPECT_EQ(settings.devices[kKey], expected) << c.id;
    EXPECT_TRUE(out.mark_changed) << c.id;
    EXPECT_FALSE(out.apply_picture_settings || out.capture) << c.id;
    run_menu_command(500, with_card(), settings);
    EXPECT_TRUE(settings.devices.empty()) << c.id;
  }
}

TEST(MenuCommands, PerCardValuesNeedACurrentCard) {
  MenuSnapshot s = with_card();
  s.current_card.reset();
  for (uint32_t id : {300u, 301u, 322u, 331u, 341u, 352u, 400u, 401u, 500u, 510u}) {
    Settings settings;
    const MenuOutcome out = run_menu_command(id, s, settings);
    EXPECT_EQ(settings, Settings{}) << id;
    EXPECT_FALSE(out.mark_changed || out.apply_picture_settings || out.capture) << id;
  }
}

TEST(MenuCommands, FormatChoice) {
  Settings settings;
  MenuOutcome out = run_menu_command(402, with_card(), settings);
  const ModeChoice expected{1280, 720, 60000.0 / 1001.0, "NV12"};
  ASSERT_TRUE(settings.devices[kKey].mode);
  EXPECT_EQ(settings.devices[kKey].mode->width, 1280u);
  EXPECT_EQ(settings.devices[kKey].mode->format, "NV12");
  EXPECT_NEAR(settings.devices[kKey].mode->fps, 59.94006, 1e-5);
  ASSERT_TRUE(out.capture);
  EXPECT_EQ(out.capture->kind, CaptureCommand::Kind::SetMode);
  EXPECT_EQ(out.capture->device_key, kCardLink);  // as the status names it
  EXPECT_EQ(out.capture->mode, std::optional<ModeChoice>(expected));
  EXPECT_FALSE(out.apply_picture_settings);

  out = run_menu_command(401, with_card(), settings);
  EXPECT_EQ(settings.devices[kKey].mode->format, "YUY2");
  EXPECT_EQ(settings.devices[kKey].mode->height, 1080u);

  out = run_menu_command(400, with_card(), settings);
  EXPECT_TRUE(settings.devices.empty());
  ASSERT_TRUE(out.capture);
  EXPECT_EQ(out.capture->kind, CaptureCommand::Kind::SetMode);
  EXPECT_FALSE(out.capture->mode);
}

TEST(MenuCommands, ClientForPicture) {
  struct Case {
    float aspect;
    uint32_t height;
    double factor;
    ClientExtent expected;
  };
  const Case cases[] = {
      {16.0f / 9.0f, 1080, 1.0, {1920, 1080}},
      {16.0f / 9.0f, 1080, 0.5, {960, 540}},
      {16.0f / 9.0f, 720, 2.0, {2560, 1440}},
      {4.0f / 3.0f, 576, 1.0, {768, 576}},  // 720 × 576 with 16:15 pixels
      {4.0f / 3.0f, 576, 0.5, {384, 288}},
      {16.0f / 9.0f, 575, 0.5, {512, 288}},  // 287.5 rounds away from zero
      {2.0f, 481, 0.5, {482, 241}},          // 240.5 rounds away from zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client_for_picture(c.aspect, c.height, c.factor), c.expected)
        << c.aspect << " " << c.height;
  }
}

TEST(MenuCommands, ClientWithoutBars) {
  struct Case {
    float aspect;
    uint32_t width, height;
    ClientExtent expected;
  };
  const Case cases[] = {
      {4.0f / 3.0f, 1920, 1080, {1440, 1080}},  // bars left and right
      {16.0f / 9.0f, 1600, 1200, {1600, 900}},  // bars above and below
      {16.0f / 9.0f, 1280, 720, {1280, 720}},   // none
      {2.0f, 1001, 1000, {1001, 501}},          // 500.5 rounds up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(client_without_bars(c.aspect, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace gh
