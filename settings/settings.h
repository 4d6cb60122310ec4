#pragma once
// The persisted settings: what the user chose, per card and for the window.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace gh {

// A fixed capture format.
struct ModeChoice {
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  std::string format;  // subtype name, e.g. "NV12"
  friend bool operator==(const ModeChoice&, const ModeChoice&) = default;
};

// Which sound input to play: the one paired with the card, none, or a chosen one.
struct AudioSource {
  enum class Kind : uint8_t { Auto, Off, Id };
  Kind kind = Kind::Auto;
  std::string id;  // with Id
  friend bool operator==(const AudioSource&, const AudioSource&) = default;
};

// Per-card picture values, numbered as in the file's tables (0 = automatic).
enum class RangeChoice : uint8_t { Auto = 0, Limited = 1, Full = 2 };
enum class MatrixChoice : uint8_t { Auto = 0, Bt601 = 1, Bt709 = 2, Bt2020 = 3 };
enum class HdrChoice : uint8_t { Auto = 0, Sdr = 1, Pq = 2, Hlg = 3 };
enum class DeinterlaceChoice : uint8_t { Auto = 0, Off = 1, Top = 2, Bottom = 3 };
enum class AspectChoice : uint8_t { Auto = 0, Wide = 1, Classic = 2, Ultrawide = 3, Stretch = 4, Fill = 5 };

struct DeviceSettings {
  std::optional<std::string> name;
  std::optional<ModeChoice> mode;
  MatrixChoice matrix = MatrixChoice::Auto;
  RangeChoice range = RangeChoice::Auto;
  HdrChoice hdr = HdrChoice::Auto;
  DeinterlaceChoice deinterlace = DeinterlaceChoice::Auto;
  AspectChoice aspect = AspectChoice::Auto;
  // How much later the sound plays, for a display that shows the picture
  // late; 0 to 300 in steps of 10 from the menu.
  uint32_t sound_delay_ms = 0;
  friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

struct Settings {
  std::optional<std::string> device;
  std::map<std::string, DeviceSettings> devices;  // key: symbolic link in ASCII lower case
  AudioSource audio_source;
  std::optional<std::string> audio_output;
  float volume = 1.0f;
  bool muted = false;
  bool topmost = false;
  bool info = false;
  bool sharp = false;
  bool tearing = false;
  bool direct = true;
  bool borderless = false;
  std::optional<std::array<int32_t, 4>> window;  // left, top, width, height
  bool maximized = false;
  bool fullscreen = false;
  uint32_t hint_shown = 0;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// ASCII lower case, the form of every per-card key.
std::string ascii_lower(std::string_view s);

}  // namespace gh
