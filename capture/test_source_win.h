#pragma once
// Playing the test source: whole frames from a file, in a loop, at a fixed
// rate, published like a card's pictures.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture_shared.h"
#include "capture/device_choice.h"

namespace gh {

// The test source as a device, when GLASSHOUND_TESTQUELLE is set; it is
// listed even when its description cannot be read (opening then says why).
std::vector<CaptureDevice> test_source_devices();

bool is_test_source(const CaptureDevice& device);

// The one format the test source offers; none when its description cannot be read.
std::vector<FormatEntry> test_source_formats();

class TestSourcePlayer {
 public:
  // Reads the description and the frames and starts playing; an error text
  // says what is wrong.
  static std::variant<std::unique_ptr<TestSourcePlayer>, std::string> start(CaptureShared& shared,
                                                                            const CaptureDevice& device);
  ~TestSourcePlayer();
  TestSourcePlayer(const TestSourcePlayer&) = delete;
  TestSourcePlayer& operator=(const TestSourcePlayer&) = delete;

  struct State;
  explicit TestSourcePlayer(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace gh
