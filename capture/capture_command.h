#pragma once
// user-interface thread -> capture thread
#include <optional>
#include <string>

#include "capture/capture_status.h"
#include "settings/settings.h"

namespace gh {

struct CaptureCommand {
  enum class Kind : uint8_t { SelectDevice, SetMode, SetRoute, Stop };
  Kind kind = Kind::Stop;
  std::optional<std::string> link;  // SelectDevice: none = automatic choice
  std::string device_key;           // SetMode
  std::optional<ModeChoice> mode;   // SetMode: none = automatic
  Route route = Route::Automatic;   // SetRoute
};

}  // namespace gh
