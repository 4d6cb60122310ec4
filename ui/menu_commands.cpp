#include "ui/menu_commands.h"

#include <algorithm>

#include "app/window_geometry.h"
#include "capture/format_choice.h"
#include "ui/card_settings.h"

namespace gh {
namespace {

using namespace menu_id;

bool in_group(uint32_t id, uint32_t first, uint32_t count) {
  return id >= first && id < first + count;
}

// One value of the current card's entry; without a current card nothing
// happens.
template <typename Change>
MenuOutcome change_card(const MenuSnapshot& s, Settings& settings, Change change) {
  MenuOutcome out;
  if (!s.current_card) return out;
  DeviceSettings d = card_settings(settings, *s.current_card);
  change(d);
  store_card_settings(settings, *s.current_card, d);
  out.mark_changed = true;
  return out;
}

MenuOutcome change_picture_value(const MenuSnapshot& s, Settings& settings, uint32_t id) {
  const auto value = [](uint32_t v, uint32_t first) { return static_cast<uint8_t>(v - first); };
  MenuOutcome out = change_card(s, settings, [&](DeviceSettings& d) {
    if (id < kMatrixFirst) {
      d.aspect = static_cast<AspectChoice>(value(id, kAspectFirst));
    } else if (id < kRangeFirst) {
      d.matrix = static_cast<MatrixChoice>(value(id, kMatrixFirst));
    } else if (id < kHdrFirst) {
      d.range = static_cast<RangeChoice>(value(id, kRangeFirst));
    } else if (id < kDeinterlaceFirst) {
      d.hdr = static_cast<HdrChoice>(value(id, kHdrFirst));
    } else {
      d.deinterlace = static_cast<DeinterlaceChoice>(value(id, kDeinterlaceFirst));
    }
  });
  out.apply_picture_settings = out.mark_changed;
  return out;
}

MenuOutcome change_mode(const MenuSnapshot& s, Settings& settings, std::optional<ModeChoice> mode) {
  MenuOutcome out = change_card(s, settings, [&](DeviceSettings& d) { d.mode = mode; });
  if (out.mark_changed) {
    CaptureCommand command;
    command.kind = CaptureCommand::Kind::SetMode;
    command.device_key = *s.current_card;
    command.mode = std::move(mode);
    out.capture = std::move(command);
  }
  return out;
}

MenuOutcome change_sound_source(const MenuSnapshot& s, Settings& settings, AudioSource source) {
  settings.audio_source = source;
  MenuOutcome out;
  out.mark_changed = true;
  AudioCommand command;
  command.kind = AudioCommand::Kind::SetSource;
  command.video_name = s.open_card ? s.open_card->name : std::string();
  command.source = std::move(source);
  out.audio = std::move(command);
  return out;
}

MenuOutcome change_output(Settings& settings, std::optional<std::string> id) {
  settings.audio_output = id;
  MenuOutcome out;
  out.mark_changed = true;
  AudioCommand command;
  command.kind = AudioCommand::Kind::SetOutput;
  command.output_id = std::move(id);
  out.audio = std::move(command);
  return out;
}

MenuOutcome change_device(Settings& settings, std::optional<std::string> link) {
  settings.device = link;
  MenuOutcome out;
  out.mark_changed = true;
  CaptureCommand command;
  command.kind = CaptureCommand::Kind::SelectDevice;
  command.link = std::move(link);
  out.capture = std::move(command);
  return out;
}

MenuOutcome action(WindowAction a, double factor = 1.0) {
  MenuOutcome out;
  out.action = a;
  out.size_factor = factor;
  return out;
}

}  // namespace

MenuOutcome run_menu_command(uint32_t id, const MenuSnapshot& s, Settings& settings) {
  switch (id) {
    case kFullscreen:
      return action(WindowAction::ToggleFullscreen);
    case kTopmost:
      return action(WindowAction::ToggleTopmost);
    case kSound:
      return action(WindowAction::ToggleMute);
    case kInfo:
      return action(WindowAction::ToggleInfo);
    case kSmooth:
    case kSharp: {
      settings.sharp = id == kSharp;
      MenuOutcome out;
      out.mark_changed = true;
      out.apply_picture_settings = true;
      return out;
    }
    case kTearing: {
      settings.tearing = !settings.tearing;
      MenuOutcome out;
      out.mark_changed = true;
      out.tearing = settings.tearing;
      return out;
    }
    case kHalfSize:
      return action(WindowAction::SizeToPicture, 0.5);
    case kOriginalSize:
      return action(WindowAction::SizeToPicture, 1.0);
    case kDoubleSize:
      return action(WindowAction::SizeToPicture, 2.0);
    case kQuit:
      return action(WindowAction::Quit);
    case kBorderless:
      return action(WindowAction::ToggleBorderless);
    case kScreenshot:
      return action(WindowAction::Screenshot);
    case kScreenshotFolder:
      return action(WindowAction::OpenScreenshotFolder);
    case kRemoveBlackBars:
      return action(WindowAction::RemoveBlackBars);
    case kNameCard:
      return s.open_card ? action(WindowAction::NameCard) : MenuOutcome{};
    case kDirect: {
      settings.direct = !settings.direct;
      MenuOutcome out;
      out.mark_changed = true;
      CaptureCommand command;
      command.kind = CaptureCommand::Kind::SetRoute;
      command.route = settings.direct ? Route::Automatic : Route::WindowsOnly;
      out.capture = std::move(command);
      return out;
    }
    case kVideoAuto:
      return change_device(settings, std::nullopt);
    case kFormatAuto:
      return change_mode(s, settings, std::nullopt);
    case kInputAuto:
      return change_sound_source(s, settings, AudioSource{AudioSource::Kind::Auto, {}});
    case kInputOff:
      return change_sound_source(s, settings, AudioSource{AudioSource::Kind::Off, {}});
    case kOutputDefault:
      return change_output(settings, std::nullopt);
    default:
      break;
  }
  if (in_group(id, kVolumeFirst, static_cast<uint32_t>(std::size(kVolumeSteps)))) {
    const float v = static_cast<float>(kVolumeSteps[id - kVolumeFirst]) / 100.0f;
    settings.volume = v;
    settings.muted = false;
    MenuOutcome out;
    out.mark_changed = true;
    out.volume = std::clamp(v, 0.0f, 1.0f);
    return out;
  }
  if (in_group(id, kVideoFirst,
               static_cast<uint32_t>(std::min(s.devices.size(), kMaxMenuDevices)))) {
    return change_device(settings, s.devices[id - kVideoFirst].link);
  }
  if (in_group(id, kAspectFirst, 6) || in_group(id, kMatrixFirst, 4) ||
      in_group(id, kRangeFirst, 3) || in_group(id, kHdrFirst, 4) ||
      in_group(id, kDeinterlaceFirst, 4)) {
    return change_picture_value(s, settings, id);
  }
  if (in_group(id, kSoundDelayFirst, kSoundDelaySteps)) {
    // The tick hands the open card's delay to the audio thread.
    return change_card(s, settings, [&](DeviceSettings& d) {
      d.sound_delay_ms = (id - kSoundDelayFirst) * kSoundDelayStepMs;
    });
  }
  if (id >= kFormatFirst && id < kFormatFirst + kMaxMenuFormats) {
    const std::vector<FormatEntry> list = menu_format_list(s.offered_formats);
    const size_t n = id - kFormatFirst;
    if (n >= list.size()) return {};
    const FormatEntry& e = list[n];
    return change_mode(s, settings,
                       ModeChoice{e.width, e.height, frame_rate(e), subtype_name(e.subtype)});
  }
  if (in_group(id, kInputFirst, static_cast<uint32_t>(std::min(s.inputs.size(), kMaxMenuInputs)))) {
    return change_sound_source(s, settings,
                               AudioSource{AudioSource::Kind::Id, s.inputs[id - kInputFirst].id});
  }
  if (id >= kOutputFirst && id - kOutputFirst < s.outputs.size()) {
    return change_output(settings, s.outputs[id - kOutputFirst].id);
  }
  return {};
}

ClientExtent client_for_picture(float aspect, uint32_t picture_height, double factor) {
  const int32_t height = round_to_int32(static_cast<double>(picture_height) * factor);
  return {round_to_int32(static_cast<double>(aspect) * height), height};
}

ClientExtent client_without_bars(float aspect, uint32_t width, uint32_t height) {
  const double a = aspect;
  const double w = width, h = height;
  if (a < w / h) return {round_to_int32(a * h), static_cast<int32_t>(height)};
  return {static_cast<int32_t>(width), round_to_int32(w / a)};
}

}  // namespace gh
