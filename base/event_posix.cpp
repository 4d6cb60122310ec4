/*
 * Builds the auto-reset event from a flag, a mutex and a condition variable.
 */
#include "base/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gh {

struct AutoResetEvent::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;  // guarded by mutex
};

std::shared_ptr<AutoResetEvent> AutoResetEvent::create() {
  return std::make_shared<AutoResetEvent>(std::make_unique<Impl>());
}

AutoResetEvent::AutoResetEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AutoResetEvent::~AutoResetEvent() = default;

bool AutoResetEvent::set() {
  {
    std::lock_guard lock(impl_->mutex);
    // The flag keeps a set that comes before the wait; a notify alone would be lost.
    impl_->signalled = true;
  }
  impl_->changed.notify_one();
  return true;
}

WaitResult AutoResetEvent::wait(uint32_t timeout_ms) {
  std::unique_lock lock(impl_->mutex);
  // The flag is tested before sleeping too, so an earlier set returns at once and a timeout of 0
  // just polls.
  if (!impl_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                               [this] { return impl_->signalled; })) {
    return WaitResult::TimedOut;
  }
  // Cleared under the lock that saw it set, so no second waiter gets the same set.
  impl_->signalled = false;
  return WaitResult::Signalled;
}

void* AutoResetEvent::native_handle() const { return nullptr; }

}  // namespace gh
