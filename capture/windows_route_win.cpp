/*
 * Opens a capture device through Media Foundation's source reader and publishes its samples as
 * tightly packed frames. Opening makes the reader, settles its format and asks for the first
 * sample; from then on ReaderCallback handles a sample and asks for the next, so one missed
 * request ends the stream. Reader and callback hold each other, and taking the reader out of the
 * callback both breaks that cycle and stops further requests. Errors while opening are returned,
 * later ones are sent as events. Media Foundation must already be started.
 */
#include "capture/windows_route_win.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfobjects.h>
#include <objbase.h>

#include <cmath>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/utf_win.h"
#include "capture/capture_supervisor.h"
#include "capture/color_media_type_win.h"
#include "capture/format_choice.h"
#include "capture/guid_win.h"
#include "capture/native_formats_win.h"
#include "capture/rate_fraction.h"
#include "capture/sample_copy.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

// The header defines these as enumerators, while the reader's methods take a DWORD.
constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);
constexpr DWORD kAllStreams = static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS);

// A signal rate this close to the type's rate needs no change of the type.
constexpr double kRateTolerance = 0.6;

// Scoped locks of a media buffer.
class BufferLock {
 public:
  // Takes over a lock that has already succeeded; it does not lock by itself. The buffer is not
  // referenced, so it must outlive this object.
  explicit BufferLock(IMFMediaBuffer* buffer) : buffer_(buffer) {}
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  ~BufferLock() { buffer_->Unlock(); }

 private:
  IMFMediaBuffer* buffer_;
};

// The same for Lock2DSize, which has to be paired with Unlock2D and not with Unlock.
class Buffer2dLock {
 public:
  explicit Buffer2dLock(IMF2DBuffer2* buffer) : buffer_(buffer) {}
  Buffer2dLock(const Buffer2dLock&) = delete;
  Buffer2dLock& operator=(const Buffer2dLock&) = delete;
  ~Buffer2dLock() { buffer_->Unlock2D(); }

 private:
  IMF2DBuffer2* buffer_;
};

// The pitch of a plain buffer: the type's default stride, else one row of
// the layout. None when a row does not fit a pitch.
std::optional<int32_t> plain_pitch(const StreamFormat& f) {
  // The stride may be negative, for rows stored bottom first, and is passed on with its sign.
  if (f.stride != 0) return f.stride;
  const size_t row = source_row_bytes(f.source, f.width);
  if (row > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(row);
}

// None when the buffer cannot be locked as a 2-D buffer.
std::optional<bool> copy_2d_buffer(IMF2DBuffer2* buffer, const StreamFormat& f,
                                   std::vector<uint8_t>& out) {
  BYTE* scanline0 = nullptr;
  LONG pitch = 0;
  BYTE* start = nullptr;
  DWORD length = 0;
  // Besides the first row and the pitch this gives the start and length of the memory, against
  // which the rows can be checked. With a negative pitch the top row lies near the end of that
  // memory, not at its start.
  if (FAILED(buffer->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length))) {
    return std::nullopt;
  }
  const Buffer2dLock lock(buffer);
  const auto rows = rows_of_2d_buffer(scanline0, pitch, start, length, f.height);
  // Rows that do not fit give false and not nullopt: the lock worked, so the sample is dropped and
  // the plain way is not tried.
  return rows && copy_sample(*rows, f.source, f.width, f.height, out);
}

// Works with length, the bytes in use, and not with max_length, the room in the buffer. The lock
// is held until the copy is complete.
bool copy_plain_buffer(IMFMediaBuffer* buffer, const StreamFormat& f, std::vector<uint8_t>& out) {
  BYTE* data = nullptr;
  DWORD max_length = 0;
  DWORD length = 0;
  if (FAILED(buffer->Lock(&data, &max_length, &length))) return false;
  const BufferLock lock(buffer);
  const std::optional<int32_t> pitch = plain_pitch(f);
  return pitch && copy_sample(SampleRows{data, length, *pitch}, f.source, f.width, f.height, out);
}

