/*
 * Wraps a kernel event, which itself keeps the signalled state between set and wait.
 */
#include "base/event.h"

#include <windows.h>

#include "base/handle_win.h"

namespace gh {

struct AutoResetEvent::Impl {
  UniqueHandle event;
};

std::shared_ptr<AutoResetEvent> AutoResetEvent::create() {
  // The first FALSE makes it auto-reset, so a satisfied wait clears it; the second starts it
  // unsignalled.
  UniqueHandle h(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!h) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->event = std::move(h);
  return std::make_shared<AutoResetEvent>(std::move(impl));
}

AutoResetEvent::AutoResetEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AutoResetEvent::~AutoResetEvent() = default;

bool AutoResetEvent::set() { return SetEvent(impl_->event.get()) != FALSE; }

WaitResult AutoResetEvent::wait(uint32_t timeout_ms) {
  switch (WaitForSingleObject(impl_->event.get(), timeout_ms)) {
    case WAIT_OBJECT_0:
      return WaitResult::Signalled;
    case WAIT_TIMEOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

// Still owned by this object: callers must not close it or use it after the event is destroyed.
void* AutoResetEvent::native_handle() const { return impl_->event.get(); }

}  // namespace gh
