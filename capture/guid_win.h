#pragma once
// Conversions between our Guid and the Windows GUID (same layout).
#include <windows.h>

#include <cstring>

#include "capture/guid.h"

namespace gh {

inline Guid to_guid(const GUID& g) {
  Guid r;
  static_assert(sizeof(GUID) == sizeof(Guid));
  std::memcpy(static_cast<void*>(&r), &g, sizeof r);
  return r;
}
inline GUID to_windows_guid(const Guid& g) {
  GUID r;
  std::memcpy(&r, &g, sizeof r);
  return r;
}

}  // namespace gh