// The sample's picture, tightly packed, into out; false drops the sample.
bool copy_from_sample(IMFSample* sample, const StreamFormat& f, std::vector<uint8_t>& out) {
  ComPtr<IMFMediaBuffer> buffer;
  // Joins the buffers of a sample that has several into one, so that the picture lies in one
  // piece.
  if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) || !buffer) return false;
  ComPtr<IMF2DBuffer2> buffer_2d;
  // The 2-D way comes first because it tells the real pitch of the rows, where the plain way has
  // to go by the media type. A failed 2-D lock falls through to the plain copy.
  if (SUCCEEDED(buffer.As(&buffer_2d))) {
    if (const auto copied = copy_2d_buffer(buffer_2d.Get(), f, out)) return *copied;
  }
  return copy_plain_buffer(buffer.Get(), f, out);
}

}  // namespace

// None when the type is null, lacks a subtype or a size, or has a subtype the program does not
// read. A missing stride is accepted, since plain_pitch can work one out.
std::optional<StreamFormat> stream_format_of(IMFMediaType* type) {
  if (type == nullptr) return std::nullopt;
  GUID subtype{};
  if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) return std::nullopt;
  const std::optional<SourceFormat> source = source_format_of(to_guid(subtype));
  if (!source) return std::nullopt;
  UINT64 size = 0;
  if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size))) return std::nullopt;
  StreamFormat f;
  // Media Foundation packs the width into the upper half and the height into the lower:
  // 0x0000078000000438 is 1920 x 1080.
  f.width = static_cast<uint32_t>(size >> 32);
  f.height = static_cast<uint32_t>(size);
  UINT32 stride = 0;
  if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &stride))) {
    // The attribute is stored unsigned but holds a signed number: 0xFFFFE200 is -7680, a bottom-up
    // picture with rows of 7680 bytes.
    f.stride = static_cast<int32_t>(stride);
  }
  const MediaTypeColor color = color_from_media_type(type, *source);
  f.color = color.color;
  f.per_sample_interlacing = color.per_sample;
  f.source = *source;
  return f;
}

// A busy device is marked by the flag alone, without a text; other errors carry the text of their
// code.
OpenError open_error_of(HRESULT hr) {
  if (is_busy_code(hr)) return OpenError{true, {}};
  return OpenError{false, hresult_text(hr)};
}

// ---------------------------------------------------------------------------
// ReaderCallback

ComPtr<ReaderCallback> ReaderCallback::create(std::shared_ptr<CaptureShared> shared,
                                              Sender<CaptureEvent> events) {
  ComPtr<ReaderCallback> callback;
  // The only place a callback is made; from here on its references own it.
  callback.Attach(new (std::nothrow) ReaderCallback(std::move(shared), std::move(events)));
  if (!callback) return callback;
  // Without the marshaler the callback is still agile; it is only used
  // directly by Media Foundation's threads anyway.
  ComPtr<IUnknown> marshaler;
  // The callback is passed as the outer object, so the marshaler forwards its interface queries
  // and references to it. Holding the marshaler's inner interface therefore makes no cycle.
  if (SUCCEEDED(CoCreateFreeThreadedMarshaler(
          static_cast<IMFSourceReaderCallback*>(callback.Get()), &marshaler))) {
    callback->marshaler_ = std::move(marshaler);
  }
  return callback;
}

// The first measuring period starts here, so the first rate also covers the time until the first
// sample.
ReaderCallback::ReaderCallback(std::shared_ptr<CaptureShared> shared, Sender<CaptureEvent> events)
    : shared_(std::move(shared)), events_(std::move(events)), period_start_(perf_counter_now()) {}

ReaderCallback::~ReaderCallback() = default;

