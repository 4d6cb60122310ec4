#include "diag/console_out_win.h"

#include <windows.h>

#include <string>

#include "base/handle_win.h"
#include "base/utf_win.h"

namespace gh {

namespace {

// Standard output; a windowed program started from a console window may have
// none even after attaching, and then writes to the console itself.
HANDLE report_output() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return out;
  static const UniqueFile console(CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
  return console.get();
}

}  // namespace

void write_report_line(std::string_view line) {
  const HANDLE out = report_output();
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += '\n';
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = to_utf16(text);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // A pipe or a file: write it all, a short write goes on from where it stopped.
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(out, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

}  // namespace gh
