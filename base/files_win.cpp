#include "base/files_win.h"

#include <algorithm>

#include "base/handle_win.h"

namespace gh {

std::variant<std::string, ReadFailure> read_whole_file(const std::wstring& path, uint64_t max_bytes) {
  // Editors, backup and sync tools may hold the file open for writing, or
  // replace it, while we read it: we let them.
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return ReadFailure::CannotOpen;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > max_bytes) {
    return ReadFailure::TooLarge;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t total = 0;
  while (total < bytes.size()) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(bytes.size() - total, size_t{1} << 24));
    if (!ReadFile(file.get(), bytes.data() + total, want, &got, nullptr)) return ReadFailure::CannotRead;
    if (got == 0) break;  // the file shrank meanwhile
    total += got;
  }
  bytes.resize(total);
  return bytes;
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::nullopt;  // unset, or set to nothing
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // too small: n is the length needed with the terminator
  }
}

}  // namespace gh
