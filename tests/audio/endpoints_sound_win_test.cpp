// The endpoint list, the output resolution and the pairing against sound
// devices that the test makes itself in the environment's PulseAudio server.
#include "audio/endpoints_win.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>

#include "audio/endpoint_pairing.h"
#include "audio/sound_devices_win.h"
#include "base/com_apartment_win.h"
#include "base/utf_win.h"

using Microsoft::WRL::ComPtr;

namespace gh::test {
namespace {

class SoundEndpoints : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes looking for devices
  // that were never made.
  void SetUp() override { ASSERT_TRUE(d.ready()); }
  // Lives as long as the fixture, so the COM pointers local to a test body are released before it
  // goes.
  ComApartment com;
  SoundDevices& d = sound_devices();
};

TEST_F(SoundEndpoints, ListsBothDirectionsByFriendlyName) {
  const std::vector<AudioEndpoint> outputs = list_endpoints(eRender);
  const std::vector<AudioEndpoint> inputs = list_endpoints(eCapture);
  const std::optional<AudioEndpoint> out = named(outputs, d.sink_a_name);
  const std::optional<AudioEndpoint> in = named(inputs, d.source_name);
  EXPECT_NE(named(outputs, d.sink_b_name), std::nullopt);
  // Fatal, unlike the check of the second sink above, because both results are dereferenced below.
  ASSERT_NE(out, std::nullopt);
  ASSERT_NE(in, std::nullopt);
  EXPECT_FALSE(out->id.empty());
  EXPECT_FALSE(in->id.empty());
  EXPECT_NE(out->id, in->id);
  // An output is not an input; the sink's monitor is one.
  EXPECT_EQ(named(inputs, d.sink_a_name), std::nullopt);
  EXPECT_EQ(named(outputs, d.source_name), std::nullopt);
  // PulseAudio gives each sink a monitor source, named after the sink's description.
  EXPECT_NE(named(inputs, "Monitor of " + d.sink_a_name), std::nullopt);
}

TEST_F(SoundEndpoints, FindOutputByIdentifierElseTheDefault) {
  ComPtr<IMMDeviceEnumerator> enumerator;
  ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)), S_OK);
  ComPtr<IMMDevice> default_device;
  ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &default_device), S_OK);
  AudioEndpoint default_output;
  ASSERT_EQ(read_endpoint(default_device.Get(), default_output), S_OK);
  const std::optional<AudioEndpoint> ours = named(list_endpoints(eRender), d.sink_a_name);
  ASSERT_NE(ours, std::nullopt);
  // Were our sink the default, the case "ours" would pass even if find_output ignored the
  // identifier it is given.
  ASSERT_NE(ours->id, default_output.id) << "the test's sink must not be the default";
  const std::optional<AudioEndpoint> other = named(list_endpoints(eRender), d.sink_b_name);
  ASSERT_NE(other, std::nullopt);

  struct Case {
    const char* label;
    std::optional<std::string> wanted;
    std::string found;
  };
  // No identifier and an unknown one both end at the default output with S_OK; the caller sees no
  // error for a device that is gone. The two sinks together show that the identifier decides which
  // one is opened.
  const Case cases[] = {
      {"ours", ours->id, ours->id},
      {"none", std::nullopt, default_output.id},
      {"unknown", "{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", default_output.id},
      {"the other one", other->id, other->id},
  };
  for (const Case& c : cases) {
    ComPtr<IMMDevice> device;
    ASSERT_EQ(find_output(enumerator.Get(), c.wanted, device), S_OK) << c.label;
    AudioEndpoint found;
    ASSERT_EQ(read_endpoint(device.Get(), found), S_OK) << c.label;
    EXPECT_EQ(found.id, c.found) << c.label;
  }
}

// The key is "testquelle" and the tag, which is contained in the source's name without regard to
// case. The tag keeps the match to this run's source, and the monitors of the two sinks carry
// other words in their brackets.
TEST_F(SoundEndpoints, PairsTheCardWithItsInput) {
  const std::optional<AudioEndpoint> paired =
      pair_input("USB Grabber (Testquelle " + d.tag + ")", list_endpoints(eCapture));
  ASSERT_TRUE(paired);
  EXPECT_EQ(paired->name, d.source_name);
}

TEST(EndpointWatcher, SetsTheFlagOnChanges) {
  using Call = HRESULT (*)(IMMNotificationClient*);
  struct Case {
    const char* label;
    Call call;
    bool sets;
  };
  const Case cases[] = {
      {"state", [](IMMNotificationClient* w) { return w->OnDeviceStateChanged(L"x", DEVICE_STATE_ACTIVE); }, true},
      {"added", [](IMMNotificationClient* w) { return w->OnDeviceAdded(L"x"); }, true},
      {"removed", [](IMMNotificationClient* w) { return w->OnDeviceRemoved(L"x"); }, true},
      {"default", [](IMMNotificationClient* w) { return w->OnDefaultDeviceChanged(eRender, eConsole, L"x"); },
       true},
      {"property", [](IMMNotificationClient* w) { return w->OnPropertyValueChanged(L"x", PROPERTYKEY{}); },
       false},
  };
  for (const Case& c : cases) {
    // A new flag and watcher for each row, so that no row sees a change reported by the one
    // before.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    ComPtr<EndpointWatcher> watcher = EndpointWatcher::create(flag);
    ASSERT_TRUE(watcher);
    EXPECT_EQ(c.call(watcher.Get()), S_OK) << c.label;
    // A property change is accepted with S_OK but leaves the flag alone; the other four
    // notifications set it.
    EXPECT_EQ(flag->exchange(false), c.sets) << c.label;
  }
}

TEST(EndpointWatcher, EitherSideMayGoFirst) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  ComPtr<EndpointWatcher> watcher = EndpointWatcher::create(flag);
  ASSERT_TRUE(watcher);
  ComPtr<IMMNotificationClient> as_client;
  ASSERT_EQ(watcher.As(&as_client), S_OK);
  ComPtr<IUnknown> as_unknown;
  ASSERT_EQ(watcher.As(&as_unknown), S_OK);
  ComPtr<IAgileObject> other;
  // The watcher answers for IUnknown and IMMNotificationClient, but does not claim to be agile.
  EXPECT_EQ(watcher.As(&other), E_NOINTERFACE);
  // The thread's side goes first; the watcher still has its flag.
  flag.reset();
  // After these two releases as_client holds the last reference. The call below still has to reach
  // a live watcher, and that watcher a live flag, though the test has given up its own share of
  // it.
  watcher.Reset();
  as_unknown.Reset();
  EXPECT_EQ(as_client->OnDeviceAdded(L"x"), S_OK);
}

TEST(EndpointWatcher, RegistersWithTheSystem) {
  // Declared first and so destroyed last, after the enumerator and the watcher have been released.
  ComApartment com;
  ComPtr<IMMDeviceEnumerator> enumerator;
  ASSERT_EQ(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)), S_OK);
  ComPtr<EndpointWatcher> watcher = EndpointWatcher::create(std::make_shared<std::atomic<bool>>(false));
  ASSERT_TRUE(watcher);
  EXPECT_EQ(enumerator->RegisterEndpointNotificationCallback(watcher.Get()), S_OK);
  // Unregistering takes the same pointer that was registered, and comes before the watcher is
  // released.
  EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(watcher.Get()), S_OK);
}

}  // namespace
}  // namespace gh::test
