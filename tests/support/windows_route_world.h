#pragma once
// A base for scripted capture worlds that have only the Windows route: no card
// library for the direct route, no formats or signal from the card's side, and
// the real clock.
#include <string>
#include <vector>

#include "base/clock.h"
#include "capture/capture_supervisor.h"

namespace gh::test {

class WindowsRouteWorld : public CaptureWorld {
 public:
  DirectStart start_direct(CaptureShared&, const CaptureDevice&, const Sender<CaptureEvent>&) override {
    return {false, DirectStatus::no(DirectNoReason::NoLibrary)};
  }
  void stop_direct() override {}
  std::vector<FormatEntry> list_formats(const CaptureDevice&) override { return {}; }
  SignalProbe probe_signal(const std::string&) override { return {}; }
  Instant now() override { return Clock::now(); }
};

}  // namespace gh::test
