#pragma once
// Choosing the capture card among the video inputs by their names and links.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// One video input as Windows reports it (UTF-8; empty when Windows gives none).
struct CaptureDevice {
  std::string name;  // friendly name
  std::string link;  // symbolic link, the device's identity
  friend bool operator==(const CaptureDevice&, const CaptureDevice&) = default;
};

// How much a device name looks like a capture card: +10 per capture-card
// word, -20 per webcam or virtual-camera word, -5 for "camera" without
// "cam link". Each word counts once; overlapping words count separately.
int32_t score_device(std::string_view name);

// The device whose link equals `preferred_link` ignoring ASCII case; else the
// only device; else the best-scoring one (the later one on equal scores), but
// none when the best score is 0 or less.
std::optional<CaptureDevice> choose_device(const std::vector<CaptureDevice>& devices,
                                           const std::optional<std::string>& preferred_link);

// A Magewell Pro Capture or Eco Capture card (PCI vendor 1CD7).
bool is_magewell_pci(std::string_view link);
// A Magewell USB Capture device (USB vendor 2935).
bool is_magewell_usb(std::string_view link);

}  // namespace gh
