// The streams' own Windows calls that need no sound device: waiting for the
// capture event, and the order in which closing gives up what it owns.
#include "audio/wasapi_streams_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

TEST(WaitForEvent, ReportsPacketsTimeoutsAndTheSystemsError) {
  UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event);
  EXPECT_EQ(wait_for_event(event.get(), 0).wait, AudioStreams::Wait::TimedOut);
  ASSERT_TRUE(SetEvent(event.get()));
  EXPECT_EQ(wait_for_event(event.get(), 0).wait, AudioStreams::Wait::Packet);

  // No handle at all: ERROR_INVALID_HANDLE (6) as an HRESULT of the Win32
  // facility (7) with the failure bit, 0x80070006.
  const AudioStreams::Waited failed = wait_for_event(nullptr, 0);
  EXPECT_EQ(failed.wait, AudioStreams::Wait::Failed);
  EXPECT_EQ(static_cast<uint32_t>(failed.hresult), 0x80070006u);
}

// COM interfaces have no virtual destructor: the client below lives on the
// test's stack and is never destroyed through an interface pointer.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// An audio client that only counts its references and writes down when it
// is stopped and when its last reference goes, and whether the capture event
// is still open then.
class WatchingClient final : public IAudioClient {
 public:
  WatchingClient(std::string name, std::vector<std::string>& log, HANDLE event)
      : name_(std::move(name)), log_(log), event_(event) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IAudioClient)) return E_NOINTERFACE;
    *object = static_cast<IAudioClient*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    if (--refs_ == 0) {
      // A closed handle cannot be waited for.
      const bool open = WaitForSingleObject(event_, 0) != WAIT_FAILED;
      log_.push_back(name_ + (open ? " released, event open" : " released, event closed"));
    }
    return refs_;
  }

  HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE, DWORD, REFERENCE_TIME, REFERENCE_TIME,
                                       const WAVEFORMATEX*, LPCGUID) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX*,
                                              WAVEFORMATEX**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Start() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stop() override {
    log_.push_back(name_ + " stopped");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetService(REFIID, void** service) override {
    if (service != nullptr) *service = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  HANDLE event_;
  ULONG refs_ = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The capture client signals its event until it is released: the event must
// outlive both clients.
TEST(WasapiStreams, ClosingStopsThenReleasesTheClientsBeforeTheEvent) {
  std::vector<std::string> log;
  UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event);
  WatchingClient capture("capture", log, event.get());
  WatchingClient render("render", log, event.get());
  {
    WasapiStreams::Parts parts;
    parts.packet_event = std::move(event);
    parts.capture_client = &capture;
    parts.render_client = &render;
    const WasapiStreams streams(std::move(parts));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"capture stopped", "render stopped", "render released, event open",
                                           "capture released, event open"}));
}

}  // namespace
}  // namespace gh
