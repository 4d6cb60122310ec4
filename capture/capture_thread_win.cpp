#include "capture/capture_thread_win.h"

#include <mfapi.h>
#include <objbase.h>

#include "capture/capture_supervisor.h"
#include "capture/capture_world_win.h"

namespace gh {
namespace {

void capture_main(const std::shared_ptr<CaptureShared>& shared, Receiver<CaptureCommand>& commands,
                  const SupervisorStart& start) {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const bool media = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL));
  {
    WindowsCaptureWorld world(shared);
    run_capture_supervisor(*shared, commands, start, world);
  }
  if (media) MFShutdown();
  if (com) CoUninitialize();
}

}  // namespace

std::optional<CaptureThreadHandle> start_capture_thread(CaptureStart start, DWORD& error_code) {
  {
    std::lock_guard lock(start.shared->mode_mutex);
    start.shared->modes = std::move(start.modes);
  }
  auto [tx, rx] = make_channel<CaptureCommand>();
  auto receiver = std::make_shared<Receiver<CaptureCommand>>(std::move(rx));
  const SupervisorStart supervisor{start.preferred_link, start.refresh_hz, start.route};
  WorkerThread thread = WorkerThread::start(
      L"aufnahme", [shared = start.shared, receiver, supervisor] { capture_main(shared, *receiver, supervisor); },
      error_code);
  if (!thread.running()) return std::nullopt;
  return CaptureThreadHandle{std::move(thread), std::move(tx)};
}

}  // namespace gh
