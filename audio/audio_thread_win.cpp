#include "audio/audio_thread_win.h"

#include <variant>

namespace gh {
namespace {

// Until sound is played through: follow the commands until quit.
void audio_main(Receiver<AudioCommand>& commands) {
  for (;;) {
    auto received = commands.recv();
    if (std::holds_alternative<RecvError>(received)) return;
    if (std::get<AudioCommand>(received).kind == AudioCommand::Kind::Quit) return;
  }
}

}  // namespace

std::optional<AudioThreadHandle> start_audio_thread(AudioStart start, DWORD& error_code) {
  auto [tx, rx] = make_channel<AudioCommand>();
  auto receiver = std::make_shared<Receiver<AudioCommand>>(std::move(rx));
  (void)start;
  WorkerThread thread = WorkerThread::start(L"ton", [receiver] { audio_main(*receiver); }, error_code);
  if (!thread.running()) return std::nullopt;
  return AudioThreadHandle{std::move(thread), std::move(tx)};
}

}  // namespace gh
