#include "app/worker_thread_win.h"

#include <utility>

namespace gh {
namespace {

struct StartData {
  std::wstring name;
  std::function<void()> body;
};

DWORD WINAPI thread_main(void* param) {
  std::unique_ptr<StartData> data(static_cast<StartData*>(param));
  set_current_thread_name(data->name.c_str());
  data->body();
  return 0;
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

WorkerThread WorkerThread::start(const wchar_t* name, std::function<void()> body, DWORD& error_code) {
  auto data = std::make_unique<StartData>(StartData{name, std::move(body)});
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
