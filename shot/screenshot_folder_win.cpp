#include "shot/screenshot_folder_win.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace gh {

namespace {

// Owns a string the shell allocated with CoTaskMemAlloc.
struct CoTaskString {
  PWSTR text = nullptr;
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text); }
};

}  // namespace

std::optional<std::wstring> screenshot_folder() {
  CoTaskString pictures;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &pictures.text)) || pictures.text == nullptr) {
    return std::nullopt;
  }
  std::wstring folder = pictures.text;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  folder += L"Glasshound";
  return folder;
}

void open_screenshot_folder(HWND window) {
  const std::optional<std::wstring> folder = screenshot_folder();
  if (!folder) return;
  // Missing parents are made too; an error shows itself when the shell cannot open it.
  SHCreateDirectoryExW(nullptr, folder->c_str(), nullptr);
  ShellExecuteW(window, L"open", folder->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace gh
