#include "driver/program_driver_win.h"

#include <shellapi.h>

#include <vector>

#include "support/test_files_win.h"

namespace gh::test {
namespace {

// The current environment with the changes applied, as a sorted block.
std::vector<wchar_t> environment_block(const EnvironmentChanges& changes) {
  std::map<std::wstring, std::wstring> vars;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring entry(p);
      const size_t eq = entry.find(L'=', 1);  // "=C:=C:\..." entries start with '='
      if (eq == std::wstring::npos) continue;
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : changes) {
    // Windows compares names without case.
    for (auto it = vars.begin(); it != vars.end();) {
      it = _wcsicmp(it->first.c_str(), name.c_str()) == 0 ? vars.erase(it) : std::next(it);
    }
    if (value) vars[name] = *value;
  }
  std::vector<wchar_t> block;
  for (const auto& [name, value] : vars) {
    const std::wstring entry = name + L"=" + value;
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

struct FindData {
  DWORD pid;
  const wchar_t* window_class;
  HWND found;
};

BOOL CALLBACK find_proc(HWND window, LPARAM param) {
  auto* data = reinterpret_cast<FindData*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (pid == data->pid && wcscmp(name, data->window_class) == 0) {
    data->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::wstring program_folder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path);
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

std::optional<ProgramRun> ProgramRun::start(const std::wstring& arguments,
                                            const EnvironmentChanges& env, const std::wstring& exe,
                                            const std::wstring& working_folder) {
  const std::wstring path = exe.find(L'\\') == std::wstring::npos ? program_folder() + exe : exe;
  std::wstring command = L"\"" + path + L"\" " + arguments;
  std::vector<wchar_t> block = environment_block(env);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(),
                      working_folder.empty() ? nullptr : working_folder.c_str(), &si, &pi)) {
    return std::nullopt;
  }
  CloseHandle(pi.hThread);
  ProgramRun run;
  run.process_.reset(pi.hProcess);
  run.pid_ = pi.dwProcessId;
  return run;
}

std::optional<ReportRun> run_report(const std::wstring& arguments, const EnvironmentChanges& env,
                                    DWORD timeout_ms) {
  TempFolder folder;
  const std::wstring out_path = folder.path() + L"\\report.txt";
  std::optional<DWORD> code;
  {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    UniqueFile out(CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return std::nullopt;
    const std::wstring path = program_folder() + L"glasshound.exe";
    std::wstring command = L"\"" + path + L"\" " + arguments;
    std::vector<wchar_t> block = environment_block(env);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out.get();
    si.hStdError = out.get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), nullptr, &si, &pi)) {
      return std::nullopt;
    }
    CloseHandle(pi.hThread);
    UniqueHandle process(pi.hProcess);
    if (WaitForSingleObject(process.get(), timeout_ms) != WAIT_OBJECT_0) {
      TerminateProcess(process.get(), 99);
      WaitForSingleObject(process.get(), 5000);
      return std::nullopt;
    }
    DWORD exit_code = 0;
    GetExitCodeProcess(process.get(), &exit_code);
    code = exit_code;
  }
  std::optional<std::string> output = read_file_bytes(out_path);
  if (!output) return std::nullopt;
  return ReportRun{*code, std::move(*output)};
}

std::vector<HWND> visible_popups(DWORD pid) {
  struct Search {
    DWORD pid;
    std::vector<HWND> found;
  } search{pid, {}};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        if (owner == s->pid && std::wstring_view(cls) == L"#32768" && IsWindowVisible(w)) s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND wait_for_popup(DWORD pid, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (GetTickCount64() < end) {
    if (const std::vector<HWND> shown = visible_popups(pid); shown.size() == 1) return shown.front();
    Sleep(20);
  }
  return nullptr;
}

HWND find_window(DWORD pid, const wchar_t* window_class) {
  FindData data{pid, window_class, nullptr};
  EnumWindows(find_proc, reinterpret_cast<LPARAM>(&data));
  return data.found;
}

HWND ProgramRun::wait_for_window(const wchar_t* window_class, DWORD timeout_ms) const {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  do {
    if (HWND w = find_window(pid_, window_class)) return w;
    if (WaitForSingleObject(process_.get(), 50) == WAIT_OBJECT_0) return nullptr;
  } while (GetTickCount64() < deadline);
  return nullptr;
}

std::optional<DWORD> ProgramRun::wait_for_exit(DWORD timeout_ms) const {
  if (WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

void ProgramRun::kill() const {
  if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 99);
    WaitForSingleObject(process_.get(), 5000);
  }
}

std::optional<DWORD> ProgramRun::close(HWND window, DWORD timeout_ms) const {
  if (window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (const auto code = wait_for_exit(timeout_ms)) return code;
  }
  kill();
  return std::nullopt;
}

bool write_settings_file(const std::wstring& local_app_data, std::string_view json) {
  const std::wstring folder = local_app_data + L"\\com.glasshound.viewer";
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  return write_file(folder + L"\\einstellungen.json", json);
}

std::wstring window_text(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

bool wait_for_title(HWND window, const std::wstring& title, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  do {
    if (window_text(window) == title) return true;
    Sleep(50);
  } while (GetTickCount64() < deadline);
  return false;
}

bool wait_for_visible(HWND window, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  do {
    if (IsWindowVisible(window)) return true;
    Sleep(20);
  } while (GetTickCount64() < deadline);
  return false;
}

}  // namespace gh::test
