#include "base/worker_thread_win.h"

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

namespace gh {
namespace {

struct StartData {
  std::wstring name;
  std::function<void()> body;
  WorkerThread::FailurePath on_failure;
};

// The text of an exception, copied without allocating (the exception may be
// the lack of memory).
struct EscapedException {
  char what[160] = {};
};

void copy_what(EscapedException& out, const char* what) {
  size_t n = 0;
  for (; what && what[n] != '\0' && n + 1 < sizeof out.what; ++n) out.what[n] = what[n];
  out.what[n] = '\0';
}

// Runs body; true when it returned, false with the text when an exception
// escaped it.
bool run_guarded(const std::function<void()>& body, EscapedException& escaped) noexcept {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    copy_what(escaped, e.what());
  } catch (...) {
    copy_what(escaped, "unknown exception");
  }
  return false;
}

// The one barrier of every worker thread: an exception must not reach the
// system's thread start, which would end the process.
DWORD WINAPI thread_main(void* param) {
  std::unique_ptr<StartData> data(static_cast<StartData*>(param));
  set_current_thread_name(data->name.c_str());
  for (;;) {
    EscapedException escaped;
    if (run_guarded(data->body, escaped)) return 0;
    if (!data->on_failure) return 1;
    bool again = false;
    EscapedException ignored;
    const bool handled = run_guarded([&] { again = data->on_failure(escaped.what); }, ignored);
    if (!handled || !again) return 1;
  }
}

}  // namespace

void set_current_thread_name(const wchar_t* name) {
  // SetThreadDescription is not declared by every SDK; kernel32 has it from
  // Windows 10 1607 on.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetDescription>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
                  : nullptr;
  }();
  if (set_description) set_description(GetCurrentThread(), name);
}

WorkerThread WorkerThread::start(const wchar_t* name, std::function<void()> body, DWORD& error_code,
                                 FailurePath on_failure) {
  auto data = std::make_unique<StartData>(StartData{name, std::move(body), std::move(on_failure)});
  WorkerThread t;
  t.handle_.reset(CreateThread(nullptr, 0, thread_main, data.get(), 0, nullptr));
  if (!t.handle_) {
    error_code = GetLastError();
    return t;
  }
  error_code = 0;
  data.release();  // the thread owns it now
  return t;
}

void WorkerThread::join() {
  if (!handle_) return;
  WaitForSingleObject(handle_.get(), INFINITE);
  handle_.reset();
}

}  // namespace gh