HRESULT ReaderCallback::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // IUnknown is answered through the same base at each query, because COM compares these pointers
  // to tell whether two interfaces belong to one object.
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IMFSourceReaderCallback)) {
    *object = static_cast<IMFSourceReaderCallback*>(this);
  } else if (iid == __uuidof(IAgileObject)) {
    *object = static_cast<IAgileObject*>(this);
  } else if (iid == __uuidof(IMarshal) && marshaler_) {
    // Returns at once, as the marshaler's own QueryInterface counts the reference; AddRef below
    // would count it twice.
    return marshaler_->QueryInterface(iid, object);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG ReaderCallback::AddRef() { return ++refs_; }

ULONG ReaderCallback::Release() {
  // The count is kept in a local because the members are gone after the delete.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// A filled slot means the route is open. It also closes the cycle of references with the reader,
// which take_reader has to break later.
void ReaderCallback::set_reader(ComPtr<IMFSourceReader> reader) {
  std::lock_guard lock(reader_mutex_);
  reader_ = std::move(reader);
}

// Waits for a request or report that is using the reader; after it returns, the callback starts no
// more of them. The reader is handed out so that its release, which may be the last, happens
// outside the lock.
ComPtr<IMFSourceReader> ReaderCallback::take_reader() {
  std::lock_guard lock(reader_mutex_);
  return std::exchange(reader_, nullptr);
}

// Has its own lock because the format is also replaced from within reread_format, which already
// holds reader_mutex_. format_mutex_ is the inner one of the two.
void ReaderCallback::set_stream_format(const StreamFormat& format) {
  std::lock_guard lock(format_mutex_);
  format_ = format;
}

StreamFormat ReaderCallback::stream_format() {
  std::lock_guard lock(format_mutex_);
  return format_;
}

HRESULT ReaderCallback::OnReadSample(HRESULT status, DWORD, DWORD stream_flags, LONGLONG,
                                     IMFSample* sample) {
  // Nothing may escape into Media Foundation's thread.
  try {
    const DWORD kEnd = static_cast<DWORD>(MF_SOURCE_READERF_ERROR) |
                       static_cast<DWORD>(MF_SOURCE_READERF_ENDOFSTREAM);
    // No further read is requested on this path, so the chain of samples ends here.
    if (FAILED(status) || (stream_flags & kEnd) != 0) {
      report_end(status);
      return S_OK;
    }
    // Must come before the delivery: the sample that arrives with this flag already has the new
    // format.
    if ((stream_flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) != 0) reread_format();
    // A call without a sample is normal, for instance at a gap in the stream, and must still lead
    // to the next request.
    if (sample != nullptr) {
      try {
        deliver(sample);
      } catch (const std::bad_alloc&) {
        // Out of memory for this frame: it is dropped, the reads go on.
      }
    }
    request_next();
  } catch (...) {
    // The next read was not asked for, so no more samples come: report the
    // route as failed, for the capture thread to open it again.
    try {
      report_end(E_UNEXPECTED);
    } catch (...) {
    }
  }
  return S_OK;
}

void ReaderCallback::report_end(HRESULT status) {
  CaptureEvent event;
  // The status alone decides: a flag that comes with a successful status is reported as Ended,
  // with code 0.
  event.kind = FAILED(status) ? CaptureEvent::Kind::Error : CaptureEvent::Kind::Ended;
  event.hresult = FAILED(status) ? static_cast<int32_t>(status) : 0;
  // Held across the send so that a route already closed reports nothing: a
  // late end of the old reader must not close the next opening.
  std::lock_guard lock(reader_mutex_);
  if (!reader_) return;
  send(std::move(event));
}

void ReaderCallback::reread_format() {
  // Under the slot lock, so that this callback never holds the last reference
  // to a reader that the capture thread has closed meanwhile.
  std::lock_guard lock(reader_mutex_);
  if (!reader_) return;
  ComPtr<IMFMediaType> type;
  // A type that cannot be fetched or read leaves the former format in force.
  if (FAILED(reader_->GetCurrentMediaType(kVideoStream, &type))) return;
  if (const auto format = stream_format_of(type.Get())) set_stream_format(*format);
}

void ReaderCallback::deliver(IMFSample* sample) {
  // Taken before the copying, so that the time the copy needs does not shift the frame's stamp.
  const int64_t captured_at = perf_counter_now();
  // One copy of the format serves both the reading of the sample and the labels of the frame, so
  // the two agree even if the format is replaced meanwhile.
  const StreamFormat format = stream_format();
  std::vector<uint8_t> buffer = take_buffer(*shared_);
  ColorInfo color = format.color;
  if (format.per_sample_interlacing) color.interlaced = interlacing_of_sample(sample);
  // A sample that cannot be read or does not hold the whole picture is
  // dropped, and its buffer with it.
  if (!copy_from_sample(sample, format, buffer)) return;
  // Counted after the copy has succeeded, so dropped samples lower the measured rate.
  count_frame(captured_at, color);
  Frame frame;
  frame.data = std::move(buffer);
  frame.captured_at = captured_at;
  frame.color = color;
  frame.width = format.width;
  frame.height = format.height;
  frame.format = frame_format_of(format.source);
  publish_frame(*shared_, std::move(frame));
}

void ReaderCallback::count_frame(int64_t captured_at, const ColorInfo& color) {
  // Carries the rate out of the first lock, so that stats_mutex_ and the status mutex are not held
  // together.
  std::optional<double> rate_hz;
  {
    std::lock_guard lock(stats_mutex_);
    ++period_frames_;
    const int64_t frequency = perf_counter_frequency();
    const int64_t elapsed = captured_at - period_start_;
    // At least a full second has to pass: 61 frames in 1.02 s give 59.8. The frame that completes
    // the period also starts the next one.
    if (frequency > 0 && elapsed >= frequency) {
      rate_hz = period_frames_ / (static_cast<double>(elapsed) / static_cast<double>(frequency));
      period_start_ = captured_at;
      period_frames_ = 0;
    }
  }
  if (!rate_hz) return;
  std::lock_guard lock(shared_->status_mutex);
  shared_->status.measured_rate = *rate_hz;
  // Stored along with the rate, so a change of colour reaches the status at the end of the running
  // period.
  shared_->status.color = color;
}

void ReaderCallback::request_next() {
  // The read is issued under the slot lock: once the capture thread has taken
  // the reader out, no further read can follow.
  std::lock_guard lock(reader_mutex_);
  if (!reader_) return;
  // In asynchronous mode the four result pointers must be null; the sample comes through
  // OnReadSample.
  const HRESULT hr = reader_->ReadSample(kVideoStream, 0, nullptr, nullptr, nullptr, nullptr);
  // A refused request brings no later call of OnReadSample, so this event is the one sign that the
  // stream has stopped.
  if (FAILED(hr)) send(CaptureEvent{CaptureEvent::Kind::Error, static_cast<int32_t>(hr), {}});
}

// report_end and request_next call this with reader_mutex_ held, so events_mutex_ comes second and
// nothing under it may ask for the reader's lock.
void ReaderCallback::send(CaptureEvent event) {
  std::lock_guard lock(events_mutex_);
  events_.send(std::move(event));
}

// ---------------------------------------------------------------------------
// Opening

MediaSourceResult create_device_source(const CaptureDevice& device) {
  ComPtr<IMFAttributes> attributes;
  HRESULT hr = MFCreateAttributes(&attributes, 2);
  if (FAILED(hr)) return open_error_of(hr);
  if (!attributes) return OpenError{false, "attrs"};
  // The source type and the symbolic link together name the device. The device's link must
  // therefore be the one the system gave it.
  hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE,
                           MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
  if (SUCCEEDED(hr)) {
    hr = attributes->SetString(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK,
                               to_utf16(device.link).c_str());
  }
  ComPtr<IMFMediaSource> source;
  if (SUCCEEDED(hr)) hr = MFCreateDeviceSource(attributes.Get(), &source);
  if (FAILED(hr)) return open_error_of(hr);
  // A success without an object is turned into an error, so a returned source is not null.
  if (!source) return open_error_of(E_POINTER);
  return source;
}

namespace {

// One opening, step by step. Each step gives an error or lets the next one
// run; whatever was made so far is released when the opening fails.
class Opening {
 public:
  // Keeps references to the arguments and no copies, so an Opening must not outlive the call that
  // made it.
  Opening(const std::shared_ptr<CaptureShared>& shared, const CaptureDevice& device,
          const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal,
          double refresh_hz, const Sender<CaptureEvent>& events)
      : shared_(shared), device_(device), mode_(mode), signal_(signal), refresh_hz_(refresh_hz),
        events_(events) {}

  std::variant<WindowsCapture, OpenError> run(ComPtr<IMFMediaSource> source) {
    source_ = std::move(source);
    std::optional<OpenError> error = steps();
    // At this point the first read is already under way, so samples may arrive before the caller
    // has the result.
    if (!error) return WindowsCapture{reader_, callback_, source_};
    abandon();
    return *std::move(error);
  }

 private:
  // The order matters: the list of formats needs the reader, the conversion needs the native type
  // in place, and the stream format can be read once both are settled.
  std::optional<OpenError> steps() {
    if (auto e = create_reader()) return e;
    if (auto e = choose()) return e;
    if (auto e = set_native_type()) return e;
    if (auto e = convert_if_needed()) return e;
    // All streams are switched off first, so that a device with further streams, such as sound,
    // delivers video alone.
    reader_->SetStreamSelection(kAllStreams, FALSE);
    reader_->SetStreamSelection(kVideoStream, TRUE);
    if (auto e = read_stream_format()) return e;
    // Format, reader and status must be in place before the first read, because its sample may
    // arrive on another thread at once. With an empty reader slot the callback would not ask for a
    // second sample.
    callback_->set_stream_format(format_);
    callback_->set_reader(reader_);
    publish_status();
    const HRESULT hr = reader_->ReadSample(kVideoStream, 0, nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) return open_error_of(hr);
    return std::nullopt;
  }

  // The reader, in asynchronous mode with our callback, low latency and the
  // system's video processing for formats the program does not read.
  std::optional<OpenError> create_reader() {
    // The callback has to exist before the reader, which becomes asynchronous through an attribute
    // read when it is made.
    callback_ = ReaderCallback::create(shared_, events_);
    if (!callback_) return open_error_of(E_OUTOFMEMORY);
    ComPtr<IMFAttributes> attributes;
    const HRESULT created = MFCreateAttributes(&attributes, 4);
    if (FAILED(created)) return open_error_of(created);
    if (attributes) {
      attributes->SetUINT32(MF_LOW_LATENCY, TRUE);
      attributes->SetUnknown(MF_SOURCE_READER_ASYNC_CALLBACK,
                             static_cast<IMFSourceReaderCallback*>(callback_.Get()));
      // Lets the reader insert the video processing that try_output depends on.
      attributes->SetUINT32(MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING, TRUE);
    }
    const HRESULT hr =
        MFCreateSourceReaderFromMediaSource(source_.Get(), attributes.Get(), &reader_);
    if (FAILED(hr)) return open_error_of(hr);
    if (!reader_) return open_error_of(E_POINTER);
    return std::nullopt;
  }

  std::optional<OpenError> choose() {
    formats_ = list_native_formats(reader_.Get());
    std::optional<FormatEntry> chosen;
    // A mode the user fixed comes first; when the device does not offer it, the choice is made as
    // if none had been given.
    if (mode_) chosen = find_fixed_format(formats_, *mode_);
    if (!chosen) chosen = choose_format(formats_, signal_, refresh_hz_);
    if (!chosen) return OpenError{false, "kein Format"};
    // chosen_ stays the entry as the device listed it, while requested_ may take on the signal's
    // size and rate later.
    chosen_ = *chosen;
    requested_ = *chosen;
    return std::nullopt;
  }

  // The chosen native type, adjusted to the signal when the card's own choice
  // was made for it; without the adjustment when the reader refuses it.
  std::optional<OpenError> set_native_type() {
    ComPtr<IMFMediaType> type;
    HRESULT hr = reader_->GetNativeMediaType(kVideoStream, chosen_.index, &type);
    if (FAILED(hr)) return open_error_of(hr);
    if (!type) return open_error_of(E_POINTER);
    // With a fixed mode the type is left as listed, even when choose had to fall back to another
    // entry.
    if (!mode_ && signal_) adjust_to_signal(type.Get(), *signal_);
    if (SUCCEEDED(reader_->SetCurrentMediaType(kVideoStream, nullptr, type.Get()))) {
      return std::nullopt;
    }
    // The refused type has been altered, and requested_ with it, so both go back to the listed
    // entry and a fresh copy of the type is fetched. A second refusal is an error.
    requested_ = chosen_;
    type.Reset();
    hr = reader_->GetNativeMediaType(kVideoStream, chosen_.index, &type);
    if (SUCCEEDED(hr) && !type) hr = E_POINTER;
    if (SUCCEEDED(hr)) hr = reader_->SetCurrentMediaType(kVideoStream, nullptr, type.Get());
    if (FAILED(hr)) return open_error_of(hr);
    return std::nullopt;
  }

  void adjust_to_signal(IMFMediaType* type, const Signal& signal) {
    UINT64 size = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_SIZE, &size))) size = 0;
    UINT64 rate = 0;
    if (FAILED(type->GetUINT64(MF_MT_FRAME_RATE, &rate))) rate = 0;
    // Packed like the size, numerator above denominator: 60000 and 1001 stand for 59.94 frames a
    // second.
    const auto num = static_cast<uint32_t>(rate >> 32), den = static_cast<uint32_t>(rate);
    // A missing or unusable rate counts as 0, which makes the type differ from a running signal
    // and so leads to the adjustment.
    const double type_rate = den == 0 ? 0.0 : static_cast<double>(num) / static_cast<double>(den);
    const bool same_size = static_cast<uint32_t>(size >> 32) == signal.width &&
                           static_cast<uint32_t>(size) == signal.height;
    // A type of 59.94 Hz stays for a 60 Hz signal, as the difference is 0.06; a 50 Hz type is
    // changed.
    if (same_size && std::fabs(type_rate - signal.fps) <= kRateTolerance) return;
    const RateFraction wanted = rate_fraction(signal.fps);
    const UINT64 size_wanted = (UINT64{signal.width} << 32) | signal.height;
    // requested_ follows just those values that the type has taken, as it is what the status will
    // show.
    if (SUCCEEDED(type->SetUINT64(MF_MT_FRAME_SIZE, size_wanted))) {
      requested_.width = signal.width;
      requested_.height = signal.height;
    }
    if (SUCCEEDED(type->SetUINT64(MF_MT_FRAME_RATE, (UINT64{wanted.num} << 32) | wanted.den))) {
      requested_.rate_num = wanted.num;
      requested_.rate_den = wanted.den;
    }
  }

  // A format the program cannot read is converted by the reader into the
  // first output it accepts.
  std::optional<OpenError> convert_if_needed() {
    // A subtype the program reads itself is delivered as it is, without a conversion.
    if (source_format_of(chosen_.subtype)) return std::nullopt;
    // Tried in this order. A deep format starts with P010, which keeps its ten bits, and falls
    // back to the eight-bit outputs when that is refused.
    const GUID ten_bit[] = {MFVideoFormat_P010, MFVideoFormat_NV12, MFVideoFormat_YUY2,
                            MFVideoFormat_RGB32};
    const GUID eight_bit[] = {MFVideoFormat_NV12, MFVideoFormat_YUY2, MFVideoFormat_RGB32};
    const bool deep = wants_10bit_output(chosen_);
    const GUID* first = deep ? std::begin(ten_bit) : std::begin(eight_bit);
    const GUID* last = deep ? std::end(ten_bit) : std::end(eight_bit);
    for (const GUID* subtype = first; subtype != last; ++subtype) {
      if (try_output(*subtype)) {
        converted_ = true;
        return std::nullopt;
      }
    }
    return OpenError{false, subtype_name(chosen_.subtype)};
  }

  bool try_output(const GUID& subtype) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(&type)) || !type) return false;
    // The output gets the size asked of the device, so the conversion is not asked to scale.
    const UINT64 size = (UINT64{requested_.width} << 32) | requested_.height;
    return SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) &&
           SUCCEEDED(type->SetUINT64(MF_MT_FRAME_SIZE, size)) &&
           SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, subtype)) &&
           SUCCEEDED(reader_->SetCurrentMediaType(kVideoStream, nullptr, type.Get()));
  }

  std::optional<OpenError> read_stream_format() {
    ComPtr<IMFMediaType> type;
    // Asks what the reader will really deliver, which after a conversion is not the chosen native
    // type. Copying the samples relies on this format and not on requested_.
    if (FAILED(reader_->GetCurrentMediaType(kVideoStream, &type))) {
      return OpenError{false, "Format"};
    }
    const std::optional<StreamFormat> format = stream_format_of(type.Get());
    if (!format) return OpenError{false, "Format"};
    format_ = *format;
    return std::nullopt;
  }

  void publish_status() {
    std::lock_guard lock(shared_->status_mutex);
    CaptureStatus& s = shared_->status;
    s.device = DeviceRef{device_.name, device_.link};
    s.format = requested_;
    // Without a signal the one already in the status stays.
    if (signal_) s.signal = signal_;
    s.converted = converted_;
    s.measured_rate = 0.0;
    s.color = format_.color;
    s.formats = formats_;
  }

  // Breaks the reader ↔ callback cycle and lets the card go at once.
  void abandon() {
    // The callback may exist before the reader was put into it; taking from an empty slot does
    // nothing. Clearing the slot before the shutdown keeps the errors it causes from being
    // reported as events.
    if (callback_) callback_->take_reader();
    if (source_) source_->Shutdown();
  }

  const std::shared_ptr<CaptureShared>& shared_;
  const CaptureDevice& device_;
  const std::optional<ModeChoice>& mode_;
  const std::optional<Signal>& signal_;
  const double refresh_hz_;
  const Sender<CaptureEvent>& events_;

  ComPtr<IMFMediaSource> source_;
  ComPtr<ReaderCallback> callback_;
  ComPtr<IMFSourceReader> reader_;
  std::vector<FormatEntry> formats_;
  FormatEntry chosen_;
  FormatEntry requested_;  // the chosen entry with the size and rate asked for
  bool converted_ = false;
  StreamFormat format_;
};

}  // namespace

