#pragma once
// The right-click menu as data: what it shows is built afresh from a
// snapshot of the program's state each time it opens. The Windows layer
// turns the tree into menus and shows it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/view_shared.h"
#include "audio/audio_shared.h"
#include "capture/capture_status.h"
#include "capture/device_choice.h"
#include "settings/settings.h"
#include "ui/language.h"

namespace gh {

enum class MenuKind : uint8_t { Command, Check, Radio, Info, Submenu, Separator };

struct MenuEntry {
  MenuKind kind = MenuKind::Command;
  uint32_t id = 0;  // the command TrackPopupMenu returns; 0 for info lines, submenus, separators
  std::string text;
  bool marked = false;              // check mark, or the radio bullet of the selected alternative
  bool disabled = false;            // greyed (info lines always are)
  std::vector<MenuEntry> children;  // of a submenu
  bool new_column = false;          // starts a new column of its submenu
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// Command identifiers.
namespace menu_id {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kFullscreen = 1;
inline constexpr uint32_t kTopmost = 2;
inline constexpr uint32_t kSound = 3;
inline constexpr uint32_t kInfo = 4;
inline constexpr uint32_t kSmooth = 5;
inline constexpr uint32_t kSharp = 6;
inline constexpr uint32_t kTearing = 7;
inline constexpr uint32_t kHalfSize = 8;
inline constexpr uint32_t kOriginalSize = 9;
inline constexpr uint32_t kQuit = 10;
inline constexpr uint32_t kBorderless = 11;
inline constexpr uint32_t kScreenshot = 12;
inline constexpr uint32_t kScreenshotFolder = 13;
inline constexpr uint32_t kDoubleSize = 14;
inline constexpr uint32_t kRemoveBlackBars = 15;
inline constexpr uint32_t kNameCard = 16;
inline constexpr uint32_t kDirect = 17;
inline constexpr uint32_t kVolumeFirst = 100;  // 100, 75, 50, 25, 10 %
inline constexpr uint32_t kVideoAuto = 200;
inline constexpr uint32_t kVideoFirst = 201;
inline constexpr uint32_t kAspectFirst = 300;
inline constexpr uint32_t kMatrixFirst = 320;
inline constexpr uint32_t kRangeFirst = 330;
inline constexpr uint32_t kHdrFirst = 340;
inline constexpr uint32_t kDeinterlaceFirst = 350;
inline constexpr uint32_t kFormatAuto = 400;
inline constexpr uint32_t kFormatFirst = 401;
inline constexpr uint32_t kSoundDelayFirst = 500;  // 0, 10, 20 … 300 ms
inline constexpr uint32_t kInputAuto = 600;
inline constexpr uint32_t kInputOff = 601;
inline constexpr uint32_t kInputFirst = 602;
inline constexpr uint32_t kOutputDefault = 800;
inline constexpr uint32_t kOutputFirst = 801;
}  // namespace menu_id

// The volume steps of the menu, in per cent, in menu order.
inline constexpr int kVolumeSteps[] = {100, 75, 50, 25, 10};

// The sound delays of the menu: every step up to the longest, shown in
// columns of this many so that the submenu stays short.
inline constexpr uint32_t kSoundDelayStepMs = 10;
inline constexpr uint32_t kSoundDelaySteps = kMaxSoundDelayMs / kSoundDelayStepMs + 1;
inline constexpr uint32_t kSoundDelayColumn = 11;

// Longest lists the menu numbers, so that no identifier runs into the next
// group: video devices stop before 300, formats at 448, inputs before 800.
inline constexpr size_t kMaxMenuDevices = 99;
inline constexpr size_t kMaxMenuFormats = 48;
inline constexpr size_t kMaxMenuInputs = 198;

// What the menu is built from, copied when it opens.
struct MenuSnapshot {
  // The capture status.
  std::vector<FormatEntry> offered_formats;  // in the card's order
  std::optional<DeviceRef> open_card;
  std::optional<FormatEntry> format;  // in use
  std::optional<ColorInfo> color;     // detected
  std::optional<DirectStatus> direct;
  // The sound.
  AudioStatus::Kind audio_status = AudioStatus::Kind::Starting;
  std::optional<AudioEndpoint> audio_input;
  std::optional<AudioEndpoint> audio_output;
  float volume = 1.0f;
  bool muted = false;
  // The picture as the renderer has it.
  bool fullscreen = false;
  bool info = false;
  bool sharp = false;
  bool tearing = false;
  bool tearing_supported = false;
  PictureOverrides picture;
  // The settings and the card they apply to.
  Settings settings;
  std::optional<std::string> current_card;  // link, as the capture status names it
  // Lists enumerated as the menu opens.
  std::vector<CaptureDevice> devices;
  std::vector<AudioEndpoint> inputs;
  std::vector<AudioEndpoint> outputs;
};

// The formats the menu offers: one per size and rate (the preferred pixel
// layout, the earlier on a tie), largest picture first, then fastest; at
// most kMaxMenuFormats.
std::vector<FormatEntry> menu_format_list(const std::vector<FormatEntry>& offered);

// "1920 × 1080  ·  59,94 Hz  ·  NV12 HDR".
std::string format_label(const FormatEntry& entry, Language language);

// The whole menu, top level first.
std::vector<MenuEntry> build_context_menu(const MenuSnapshot& snapshot, Language language);

}  // namespace gh
