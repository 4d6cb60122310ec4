#pragma once
// What the program reads from the records the card maker's library fills in,
// and the rules it applies to them. The records are plain byte buffers, 1-byte
// packed and zeroed before each call; only the fields named here are read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/signal.h"

namespace gh {

// Buffer sizes handed to the library.
constexpr size_t kSignalStatusBytes = 128;
constexpr size_t kChannelInfoBytes = 256;
constexpr size_t kVideoBufferInfoBytes = 16;
constexpr size_t kVideoFrameInfoBytes = 80;
constexpr size_t kVideoCaptureStatusBytes = 32;
constexpr size_t kDevicePathUnits = 512;

using SignalStatusBuffer = std::array<uint8_t, kSignalStatusBytes>;
using ChannelInfoBuffer = std::array<uint8_t, kChannelInfoBytes>;
using VideoBufferInfoBuffer = std::array<uint8_t, kVideoBufferInfoBytes>;
using VideoFrameInfoBuffer = std::array<uint8_t, kVideoFrameInfoBytes>;
using VideoCaptureStatusBuffer = std::array<uint8_t, kVideoCaptureStatusBytes>;

// Notifications the direct route registers for.
constexpr uint64_t kNotifyInputSourceChange = 0x4;
constexpr uint64_t kNotifySignalChange = 0x20;
constexpr uint64_t kNotifyFrameBuffering = 0x100;
constexpr uint64_t kNotifyAviInfoFrameChange = 1ull << 32;
constexpr uint64_t kNotifyHdrInfoFrameChange = 1ull << 42;
constexpr uint64_t kNotifyBits = kNotifyInputSourceChange | kNotifySignalChange | kNotifyFrameBuffering |
                                 kNotifyAviInfoFrameChange | kNotifyHdrInfoFrameChange;

// Whether fired notification bits ask for the signal to be read again.
inline bool signal_may_have_changed(uint64_t bits) {
  return (bits & (kNotifyInputSourceChange | kNotifySignalChange | kNotifyAviInfoFrameChange |
                  kNotifyHdrInfoFrameChange)) != 0;
}
inline bool frame_is_buffering(uint64_t bits) { return (bits & kNotifyFrameBuffering) != 0; }

// The signal status fields the program uses.
struct SignalStatusFields {
  uint32_t state = 0;  // 0 none, 1 unsupported, 2 locking, 3 locked
  uint32_t width = 0;
  uint32_t height = 0;
  bool interlaced = false;
  uint32_t frame_duration_100ns = 0;
  int32_t aspect_x = 0;
  int32_t aspect_y = 0;
  uint32_t color_format = 0;
};
SignalStatusFields read_signal_status(const SignalStatusBuffer& buffer);
// The record's first `count` little-endian 32-bit words, as the probe report
// shows them (at most the record's size).
std::vector<uint32_t> signal_status_words(const SignalStatusBuffer& buffer, size_t count);

// Family identifier of the channel information: 0 Pro Capture, 1 Eco Capture.
uint16_t read_channel_family(const ChannelInfoBuffer& buffer);
constexpr uint16_t kFamilyProCapture = 0;
constexpr uint16_t kFamilyEcoCapture = 1;

// Index of the newest frame being buffered.
uint8_t read_newest_buffering(const VideoBufferInfoBuffer& buffer);
// Whether the frame's top field comes first.
bool read_top_field_first(const VideoFrameInfoBuffer& buffer);

struct CaptureProgress {
  bool completed = false;
  uint16_t lines = 0;
};
CaptureProgress read_capture_status(const VideoCaptureStatusBuffer& buffer);

// Whether a locked signal's frame duration and size lie where the program
// trusts them: 10 000..2 000 000 (1000 down to 5 frames per second) and
// 64..8192 lines and pixels.
bool signal_in_range(const SignalStatusFields& status);

// The probe's answer from a status call's outcome.
SignalProbe signal_probe_from(bool status_read, const SignalStatusFields& status);
// The same from a status record that was read, or none when it could not be.
SignalProbe signal_probe_of(const std::optional<SignalStatusBuffer>& record);

// A device path or link compared by its device part alone: ASCII lower case,
// without leading \\?\ prefixes, cut at the interface class ("#{").
std::string normalize_device_path(std::string_view path);

// Where the library is looked for, in order. Unset variables give nothing.
std::vector<std::wstring> magewell_library_candidates(const std::optional<std::wstring>& exe_folder,
                                                      const std::optional<std::wstring>& system_root,
                                                      const std::optional<std::wstring>& program_files,
                                                      const std::optional<std::wstring>& program_w6432);

}  // namespace gh
