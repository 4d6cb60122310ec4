#pragma once
// Polling for tests that wait on another thread or process.
#include <windows.h>

#include <functional>

namespace gh::test {

// Asks done every poll_ms until it holds; false once timeout_ms have passed.
inline bool wait_until(const std::function<bool()>& done, DWORD timeout_ms, DWORD poll_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(poll_ms);
  }
}

}  // namespace gh::test
