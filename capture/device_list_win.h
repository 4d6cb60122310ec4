#pragma once
// Listing the video capture devices through Media Foundation.
#include <string>
#include <string_view>
#include <vector>

#include "capture/device_choice.h"

namespace gh {

// The video capture devices in the order Media Foundation returns them,
// followed by those of the extra provider, if one is set. Any failure of the
// enumeration gives a shorter or empty list. The calling thread must have
// initialised COM and started Media Foundation.
std::vector<CaptureDevice> enumerate_devices();

// A further source of devices listed after the real ones (a test source).
// Process-wide; set once at start-up before other threads run; nullptr for none.
using ExtraDeviceProvider = std::vector<CaptureDevice> (*)();
void set_extra_device_provider(ExtraDeviceProvider provider);

// UTF-16 to UTF-8; text that is not valid UTF-16 (a lone surrogate) gives an
// empty string as a whole.
std::string utf8_from_utf16_strict(std::wstring_view utf16);

}  // namespace gh
