#pragma once
// Where screenshots go: the user's Pictures folder joined with "Glasshound".
#include <windows.h>

#include <optional>
#include <string>

namespace gh {

// The screenshot folder, or none when the Pictures folder cannot be found.
std::optional<std::wstring> screenshot_folder();

// Finds the folder, creates it with its parents when missing (a failure is
// ignored) and opens it in the shell; nothing happens when it cannot be found.
void open_screenshot_folder(HWND window);

}  // namespace gh
