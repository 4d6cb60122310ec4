/*
 * Counts allocations by replacing the global operator new, and runs the viewer as a child process
 * for a measurement. start_program writes a picture and its description into the temporary folder,
 * then hands over to launch_program, which adds the settings and starts the process with its
 * environment pointing there. The process handles pass to the caller, who gives them to
 * close_program.
 */
#include "measure_support_win.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced operator new takes its memory from malloc; GCC, seeing both
// inlined into one caller, takes the free in operator delete for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<uint64_t> g_allocations{0};
// Needs no atomic, as each thread has its own count.
thread_local uint64_t t_allocations = 0;
}  // namespace

// A size of 0 asks for 1 byte, because malloc(0) may return null, which would be taken for a
// failure. The array form calls this one, so each allocation is counted once.
void* operator new(size_t size) {
  ++g_allocations;
  ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace gh::bench {

uint64_t process_allocations() { return g_allocations.load(); }
uint64_t thread_allocations() { return t_allocations; }

std::string id_named(const std::vector<AudioEndpoint>& list, const std::string& name) {
  for (const AudioEndpoint& e : list)
    if (e.name == name) return e.id;
  return {};
}

std::wstring program_path() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path = exe;
  // The + 1 keeps the backslash, so C:\build\bench.exe becomes C:\build\glasshound.exe.
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"glasshound.exe";
}

std::optional<PROCESS_INFORMATION> launch_program(const test::TempFolder& folder, const std::wstring& source_file,
                                                  const std::string& settings) {
  const std::wstring dir = folder.path();
  CreateDirectoryW((dir + L"\\com.glasshound.viewer").c_str(), nullptr);
  if (!test::write_file(dir + L"\\com.glasshound.viewer\\einstellungen.json", settings)) return std::nullopt;
  // The child gets a copy of this process's environment, as CreateProcessW is passed no block of
  // its own, so both variables must be set before the start.
  SetEnvironmentVariableW(L"LOCALAPPDATA", dir.c_str());
  SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", (dir + L"\\" + source_file).c_str());
  const std::wstring path = program_path();
  // The quotes keep a path with spaces in one argument. The string is not const because
  // CreateProcessW may write into the command line.
  std::wstring line = L"\"" + path + L"\" --lang en";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const bool started =
      CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
  // Cleared whether or not the start succeeded, so that programs started later don't inherit this
  // source.
  SetEnvironmentVariableW(L"GLASSHOUND_TESTQUELLE", nullptr);
  if (!started) return std::nullopt;
  return pi;
}

std::optional<PROCESS_INFORMATION> start_program(const test::TempFolder& folder, const std::string& card,
                                                 const std::string& output_id, std::optional<int> sound_delay_ms) {
  const std::wstring dir = folder.path();
  // One NV12 frame: 64 * 36 = 2304 brightness bytes, then half as many, 1152, for colour at the
  // neutral 0x80, which makes it grey. The file holds two frames, 6912 bytes.
  std::string frame(64 * 36, '\x7e');
  frame.append(64 * 36 / 2, '\x80');
  if (!test::write_file(dir + L"\\grau.yuv", frame + frame)) return std::nullopt;
  if (!test::write_file(dir + L"\\quelle.json", "{\"name\": " + test::json_string(card) +
                                                    ", \"file\": \"grau.yuv\", \"format\": \"NV12\", "
                                                    "\"width\": 64, \"height\": 36}"))
    return std::nullopt;
  // The outer brace stays open until the launch call appends it, so that the optional device entry
  // can go in between.
  std::string settings = "{\"hint_shown\": 5, \"audio_output\": " + test::json_string(output_id);
  if (sound_delay_ms)
    settings += ", \"devices\": {\"glasshound-testquelle\": {\"sound_delay_ms\": " + std::to_string(*sound_delay_ms) +
                "}}";
  return launch_program(folder, L"quelle.json", settings + "}");
}

void close_program(const PROCESS_INFORMATION& pi) {
  // The main window of the program gets WM_CLOSE.
  struct Find {
    DWORD pid;
    HWND window = nullptr;
  } find{pi.dwProcessId};
  // Returning FALSE ends the enumeration, so the first top-level window of the process is taken.
  // The lambda can't capture as a plain callback, so the search state travels through the LPARAM.
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == f->pid) f->window = w;
        return f->window == nullptr;
      },
      reinterpret_cast<LPARAM>(&find));
  if (find.window) PostMessageW(find.window, WM_CLOSE, 0, 0);
  // Without a window no message is sent, and the process still gets the full wait to end by
  // itself. The handles are closed last because the wait and the termination need them.
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace gh::bench
