#include "capture/capture_thread_win.h"

#include <mfapi.h>
#include <objbase.h>

#include "capture/capture_supervisor.h"
#include "capture/capture_world_win.h"

namespace gh {
namespace {

using MakeWorld = std::function<std::unique_ptr<CaptureWorld>(std::shared_ptr<CaptureShared>)>;

// The thread's membership of the multithreaded apartment and of Media
// Foundation, for one run of the supervisor.
class MediaFoundationScope {
 public:
  MediaFoundationScope()
      : com_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))),
        media_(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {}
  MediaFoundationScope(const MediaFoundationScope&) = delete;
  MediaFoundationScope& operator=(const MediaFoundationScope&) = delete;
  ~MediaFoundationScope() {
    if (media_) MFShutdown();
    if (com_) CoUninitialize();
  }

 private:
  bool com_;
  bool media_;
};

void capture_main(const std::shared_ptr<CaptureShared>& shared, Receiver<CaptureCommand>& commands,
                  SupervisorStart& start, const MakeWorld& make_world) {
  const MediaFoundationScope media;
  const std::unique_ptr<CaptureWorld> world =
      make_world ? make_world(shared) : std::make_unique<WindowsCaptureWorld>(shared);
  run_capture_supervisor(*shared, commands, start, *world, &start);
}

}  // namespace

std::optional<CaptureThreadHandle> start_capture_thread(CaptureStart start, DWORD& error_code) {
  {
    std::lock_guard lock(start.shared->mode_mutex);
    start.shared->modes = std::move(start.modes);
  }
  auto [tx, rx] = make_channel<CaptureCommand>();
  auto receiver = std::make_shared<Receiver<CaptureCommand>>(std::move(rx));
  // After a failure the supervisor starts again, with the same commands and
  // the card and route they chose, and waits the retry interval before it
  // opens anything. Body and failure path run one after the other on the
  // thread, never at once.
  auto supervisor = std::make_shared<SupervisorStart>(
      SupervisorStart{start.preferred_link, start.refresh_hz, start.route, Clock::duration{}});
  auto body = [shared = start.shared, receiver, supervisor, make_world = std::move(start.make_world)] {
    capture_main(shared, *receiver, *supervisor, make_world);
  };
  auto on_failure = [shared = start.shared, supervisor](const char* what) {
    report_capture_failure(*shared, what);
    supervisor->first_attempt_delay = kCaptureRestartDelay;
    return true;
  };
  WorkerThread thread = WorkerThread::start(L"aufnahme", std::move(body), error_code, std::move(on_failure));
  if (!thread.running()) return std::nullopt;
  return CaptureThreadHandle{std::move(thread), std::move(tx)};
}

}  // namespace gh
