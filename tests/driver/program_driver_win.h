#pragma once
// Drives glasshound.exe from outside, as a user would: starts it with a chosen
// environment and command line, finds its window, sends it messages and reads
// back what can be seen (title, style, rectangle, visibility, exit code).
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/handle_win.h"
#include "support/test_files_win.h"  // TempFolder, for the programs' folders

namespace gh::test {

// Environment changes for the child: a value sets the variable, none removes it.
using EnvironmentChanges = std::map<std::wstring, std::optional<std::wstring>>;

class ProgramRun {
 public:
  // Starts exe (next to the test program when relative) with the arguments,
  // in the working folder when one is given, else in the test's own.
  static std::optional<ProgramRun> start(const std::wstring& arguments,
                                         const EnvironmentChanges& env = {},
                                         const std::wstring& exe = L"glasshound.exe",
                                         const std::wstring& working_folder = L"");

  DWORD pid() const { return pid_; }
  // The first top-level window of the process with that class, waiting for it.
  HWND wait_for_window(const wchar_t* window_class, DWORD timeout_ms) const;
  // The exit code, or none when the process is still running after the timeout.
  std::optional<DWORD> wait_for_exit(DWORD timeout_ms) const;
  // Ends the process if it is still running.
  void kill() const;
  // Posts WM_CLOSE to the window (when there is one) and waits for the end.
  // The exit code; none when the process had to be killed.
  std::optional<DWORD> close(HWND window, DWORD timeout_ms = 20000) const;

 private:
  UniqueHandle process_;
  DWORD pid_ = 0;
};

// A run of a diagnostic mode: its exit code and what it wrote to standard output.
struct ReportRun {
  DWORD exit_code = 0;
  std::string output;
};
// Starts the program with standard output into a file and waits for its end;
// none when it could not start or did not end in time (it is then killed).
std::optional<ReportRun> run_report(const std::wstring& arguments, const EnvironmentChanges& env,
                                    DWORD timeout_ms);

// The process's visible popup menus ("#32768" windows: the menu and its open
// submenus); hidden ones may linger.
std::vector<HWND> visible_popups(DWORD pid);
// The process's popup menu once exactly one is shown, waiting for it; null after the timeout.
HWND wait_for_popup(DWORD pid, DWORD timeout_ms);

// Finds a top-level window of a process (none if there is none now).
HWND find_window(DWORD pid, const wchar_t* window_class);
std::wstring window_text(HWND window);
// Waits until the window's title equals the text; false after the timeout.
bool wait_for_title(HWND window, const std::wstring& title, DWORD timeout_ms);

// Waits until the window is visible; false after the timeout.
bool wait_for_visible(HWND window, DWORD timeout_ms);

// Writes the settings file the program finds under that LOCALAPPDATA.
bool write_settings_file(const std::wstring& local_app_data, std::string_view json);

// The folder of the running test program, with a trailing backslash.
std::wstring program_folder();

}  // namespace gh::test
