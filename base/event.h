#pragma once
// An auto-reset event: one set() wakes one wait; several sets before a wait
// wake it once. On Windows it is a kernel event object, so that a thread can
// wait on it together with other handles (the render thread does).
#include <cstdint>
#include <memory>

namespace gh {

enum class WaitResult { Signalled, TimedOut, Failed };

class AutoResetEvent {
 public:
  // None when the system cannot create the event.
  static std::shared_ptr<AutoResetEvent> create();

  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;
  ~AutoResetEvent();

  // Returns false when the system refused; callers that may ignore it do.
  bool set();
  WaitResult wait(uint32_t timeout_ms);

  // The Windows HANDLE of the event (nullptr in the native build).
  void* native_handle() const;

  struct Impl;
  explicit AutoResetEvent(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gh