std::variant<WindowsCapture, OpenError> open_windows_route(
    const std::shared_ptr<CaptureShared>& shared, const CaptureDevice& device,
    const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal, double refresh_hz,
    const Sender<CaptureEvent>& events, const MediaSourceFactory& create_source) {
  MediaSourceResult created = create_source(device);
  if (auto* error = std::get_if<OpenError>(&created)) return *error;
  ComPtr<IMFMediaSource> source = std::get<ComPtr<IMFMediaSource>>(std::move(created));
  // A factory may report success and still give no source, so this is checked before the opening
  // relies on it.
  if (!source) return open_error_of(E_POINTER);
  return Opening(shared, device, mode, signal, refresh_hz, events).run(std::move(source));
}

void close_windows_route(WindowsCapture& capture) {
  // The reader is taken out first, so that the callback neither asks for more samples nor reports
  // the end that the next two calls may bring about. The flush drops the pending read, and the
  // shutdown frees the device even if something else still holds the source.
  if (capture.callback) capture.callback->take_reader();
  if (capture.reader) capture.reader->Flush(kVideoStream);
  if (capture.source) capture.source->Shutdown();
  // With the members emptied, closing the same capture again does nothing.
  capture.reader.Reset();
  capture.callback.Reset();
  capture.source.Reset();
}

}  // namespace gh
