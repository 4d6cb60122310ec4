#pragma once
// The Windows route: a card opened through an asynchronous Media Foundation
// source reader. The reader callback copies every delivered sample into a
// pooled frame buffer and publishes it, then asks for the next sample, so
// that exactly one read is outstanding while the route runs.
#include <windows.h>
// windows.h first
#include <mfidl.h>
// mfidl.h before mfreadwrite.h, which uses its interfaces
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.h"
#include "capture/capture_shared.h"
#include "capture/capture_status.h"
#include "capture/color_info.h"
#include "capture/device_choice.h"
#include "capture/format_entry.h"
#include "capture/signal.h"
#include "settings/settings.h"

namespace gh {

// What the program knows about the reader's current output type.
struct StreamFormat {
  uint32_t width = 0;  // MF_MT_FRAME_SIZE
  uint32_t height = 0;
  int32_t stride = 0;  // MF_MT_DEFAULT_STRIDE, 0 when absent
  ColorInfo color;     // interlaced: the type's own field order
  SourceFormat source = SourceFormat::Nv12;
  bool per_sample_interlacing = false;  // each sample states its own field order
  friend bool operator==(const StreamFormat&, const StreamFormat&) = default;
};

// The stream format of a media type; none when its subtype or frame size
// cannot be read or its samples are in a layout the program does not read.
std::optional<StreamFormat> stream_format_of(IMFMediaType* type);

// Why an opening failed: the card is in use by another program, or a text
// ("attrs", "kein Format", "Format", a subtype name or "0x" and the code).
struct OpenError {
  bool busy = false;
  std::string text;
  friend bool operator==(const OpenError&, const OpenError&) = default;
};
OpenError open_error_of(HRESULT hr);

// COM interfaces have no virtual destructor: the callback is destroyed by its
// own Release, never through an interface pointer.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The source reader's callback, one per opening. Free-threaded: Media
// Foundation calls it on its worker threads, the capture thread hands it the
// reader and takes it back.
class ReaderCallback final : public IMFSourceReaderCallback, public IAgileObject {
 public:
  // Null when out of memory. The frame statistics period starts now.
  static Microsoft::WRL::ComPtr<ReaderCallback> create(std::shared_ptr<CaptureShared> shared,
                                                       Sender<CaptureEvent> events);

  ReaderCallback(const ReaderCallback&) = delete;
  ReaderCallback& operator=(const ReaderCallback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE OnReadSample(HRESULT status, DWORD stream_index, DWORD stream_flags,
                                         LONGLONG timestamp, IMFSample* sample) override;
  HRESULT STDMETHODCALLTYPE OnFlush(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnEvent(DWORD, IMFMediaEvent*) override { return S_OK; }

  // The reader the next sample is asked of. Once it is taken out, no further
  // read is issued and nothing more is reported.
  void set_reader(Microsoft::WRL::ComPtr<IMFSourceReader> reader);
  Microsoft::WRL::ComPtr<IMFSourceReader> take_reader();

  void set_stream_format(const StreamFormat& format);
  StreamFormat stream_format();

 private:
  ReaderCallback(std::shared_ptr<CaptureShared> shared, Sender<CaptureEvent> events);
  ~ReaderCallback();

  void report_end(HRESULT status);
  void reread_format();
  void deliver(IMFSample* sample);
  void count_frame(int64_t captured_at, const ColorInfo& color);
  void request_next();
  void send(CaptureEvent event);

  std::atomic<ULONG> refs_{1};
  // The free-threaded marshaler aggregated as our IMarshal; set once in
  // create, then only read.
  Microsoft::WRL::ComPtr<IUnknown> marshaler_;
  // Set at creation, then only read (any thread).
  const std::shared_ptr<CaptureShared> shared_;

  // Capture thread stores and takes; the callback issues reads under the lock
  // so that no read can follow the reader's removal.
  std::mutex reader_mutex_;
  Microsoft::WRL::ComPtr<IMFSourceReader> reader_;  // guarded by reader_mutex_

  std::mutex events_mutex_;
  Sender<CaptureEvent> events_;  // guarded by events_mutex_

  // Capture thread stores it at opening; the callback replaces it when the
  // type changes and copies it per sample.
  std::mutex format_mutex_;
  StreamFormat format_;  // guarded by format_mutex_

  // Callback only (and creation).
  std::mutex stats_mutex_;
  int64_t period_start_ = 0;    // guarded by stats_mutex_; performance counter
  uint32_t period_frames_ = 0;  // guarded by stats_mutex_
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// What the capture thread keeps while the route runs.
struct WindowsCapture {
  Microsoft::WRL::ComPtr<IMFSourceReader> reader;
  Microsoft::WRL::ComPtr<ReaderCallback> callback;
  Microsoft::WRL::ComPtr<IMFMediaSource> source;
};

// Creates the media source of a card. The program uses create_device_source;
// tests hand in a source of their own, since the system's device source is not
// available everywhere the route's code must run.
using MediaSourceResult = std::variant<Microsoft::WRL::ComPtr<IMFMediaSource>, OpenError>;
using MediaSourceFactory = std::function<MediaSourceResult(const CaptureDevice&)>;
MediaSourceResult create_device_source(const CaptureDevice& device);

// Opens the card on the capture thread (COM multithreaded, Media Foundation
// started), publishes device, format and colours in the capture status and
// starts the reads. mode: the card's fixed format, if any; signal: the input
// as the card maker's library reports it, if known.
std::variant<WindowsCapture, OpenError> open_windows_route(
    const std::shared_ptr<CaptureShared>& shared, const CaptureDevice& device,
    const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal, double refresh_hz,
    const Sender<CaptureEvent>& events,
    const MediaSourceFactory& create_source = create_device_source);

// Ends the reads, flushes the reader, shuts the source down and releases all.
void close_windows_route(WindowsCapture& capture);

}  // namespace gh
