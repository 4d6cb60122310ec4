#include "capture/capture_thread_win.h"

#include <variant>

namespace gh {
namespace {

// Until cards are opened: report that there is none and obey the commands.
void capture_main(const std::shared_ptr<CaptureShared>& shared, Receiver<CaptureCommand>& commands) {
  {
    std::lock_guard lock(shared->status_mutex);
    shared->status.state = CaptureState{CaptureState::Kind::NoDevice, {}};
    shared->status.device.reset();
    shared->status.direct.reset();
  }
  for (;;) {
    auto received = commands.recv_for(250);
    if (auto* error = std::get_if<RecvError>(&received)) {
      if (*error == RecvError::Closed) return;
      continue;
    }
    if (std::get<CaptureCommand>(received).kind == CaptureCommand::Kind::Stop) return;
  }
}

}  // namespace

std::optional<CaptureThreadHandle> start_capture_thread(CaptureStart start, DWORD& error_code) {
  {
    std::lock_guard lock(start.shared->mode_mutex);
    start.shared->modes = std::move(start.modes);
  }
  auto [tx, rx] = make_channel<CaptureCommand>();
  auto receiver = std::make_shared<Receiver<CaptureCommand>>(std::move(rx));
  WorkerThread thread = WorkerThread::start(
      L"aufnahme", [shared = start.shared, receiver] { capture_main(shared, *receiver); }, error_code);
  if (!thread.running()) return std::nullopt;
  return CaptureThreadHandle{std::move(tx), std::move(thread)};
}

}  // namespace gh
