#pragma once
// A named worker thread with one owner. Creating it reports the system error
// instead of throwing; join() waits for it to end. No exception leaves the
// thread: one that escapes its body goes to the thread's failure path.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "base/handle_win.h"

namespace gh {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(WorkerThread&&) noexcept = default;
  WorkerThread& operator=(WorkerThread&&) noexcept = default;
  ~WorkerThread() { join(); }

  // What the thread does when an exception escapes its body: given the
  // exception's text, it reports or tidies up and answers whether the body is
  // to run again. Without one, or when it answers false (or throws), the
  // thread ends.
  using FailurePath = std::function<bool(const char* what)>;

  // Starts body on a new thread named name. On failure the result is empty
  // and error_code holds GetLastError().
  static WorkerThread start(const wchar_t* name, std::function<void()> body, DWORD& error_code,
                            FailurePath on_failure = {});

  bool running() const { return static_cast<bool>(handle_); }
  // Waits for the thread to end; does nothing when there is none.
  void join();

 private:
  UniqueHandle handle_;
};

// Names the calling thread for debuggers and profilers (best effort).
void set_current_thread_name(const wchar_t* name);

}  // namespace gh
