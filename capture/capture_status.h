#pragma once
// What the capture thread publishes about the card it opens or has open.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/color_info.h"
#include "capture/direct_status.h"
#include "capture/format_entry.h"
#include "capture/signal.h"

namespace gh {

struct CaptureState {
  enum class Kind : uint8_t { Starting, NoDevice, Opening, Running, Busy, Failed };
  Kind kind = Kind::Starting;
  std::string text;  // with Failed
  friend bool operator==(const CaptureState&, const CaptureState&) = default;
};

struct DeviceRef {
  std::string name;  // Windows name
  std::string link;  // symbolic link
  friend bool operator==(const DeviceRef&, const DeviceRef&) = default;
};

struct CaptureStatus {
  std::vector<FormatEntry> formats;
  std::optional<DeviceRef> device;
  CaptureState state;
  std::optional<DirectStatus> direct;
  std::optional<float> latency_ms;
  std::optional<Signal> signal;
  std::optional<FormatEntry> format;
  double measured_rate = 0.0;
  std::optional<ColorInfo> color;
  bool converted = false;
  uint8_t signal_state = 255;
};

// Reader callback and direct thread -> capture thread.
struct CaptureEvent {
  enum class Kind : uint8_t { Error, Ended, Failed };
  Kind kind = Kind::Ended;
  int32_t hresult = 0;  // with Error
  std::string text;     // with Failed
};

enum class Route : uint8_t { Automatic = 0, WindowsOnly = 1, DirectOnly = 2 };

}  // namespace gh
