#pragma once
// What a menu command does, decided without any window: the settings are
// changed here, and the result says what the Windows layer must still do
// (window actions, shared-record writes, messages to the worker threads).
#include <cstdint>
#include <optional>

#include "audio/audio_shared.h"
#include "capture/capture_command.h"
#include "settings/settings.h"
#include "ui/context_menu.h"

namespace gh {

enum class WindowAction : uint8_t {
  None,
  ToggleFullscreen,
  ToggleTopmost,
  ToggleBorderless,
  ToggleMute,
  ToggleInfo,
  Screenshot,
  OpenScreenshotFolder,
  NameCard,  // for the open card of the snapshot
  Quit,
  SizeToPicture,  // with size_factor
  RemoveBlackBars,
};

struct MenuOutcome {
  WindowAction action = WindowAction::None;
  double size_factor = 1.0;  // with SizeToPicture
  bool mark_changed = false;
  bool apply_picture_settings = false;
  std::optional<float> volume;  // new volume for the sound, which is unmuted; with its toast
  std::optional<bool> tearing;  // new tearing value for the renderer
  std::optional<CaptureCommand> capture;  // sent when the capture thread runs
  std::optional<AudioCommand> audio;      // sent when the audio thread runs
};

// Carries out command `id` of a menu built from `snapshot` on the live
// settings. List positions refer to the snapshot's lists; an identifier
// outside them does nothing.
MenuOutcome run_menu_command(uint32_t id, const MenuSnapshot& snapshot, Settings& settings);

struct ClientExtent {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const ClientExtent&, const ClientExtent&) = default;
};

// The client area showing a picture `picture_height` high at `aspect`,
// scaled by `factor`.
ClientExtent client_for_picture(float aspect, uint32_t picture_height, double factor);

// The client area without the black bars that `aspect` leaves in a client
// area of width × height: the longer side is shortened.
ClientExtent client_without_bars(float aspect, uint32_t width, uint32_t height);

}  // namespace gh
