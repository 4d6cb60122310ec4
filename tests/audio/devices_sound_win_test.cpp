// Makes the shared sound devices for the sound test program, before any test.
#include <gtest/gtest.h>

#include "audio/sound_devices_win.h"

namespace gh::test {

// Built on the first call, so it does not depend on the order of static initialisation; every
// caller shares this one object by reference.
SoundDevices& sound_devices() {
  static SoundDevices devices;
  return devices;
}

namespace {

class SoundDeviceEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    SoundDevices& d = sound_devices();
    d.tag = unique_tag();
    d.sink_a = "gh_a_" + d.tag;
    d.sink_b = "gh_b_" + d.tag;
    d.source = "gh_in_" + d.tag;
    d.fifo = unix_temp_path(".fifo");
    d.sink_a_name = "Lautsprecher (Probe A " + d.tag + ")";
    d.sink_b_name = "Kopfhoerer (Probe B " + d.tag + ")";
    d.source_name = "Line In (Testquelle " + d.tag + ")";
    d.sink_a_module = load_null_sink(d.sink_a, d.sink_a_name);
    d.sink_b_module = load_null_sink(d.sink_b, d.sink_b_name);
    d.source_module = load_pipe_source(d.source, d.source_name, d.fifo);
  }
  // Lets go of the modules in the reverse order of SetUp, once all tests have run, instead of
  // leaving it to the destruction of static objects.
  void TearDown() override {
    SoundDevices& d = sound_devices();
    d.source_module.reset();
    d.sink_b_module.reset();
    d.sink_a_module.reset();
  }
};

// The initialiser registers the environment before RUN_ALL_TESTS. googletest then owns and deletes
// it, so nothing here may delete it.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new SoundDeviceEnvironment);

TEST(SoundDeviceSetUp, MadeEveryDevice) {
  EXPECT_TRUE(sound_devices().ready()) << "pactl could not make the test's sound devices";
}

}  // namespace
}  // namespace gh::test
