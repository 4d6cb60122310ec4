/*
 * Tests the capture route through the Media Foundation source reader, first in pieces and then as
 * a whole. The WindowsRoute tests hand samples straight to ReaderCallback::OnReadSample, with a
 * fake reader that records the requests coming back; frames then appear in CaptureShared and
 * failures in an event channel. The FileRoute tests open a small AVI file through
 * open_windows_route in place of a card and play it to its end. In both, Media Foundation must be
 * running before a sample, type or reader is created, which the base fixture sees to.
 */
#include "capture/windows_route_win.h"
#include "support/fake_source_reader_win.h"
#include "support/media_foundation_win.h"

#include <windows.h>
// windows.h first
#include <mfapi.h>
#include <mferror.h>
#include <mfobjects.h>
#include <objbase.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <cstring>
#include <ostream>
#include <thread>
#include <variant>
#include <vector>

#include "base/event.h"
#include "capture/capture_shared.h"
#include "capture/guid.h"
#include "capture/sample_copy.h"
#include "support/test_files_win.h"

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;
using Bytes = std::vector<uint8_t>;

// The constant is an enum value, while ReadSample takes and FakeReader records a DWORD.
constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

// A source reader that records what the callback asks of it.
class FakeReader final : public test::FakeSourceReader {
 public:
  int reads = 0;
  std::vector<DWORD> read_streams;
  // What ReadSample answers; a failure here stands for a reader that refuses the next request.
  HRESULT read_result = S_OK;
  int flushes = 0;
  ComPtr<IMFMediaType> current;  // what GetCurrentMediaType gives; null: it fails

  // With a callback installed, a source reader is asked with null output pointers and answers
  // later through OnReadSample. So nothing is written here, and the tests play the answer
  // themselves with deliver.
  HRESULT STDMETHODCALLTYPE ReadSample(DWORD stream, DWORD, DWORD*, DWORD*, LONGLONG*,
                                       IMFSample**) override {
    ++reads;
    read_streams.push_back(stream);
    return read_result;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentMediaType(DWORD, IMFMediaType** type) override {
    *type = nullptr;
    if (!current) return MF_E_INVALIDREQUEST;
    // CopyTo adds a reference for the caller, so current stays usable for further calls.
    current.CopyTo(type);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Flush(DWORD) override {
    ++flushes;
    return S_OK;
  }
};

// A stride of 0 means that the media type names none and the rows follow each other without gaps;
// a negative one means that they are stored bottom-up.
StreamFormat format_of(SourceFormat source, uint32_t width, uint32_t height, int32_t stride = 0) {
  StreamFormat f;
  f.width = width;
  f.height = height;
  f.stride = stride;
  f.source = source;
  return f;
}

ComPtr<IMFSample> sample_with(const ComPtr<IMFMediaBuffer>& buffer) {
  ComPtr<IMFSample> sample;
  EXPECT_HRESULT_SUCCEEDED(MFCreateSample(&sample));
  // A null buffer is allowed and gives a sample without any buffers, which one of the tests needs.
  if (sample && buffer) {
    EXPECT_HRESULT_SUCCEEDED(sample->AddBuffer(buffer.Get()));
  }
  return sample;
}

// A sample with one plain memory buffer holding exactly these bytes.
ComPtr<IMFSample> memory_sample(const Bytes& bytes) {
  ComPtr<IMFMediaBuffer> buffer;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), &buffer));
  if (!buffer) return nullptr;
  BYTE* data = nullptr;
  EXPECT_HRESULT_SUCCEEDED(buffer->Lock(&data, nullptr, nullptr));
  if (data != nullptr) std::memcpy(data, bytes.data(), bytes.size());
  buffer->Unlock();
  // A new memory buffer has a current length of 0 whatever its capacity. Without this call the
  // sample would count as empty, and the tests of exact and short lengths would mean nothing.
  EXPECT_HRESULT_SUCCEEDED(buffer->SetCurrentLength(static_cast<DWORD>(bytes.size())));
  return sample_with(buffer);
}

// Only the major type, the subtype and the size are set. Tests add stride, matrix or interlacing
// themselves, so what they leave out shows how a missing attribute is treated.
ComPtr<IMFMediaType> video_type(const GUID& subtype, uint32_t width, uint32_t height) {
  ComPtr<IMFMediaType> type;
  EXPECT_HRESULT_SUCCEEDED(MFCreateMediaType(&type));
  if (!type) return type;
  EXPECT_HRESULT_SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video));
  EXPECT_HRESULT_SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, subtype));
  EXPECT_HRESULT_SUCCEEDED(MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height));
  return type;
}

// Joins a real ReaderCallback to a fake reader, a CaptureShared and an event channel. Everything
// runs on the test's own thread, so the results of a delivery can be checked as soon as it
// returns.
class WindowsRoute : public test::MediaFoundationTest {
 protected:
  void SetUp() override {
    test::MediaFoundationTest::SetUp();
    // A fatal failure in the base class only leaves the base's SetUp, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    callback = ReaderCallback::create(shared, events_tx);
    ASSERT_TRUE(callback);
    callback->set_reader(&reader);
  }
  void TearDown() override {
    // The callback is released while Media Foundation is still running, and before the reader it
    // refers to is destroyed.
    callback.Reset();
    test::MediaFoundationTest::TearDown();
  }

  void deliver(IMFSample* sample, DWORD flags = 0, HRESULT status = S_OK) {
    // Plays the part of the source reader. The callback must return S_OK even when it is handed a
    // failed status; it reports failures through the channel.
    EXPECT_EQ(callback->OnReadSample(status, 0, flags, 0, sample), S_OK);
  }
  std::optional<CaptureEvent> event() {
    // Does not wait: an empty channel gives nullopt, which is how tests show that no event was
    // sent.
    auto got = events_rx.try_recv();
    if (auto* e = std::get_if<CaptureEvent>(&got)) return *e;
    return std::nullopt;
  }

  FakeReader reader;  // outlives the callback, which holds a reference
  std::shared_ptr<CaptureShared> shared =
      std::make_shared<CaptureShared>(AutoResetEvent::create());
  // Must be declared before the two references below, which are bound to its halves in the order
  // of declaration.
  std::pair<Sender<CaptureEvent>, Receiver<CaptureEvent>> channel = make_channel<CaptureEvent>();
  Sender<CaptureEvent>& events_tx = channel.first;
  Receiver<CaptureEvent>& events_rx = channel.second;
  ComPtr<ReaderCallback> callback;
};

TEST_F(WindowsRoute, MemoryBufferArrivesInTheSlotAndTheNextSampleIsAsked) {
  StreamFormat f = format_of(SourceFormat::Nv12, 4, 2);
  f.color.matrix = Matrix::Bt601;
  f.color.full_range = true;
  callback->set_stream_format(f);
  // NV12 of 4 x 2: eight luma bytes, then one chroma row of two Cb/Cr pairs, 12 bytes in all.
  const Bytes nv12{1, 2, 3, 4, 5, 6, 7, 8, 100, 101, 102, 103};
  deliver(memory_sample(nv12).Get());
  const std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->data, nv12);
  EXPECT_EQ(frame->width, 4u);
  EXPECT_EQ(frame->height, 2u);
  EXPECT_EQ(frame->format, PixelFormat::Nv12);
  EXPECT_EQ(frame->color, f.color);
  EXPECT_NE(frame->captured_at, 0);
  // A wait of 0 only asks whether the event is set. Taking the frame does not reset it, so the
  // signal is still there.
  EXPECT_EQ(shared->frame_ready->wait(0), WaitResult::Signalled);
  EXPECT_EQ(reader.reads, 1);
  EXPECT_EQ(reader.read_streams, std::vector<DWORD>{kVideoStream});
  EXPECT_FALSE(event());
}

// The bytes of source as a card would deliver them, and the same picture as it must arrive: top
// row first, without gaps, in the given layout.
struct PlainCase {
  const char* name;
  StreamFormat format;
  Bytes source;
  Bytes expected;
  PixelFormat layout;
};

// Without this, gtest would print the raw bytes of the struct in the name of a failing case.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainBuffers : public WindowsRoute, public testing::WithParamInterface<PlainCase> {};

TEST_P(PlainBuffers, CopiesWithTheTypesStride) {
  // In the I420 case the two chroma planes of 2 x 2 are woven into pairs: 100 from the first and
  // 200 from the second become 100, 200. In the YUY2 case the rows lie 6 bytes apart but hold 4,
  // and the last one has no padding, so 6 + 4 = 10 bytes are enough.
  const PlainCase& c = GetParam();
  callback->set_stream_format(c.format);
  deliver(memory_sample(c.source).Get());
  const std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->data, c.expected);
  EXPECT_EQ(frame->format, c.layout);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PlainBuffers,
    testing::Values(
        // 3 × 3 I420: 9 + 2·4 = 17 bytes of NV12.
        PlainCase{"I420OddSize",
                  format_of(SourceFormat::I420, 3, 3),
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 101, 102, 103, 200, 201, 202, 203},
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 200, 101, 201, 102, 202, 103, 203},
                  PixelFormat::Nv12},
        // A negative default stride: the rows are stored bottom-up.
        PlainCase{"Rgb32BottomUp",
                  format_of(SourceFormat::Rgb32, 1, 2, -4),
                  {21, 22, 23, 24, 11, 12, 13, 14},
                  {11, 12, 13, 14, 21, 22, 23, 24},
                  PixelFormat::Bgra},
        PlainCase{"Yuy2StrideWithGap",
                  format_of(SourceFormat::Yuy2, 2, 2, 6),
                  {1, 2, 3, 4, 0, 0, 5, 6, 7, 8},
                  {1, 2, 3, 4, 5, 6, 7, 8},
                  PixelFormat::Yuy2},
        PlainCase{"UyvyWithoutStride",
                  format_of(SourceFormat::Uyvy, 2, 1),
                  {1, 2, 3, 4},
                  {1, 2, 3, 4},
                  PixelFormat::Uyvy}),
    [](const testing::TestParamInfo<PlainCase>& i) { return std::string(i.param.name); });

// A 2-D buffer as a driver fills it, in the pitch the buffer itself chose.
struct TwoDCase {
  const char* name;
  // What MFCreate2DMediaBuffer is given. It is a FOURCC for the YUV layouts and a D3DFORMAT number
  // for RGB, while source below is what the callback is told.
  DWORD fourcc;
  SourceFormat source;
  PixelFormat layout;
  uint32_t width, height;
  bool bottom_up;
};

void PrintTo(const TwoDCase& c, std::ostream* os) { *os << c.name; }

class TwoDBuffers : public WindowsRoute, public testing::WithParamInterface<TwoDCase> {};

TEST_P(TwoDBuffers, CopiesTheRowsInTheLockedPitch) {
  const TwoDCase& c = GetParam();
  ComPtr<IMFMediaBuffer> buffer;
  ASSERT_HRESULT_SUCCEEDED(
      MFCreate2DMediaBuffer(c.width, c.height, c.fourcc, c.bottom_up ? TRUE : FALSE, &buffer));
  ComPtr<IMF2DBuffer2> buffer_2d;
  ASSERT_HRESULT_SUCCEEDED(buffer.As(&buffer_2d));
  BYTE* scanline0 = nullptr;
  LONG pitch = 0;
  BYTE* start = nullptr;
  DWORD length = 0;
  // scanline0 is the top row of the picture and start the lowest address of the memory. They
  // differ for a bottom-up buffer, where the pitch is negative and the top row lies last.
  ASSERT_HRESULT_SUCCEEDED(
      buffer_2d->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &length));
  if (c.bottom_up) {
    EXPECT_LT(pitch, 0);
  }
  // Rows of the picture (luma rows, then for NV12 the chroma rows below
  // them), each filled with a value of its own; the padding stays 0xEE.
  const size_t row = source_row_bytes(c.source, c.width);
  // The chroma rows of NV12 are half the height, rounded up: a height of 4 gives 4 + 2 = 6 rows.
  const uint32_t rows = c.source == SourceFormat::Nv12 ? c.height + (c.height + 1) / 2 : c.height;
  std::memset(start, 0xEE, length);
  Bytes expected;
  for (uint32_t r = 0; r < rows; ++r) {
    for (size_t b = 0; b < row; ++b) {
      // No row is longer than 12 bytes, so r * 16 + b gives each byte a value of its own. The
      // highest is 5 * 16 + 5 = 85 for NV12, well below the 0xEE of the padding, so a copy made
      // with the wrong pitch cannot pass.
      const auto v = static_cast<uint8_t>(r * 16 + b);
      // r is made signed before it is multiplied; as an unsigned number it would turn a negative
      // pitch into a huge offset.
      scanline0[static_cast<ptrdiff_t>(r) * pitch + static_cast<ptrdiff_t>(b)] = v;
      expected.push_back(v);
    }
  }
  // The writing has to be finished before the delivery, because the callback locks the same buffer
  // to read it.
  ASSERT_HRESULT_SUCCEEDED(buffer_2d->Unlock2D());
  // The type's stride must not matter: the lock reports the real pitch.
  callback->set_stream_format(format_of(c.source, c.width, c.height, 12345));
  deliver(sample_with(buffer).Get());
  const std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame) << "pitch " << pitch << " length " << length;
  EXPECT_EQ(frame->format, c.layout);
  EXPECT_EQ(frame->data, expected) << "pitch " << pitch << " length " << length;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TwoDBuffers,
    testing::Values(TwoDCase{"Nv12", fourcc('N', 'V', '1', '2'), SourceFormat::Nv12,
                             PixelFormat::Nv12, 6, 4, false},
                    TwoDCase{"Yuy2", fourcc('Y', 'U', 'Y', '2'), SourceFormat::Yuy2,
                             PixelFormat::Yuy2, 6, 3, false},
                    TwoDCase{"Rgb32", 22 /* D3DFMT_X8R8G8B8 */, SourceFormat::Rgb32,
                             PixelFormat::Bgra, 3, 3, false},
                    TwoDCase{"Rgb32BottomUp", 22, SourceFormat::Rgb32, PixelFormat::Bgra, 3, 3,
                             true}),
    [](const testing::TestParamInfo<TwoDCase>& i) { return std::string(i.param.name); });

TEST_F(WindowsRoute, ShortSampleIsDroppedAndTheNextOneUsed) {
  callback->set_stream_format(format_of(SourceFormat::Nv12, 4, 2));
  // One byte short of the 12 that NV12 of 4 x 2 needs. Such a sample costs one frame and no more:
  // no event is sent, and the next sample is still requested.
  deliver(memory_sample(Bytes(11, 7)).Get());
  EXPECT_FALSE(take_frame(*shared));
  EXPECT_EQ(reader.reads, 1);
  EXPECT_FALSE(event());
  deliver(memory_sample(Bytes(12, 7)).Get());
  const std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->data, Bytes(12, 7));
  EXPECT_EQ(reader.reads, 2);
}

TEST_F(WindowsRoute, SampleWithoutBuffersIsDropped) {
  callback->set_stream_format(format_of(SourceFormat::Nv12, 4, 2));
  deliver(sample_with(nullptr).Get());
  EXPECT_FALSE(take_frame(*shared));
  EXPECT_EQ(reader.reads, 1);
}

TEST_F(WindowsRoute, NoSampleStillAsksForTheNext) {
  // A tick reports a gap in the stream and brings no sample. Each request yields one callback, so
  // if this one asked for nothing, capture would stand still.
  deliver(nullptr, MF_SOURCE_READERF_STREAMTICK);
  EXPECT_FALSE(take_frame(*shared));
  EXPECT_EQ(reader.reads, 1);
}

TEST_F(WindowsRoute, ErrorStatusSendsErrorAndStopsReading) {
  callback->set_stream_format(format_of(SourceFormat::Nv12, 4, 2));
  // The sample is a good one, yet the failed status outranks it: the frame is not published, and
  // the event carries the status code, not merely the end that the flag would report.
  deliver(memory_sample(Bytes(12, 7)).Get(), MF_SOURCE_READERF_ERROR,
          MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED);
  const std::optional<CaptureEvent> e = event();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, CaptureEvent::Kind::Error);
  EXPECT_EQ(static_cast<uint32_t>(e->hresult),
            static_cast<uint32_t>(MF_E_VIDEO_RECORDING_DEVICE_INVALIDATED));
  EXPECT_EQ(reader.reads, 0);
  EXPECT_FALSE(take_frame(*shared));
}

TEST_F(WindowsRoute, EndOfStreamOrErrorFlagSendsEndedAndStopsReading) {
  for (DWORD flag : {static_cast<DWORD>(MF_SOURCE_READERF_ENDOFSTREAM),
                     static_cast<DWORD>(MF_SOURCE_READERF_ERROR)}) {
    // The status is S_OK in both rounds, so there is no error code to pass on, and the error flag
    // is reported as an end just like the real end of the stream.
    deliver(nullptr, flag);
    const std::optional<CaptureEvent> e = event();
    ASSERT_TRUE(e) << flag;
    EXPECT_EQ(e->kind, CaptureEvent::Kind::Ended);
  }
  EXPECT_EQ(reader.reads, 0);
}

TEST_F(WindowsRoute, FailedReadRequestSendsError) {
  // If the request itself fails, no further callback will come. The event is then the one sign
  // that capture has stopped.
  reader.read_result = MF_E_SHUTDOWN;
  deliver(nullptr);
  const std::optional<CaptureEvent> e = event();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, CaptureEvent::Kind::Error);
  EXPECT_EQ(static_cast<uint32_t>(e->hresult), static_cast<uint32_t>(MF_E_SHUTDOWN));
}

TEST_F(WindowsRoute, MediaTypeChangeReplacesTheStreamFormat) {
  callback->set_stream_format(format_of(SourceFormat::Nv12, 4, 2));
  reader.current = video_type(MFVideoFormat_YUY2, 2, 1);
  ASSERT_HRESULT_SUCCEEDED(
      reader.current->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709));
  // The new type must be in force before the sample that comes with it is copied. Four bytes make
  // a full YUY2 frame of 2 x 1, but would be dropped as too short for the NV12 of 4 x 2 set
  // before.
  deliver(memory_sample({1, 2, 3, 4}).Get(), MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED);
  const StreamFormat now = callback->stream_format();
  EXPECT_EQ(now.source, SourceFormat::Yuy2);
  EXPECT_EQ(now.width, 2u);
  EXPECT_EQ(now.height, 1u);
  const std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->format, PixelFormat::Yuy2);
  EXPECT_EQ(frame->data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(frame->color.matrix, Matrix::Bt709);
  EXPECT_EQ(reader.reads, 1);
}

TEST_F(WindowsRoute, MediaTypeChangeToAnUnreadableTypeKeepsTheFormat) {
  const StreamFormat before = format_of(SourceFormat::Nv12, 4, 2);
  callback->set_stream_format(before);
  // Two ways of having no readable type: first a subtype that stream_format_of refuses, then a
  // reader that gives no type at all.
  reader.current = video_type(MFVideoFormat_MJPG, 2, 1);
  deliver(nullptr, MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED);
  EXPECT_EQ(callback->stream_format(), before);
  reader.current.Reset();
  deliver(nullptr, MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED);
  EXPECT_EQ(callback->stream_format(), before);
}

TEST_F(WindowsRoute, PerSampleInterlacingComesFromTheSample) {
  StreamFormat f = format_of(SourceFormat::Yuy2, 2, 1);
  f.per_sample_interlacing = true;
  callback->set_stream_format(f);
  ComPtr<IMFSample> sample = memory_sample({1, 2, 3, 4});
  ASSERT_HRESULT_SUCCEEDED(sample->SetUINT32(MFSampleExtension_Interlaced, 1));
  ASSERT_HRESULT_SUCCEEDED(sample->SetUINT32(MFSampleExtension_BottomFieldFirst, 1));
  deliver(sample.Get());
  std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->color.interlaced, Interlacing::BottomFirst);
  // The second sample carries no interlacing attributes. It must come out progressive and not
  // inherit the field order of the one before.
  deliver(memory_sample({1, 2, 3, 4}).Get());
  frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->color.interlaced, Interlacing::Progressive);
}

TEST_F(WindowsRoute, AfterTheReaderIsTakenNothingIsAskedOrReported) {
  callback->set_stream_format(format_of(SourceFormat::Nv12, 4, 2));
  // Taking the reader is how closing begins. From then on a late sample is still published, but no
  // further one is requested, and an end or a failure is not reported, since both are expected
  // during a close.
  EXPECT_EQ(callback->take_reader().Get(), &reader);
  // A callback already running finishes its frame.
  deliver(memory_sample(Bytes(12, 7)).Get());
  EXPECT_TRUE(take_frame(*shared));
  deliver(nullptr, MF_SOURCE_READERF_ENDOFSTREAM);
  deliver(nullptr, 0, MF_E_SHUTDOWN);
  EXPECT_EQ(reader.reads, 0);
  EXPECT_FALSE(event());
}

TEST_F(WindowsRoute, MeasuredRateAndColourReachTheStatusAfterASecond) {
  StreamFormat f = format_of(SourceFormat::Yuy2, 2, 1);
  f.color.hdr = Transfer::Hlg;
  callback->set_stream_format(f);
  deliver(memory_sample({1, 2, 3, 4}).Get());
  EXPECT_EQ(copy_status(*shared).measured_rate, 0.0);
  EXPECT_FALSE(copy_status(*shared).color);
  // The rate is reported once at least a second has passed since the counting began. Two samples
  // in about 1.05 s give 1.9; counting only the interval between them would give 0.95 and miss the
  // lower bound.
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  deliver(memory_sample({1, 2, 3, 4}).Get());
  const CaptureStatus status = copy_status(*shared);
  EXPECT_GT(status.measured_rate, 1.0);
  EXPECT_LT(status.measured_rate, 2.0);
  ASSERT_TRUE(status.color);
  EXPECT_EQ(status.color->hdr, Transfer::Hlg);
}

TEST_F(WindowsRoute, SteadyCaptureReusesThePooledBuffers) {
  callback->set_stream_format(format_of(SourceFormat::Nv12, 4, 2));
  ComPtr<IMFSample> sample = memory_sample(Bytes(12, 7));
  deliver(sample.Get());
  std::optional<Frame> frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  // Moving a vector keeps its memory, so the same address in the later frame proves that the
  // recycled buffer was filled again and no new one allocated.
  const uint8_t* memory = frame->data.data();
  recycle_buffer(*shared, std::move(frame->data));
  deliver(sample.Get());
  frame = take_frame(*shared);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->data.data(), memory);
}

TEST_F(WindowsRoute, CallbackIsAgileAndFreeThreaded) {
  ComPtr<IAgileObject> agile;
  EXPECT_HRESULT_SUCCEEDED(callback.As(&agile));
  ComPtr<IMarshal> marshal;
  EXPECT_HRESULT_SUCCEEDED(callback.As(&marshal));
  ComPtr<IUnknown> a, b;
  // COM recognises an object by its IUnknown pointer, so both interfaces have to lead to the same
  // one. The way back from IMarshal must likewise end at this callback and not at a separate
  // marshaler object.
  ASSERT_HRESULT_SUCCEEDED(callback.As(&a));
  ASSERT_HRESULT_SUCCEEDED(agile.As(&b));
  EXPECT_EQ(a.Get(), b.Get());
  ComPtr<IMFSourceReaderCallback> back;
  EXPECT_HRESULT_SUCCEEDED(marshal.As(&back));
  EXPECT_EQ(back.Get(), static_cast<IMFSourceReaderCallback*>(callback.Get()));
}

TEST_F(WindowsRoute, CloseTakesTheReaderAndFlushes) {
  // The route gets a reference of its own to the callback. The fixture keeps another, so the
  // callback outlives the close and can still be called below, as a late sample would do.
  WindowsCapture capture{&reader, callback, nullptr};
  close_windows_route(capture);
  EXPECT_EQ(reader.flushes, 1);
  EXPECT_FALSE(capture.reader);
  EXPECT_FALSE(capture.callback);
  deliver(nullptr);
  EXPECT_EQ(reader.reads, 0);
}

TEST_F(WindowsRoute, StreamFormatOfAMediaType) {
  ComPtr<IMFMediaType> type = video_type(MFVideoFormat_RGB32, 640, 480);
  // The attribute is stored unsigned although a stride has a sign: -2560 goes in as 4294964736 and
  // must be read back as negative. It is 640 pixels of 4 bytes, stored bottom-up.
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(-2560)));
  std::optional<StreamFormat> f = stream_format_of(type.Get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->source, SourceFormat::Rgb32);
  EXPECT_EQ(f->width, 640u);
  EXPECT_EQ(f->height, 480u);
  EXPECT_EQ(f->stride, -2560);
  EXPECT_TRUE(f->color.full_range);
  type = video_type(MFVideoFormat_NV12, 1920, 1080);
  ASSERT_HRESULT_SUCCEEDED(
      type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_MixedInterlaceOrProgressive));
  f = stream_format_of(type.Get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stride, 0);
  // The type names neither a stride nor a matrix, so the stride becomes 0 and the matrix is chosen
  // for it, BT.709 at this size.
  EXPECT_EQ(f->color.matrix, Matrix::Bt709);
  EXPECT_TRUE(f->per_sample_interlacing);
  EXPECT_FALSE(stream_format_of(video_type(MFVideoFormat_MJPG, 1920, 1080).Get()));
  // A type without a frame size is refused, as are a compressed one and a null pointer; each gives
  // nullopt and no half-filled format.
  ComPtr<IMFMediaType> no_size;
  ASSERT_HRESULT_SUCCEEDED(MFCreateMediaType(&no_size));
  ASSERT_HRESULT_SUCCEEDED(no_size->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12));
  EXPECT_FALSE(stream_format_of(no_size.Get()));
  EXPECT_FALSE(stream_format_of(nullptr));
}

TEST(WindowsRouteErrors, BusyCodesAndHexadecimalTexts) {
  // These four codes mean that the device is in use and come without a text. Any other code tried
  // here is not busy and is spelled out as eight lower-case hexadecimal digits.
  for (uint32_t code : {0x80070005u, 0x80070020u, 0xC00D3704u, 0xC00D3EA3u}) {
    EXPECT_EQ(open_error_of(static_cast<HRESULT>(code)), (OpenError{true, {}})) << code;
  }
  EXPECT_EQ(open_error_of(static_cast<HRESULT>(0xC00D36B4u)), (OpenError{false, "0xc00d36b4"}));
  EXPECT_EQ(open_error_of(E_FAIL), (OpenError{false, "0x80004005"}));
}

TEST(WindowsRouteOpen, SourceFailuresAreMapped) {
  auto shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
  auto [tx, rx] = make_channel<CaptureEvent>();
  const CaptureDevice device{"Karte", "\\\\?\\usb#vid_1234"};
  // The factory stands in for opening the device. It fails before a reader would be created, so
  // this test gets by without the Media Foundation fixture.
  const auto busy = open_windows_route(shared, device, std::nullopt, std::nullopt, 60.0, tx,
                                       [](const CaptureDevice&) -> MediaSourceResult {
                                         return open_error_of(E_ACCESSDENIED);
                                       });
  ASSERT_TRUE(std::holds_alternative<OpenError>(busy));
  EXPECT_TRUE(std::get<OpenError>(busy).busy);
  const auto empty = open_windows_route(shared, device, std::nullopt, std::nullopt, 60.0, tx,
                                        [](const CaptureDevice&) -> MediaSourceResult {
                                          // A factory can succeed and still hand over a null
                                          // pointer. That has to end as an error with the code of
                                          // E_POINTER and must not be used as a source.
                                          return ComPtr<IMFMediaSource>();
                                        });
  ASSERT_TRUE(std::holds_alternative<OpenError>(empty));
  EXPECT_EQ(std::get<OpenError>(empty).text, "0x80004003");
}

// A small uncompressed AVI file: frames of YUY2, each a single grey value
// of its own. The system's file source plays it where no card is available.
class AviWriter {
 public:
  // Writes the whole file front to back. Where a size is not known yet, size_slot leaves a gap and
  // close fills it in later, inner lists before the ones around them. Frames hold an even number
  // of bytes, so the chunks need no padding.
  static std::string yuy2(uint32_t width, uint32_t height, uint32_t frames, uint32_t rate_hz) {
    const uint32_t frame_bytes = width * height * 2;
    AviWriter w;
    w.tag("RIFF");
    const size_t riff = w.size_slot();
    w.tag("AVI ");
    w.tag("LIST");
    const size_t hdrl = w.size_slot();
    w.tag("hdrl");
    w.tag("avih");
    w.u32(56);
    // Fourteen values of 4 bytes make up the 56 announced. The first is the duration of a frame in
    // microseconds, 33333 at 30 Hz, so rate_hz must not be 0.
    for (uint32_t v : {1000000 / rate_hz, frame_bytes * rate_hz, 0u, 0x10u, frames, 0u, 1u,
                       frame_bytes, width, height, 0u, 0u, 0u, 0u}) {
      w.u32(v);
    }
    w.tag("LIST");
    const size_t strl = w.size_slot();
    w.tag("strl");
    w.tag("strh");
    w.u32(56);
    w.tag("vids");
    w.tag("YUY2");
    // The frame rate is kept as a fraction, rate_hz over the 1 before it. These ten values, the
    // two tags and the two words that follow add up to 56 bytes.
    for (uint32_t v : {0u, 0u, 0u, 1u, rate_hz, 0u, frames, frame_bytes, 0xFFFFFFFFu, 0u}) w.u32(v);
    w.u32(0);
    // Two 16-bit coordinates in one word, width in the lower half, so both sides must stay below
    // 65536.
    w.u32((height << 16) | width);
    w.tag("strf");
    w.u32(40);
    for (uint32_t v : {40u, width, height}) w.u32(v);
    w.u32(1 | (16 << 16));  // planes, bits per pixel
    w.tag("YUY2");
    for (uint32_t v : {frame_bytes, 0u, 0u, 0u, 0u}) w.u32(v);
    w.close(strl);
    w.close(hdrl);
    w.tag("LIST");
    const size_t movi = w.size_slot();
    // The index counts its offsets from the "movi" tag, not from the start of the file. For 64 x
    // 36 the first frame is at 4 and the second at 4 + 8 + 4608 = 4620.
    const size_t movi_start = w.bytes_.size();
    w.tag("movi");
    std::vector<uint32_t> offsets;
    for (uint32_t f = 0; f < frames; ++f) {
      offsets.push_back(static_cast<uint32_t>(w.bytes_.size() - movi_start));
      w.tag("00dc");
      w.u32(frame_bytes);
      for (uint32_t i = 0; i < width * height; ++i) {
        // Frame 0 is 40, frame 1 is 60 and so on. The value fits in a byte for up to 11 frames,
        // the last being 240.
        w.bytes_.push_back(static_cast<char>(40 + 20 * f));  // Y
        w.bytes_.push_back(static_cast<char>(128));          // Cb or Cr
      }
    }
    w.close(movi);
    w.tag("idx1");
    w.u32(16 * frames);
    for (uint32_t f = 0; f < frames; ++f) {
      w.tag("00dc");
      w.u32(0x10);
      w.u32(offsets[f]);
      w.u32(frame_bytes);
    }
    w.close(riff);
    return w.bytes_;
  }

 private:
  // Copies exactly four bytes, so the text must be at least that long; "AVI " needs its space.
  void tag(const char* t) { bytes_.append(t, 4); }
  void u32(uint32_t v) {
    // RIFF stores its numbers low byte first, whatever the machine.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  size_t size_slot() {
    u32(0);
    // The position just behind the gap. The length is counted from here, and close writes it into
    // the four bytes before: for RIFF the slot is 8, and bytes 4 to 7 are filled in.
    return bytes_.size();
  }
  void close(size_t slot) {
    const auto v = static_cast<uint32_t>(bytes_.size() - slot);
    for (int i = 0; i < 4; ++i) bytes_[slot - 4 + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::string bytes_;
};

std::wstring temp_file(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW returns the folder with a backslash at its end, so the name can follow directly.
  return std::wstring(folder) + name;
}

// The media source of a file, through the system's source resolver.
MediaSourceResult file_source(const std::wstring& path) {
  ComPtr<IMFSourceResolver> resolver;
  HRESULT hr = MFCreateSourceResolver(&resolver);
  if (FAILED(hr)) return open_error_of(hr);
  MF_OBJECT_TYPE kind = MF_OBJECT_INVALID;
  ComPtr<IUnknown> object;
  // The resolver picks a handler for the file and returns a plain IUnknown, which is then asked
  // for its media source interface. Each failure on the way becomes an OpenError, as it would for
  // a card.
  hr = resolver->CreateObjectFromURL(path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &kind,
                                     &object);
  if (FAILED(hr)) return open_error_of(hr);
  ComPtr<IMFMediaSource> source;
  hr = object.As(&source);
  if (FAILED(hr)) return open_error_of(hr);
  return source;
}

// Gives each test a file of five frames, 64 x 36 at 30 Hz, and plays it through the complete
// route. The file is deleted before Media Foundation is shut down.
class FileRoute : public test::MediaFoundationTest {
 protected:
  void SetUp() override {
    test::MediaFoundationTest::SetUp();
    if (HasFatalFailure()) return;
    // A name of its own for each test: the file source of the previous test
    // may still hold its file open for a moment after it was shut down.
    static int count = 0;
    // The process id keeps test programs that run at the same time apart, the counter the tests
    // within one of them.
    path = temp_file((L"glasshound-route-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++count) + L".avi").c_str());
    ASSERT_TRUE(test::write_file(path, AviWriter::yuy2(64, 36, 5, 30)));
  }
  void TearDown() override {
    DeleteFileW(path.c_str());
    test::MediaFoundationTest::TearDown();
  }

  struct Run {
    CaptureStatus status;  // right after the opening
    std::vector<Frame> frames;
    std::optional<CaptureEvent> end;
  };

  // Opens the file as a card, takes frames until the stream ends, closes.
  Run play(const std::optional<ModeChoice>& mode, const std::optional<Signal>& signal) {
    Run run;
    auto shared = std::make_shared<CaptureShared>(AutoResetEvent::create());
    auto [tx, rx] = make_channel<CaptureEvent>();
    const std::wstring file = path;
    // The device passed in is ignored, so its name and link can be anything and only have to
    // reappear in the status.
    const MediaSourceFactory from_file = [&file](const CaptureDevice&) {
      return file_source(file);
    };
    auto opened = open_windows_route(shared, CaptureDevice{"Datei", "datei-link"}, mode, signal,
                                     60.0, tx, from_file);
    if (auto* e = std::get_if<OpenError>(&opened)) {
      // The failure is recorded here and an empty Run returned. Its status has no device or
      // format, so a caller that asserts either one stops there.
      ADD_FAILURE() << "busy " << e->busy << " " << e->text;
      return run;
    }
    WindowsCapture capture = std::get<WindowsCapture>(std::move(opened));
    run.status = copy_status(*shared);
    for (int i = 0; i < 250 && !run.end; ++i) {
      // A frame is looked for before the event, so one that is already waiting when the end
      // arrives is still taken. Frames can be missed all the same, and the tests ask only for some
      // of them, not for all five.
      if (shared->frame_ready->wait(20) == WaitResult::Signalled) {
        if (std::optional<Frame> f = take_frame(*shared)) run.frames.push_back(std::move(*f));
      }
      auto got = rx.try_recv();
      if (auto* e = std::get_if<CaptureEvent>(&got)) run.end = *e;
    }
    close_windows_route(capture);
    return run;
  }

  std::wstring path;
};

struct FileCase {
  const char* name;
  std::optional<ModeChoice> mode;
  // Can differ from layout: YV12 and I420 are opened under their own codes, but their frames
  // arrive as NV12.
  uint32_t subtype;  // FOURCC the route opens
  PixelFormat layout;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class FileRoutes : public FileRoute, public testing::WithParamInterface<FileCase> {};

// Every frame of the file is a single grey value (40, 60, 80, ...) with
// neutral chroma; whatever layout the route opens, the frames must say so.
TEST_P(FileRoutes, OpensPublishesFramesAndEndsWithTheStream) {
  const FileCase& c = GetParam();
  const Run run = play(c.mode, std::nullopt);
  ASSERT_TRUE(run.status.device);
  EXPECT_EQ(run.status.device->name, "Datei");
  EXPECT_EQ(run.status.device->link, "datei-link");
  // The file itself holds YUY2 only, yet the cases open NV12, YV12 and I420 as well, so the list
  // has to offer more than one format.
  EXPECT_GE(run.status.formats.size(), 2u);
  ASSERT_TRUE(run.status.format);
  EXPECT_EQ(run.status.format->subtype, fourcc_guid(c.subtype));
  EXPECT_EQ(run.status.format->width, 64u);
  EXPECT_EQ(run.status.format->height, 36u);
  EXPECT_FALSE(run.status.converted);
  EXPECT_EQ(run.status.measured_rate, 0.0);
  ASSERT_TRUE(run.status.color);
  EXPECT_EQ(run.status.color->matrix, Matrix::Bt601);

  ASSERT_FALSE(run.frames.empty());
  int last_grey = 0;
  for (const Frame& f : run.frames) {
    ASSERT_EQ(f.format, c.layout);
    ASSERT_EQ(f.width, 64u);
    ASSERT_EQ(f.height, 36u);
    ASSERT_EQ(f.data.size(), frame_byte_size(f.format, 64, 36));
    const int grey = f.data[0];
    // Strictly brighter than the frame before: none may come twice or out of order, while a
    // skipped one is allowed.
    EXPECT_GT(grey, last_grey);
    last_grey = grey;
    Bytes expected;
    // YUY2 alternates luma and chroma bytes. NV12 has 2304 luma bytes first and is then filled up
    // with 128 to 3456.
    if (c.layout == PixelFormat::Yuy2) {
      for (int i = 0; i < 64 * 36; ++i) {
        expected.insert(expected.end(), {static_cast<uint8_t>(grey), 128});
      }
    } else {
      expected.assign(64 * 36, static_cast<uint8_t>(grey));
      expected.resize(frame_byte_size(f.format, 64, 36), 128);
    }
    EXPECT_EQ(f.data, expected);
  }
  ASSERT_TRUE(run.end);
  EXPECT_EQ(run.end->kind, CaptureEvent::Kind::Ended);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FileRoutes,
    testing::Values(FileCase{"Automatic", std::nullopt, fourcc('N', 'V', '1', '2'),
                             PixelFormat::Nv12},
                    FileCase{"FixedYuy2", ModeChoice{64, 36, 30.0, "YUY2"},
                             fourcc('Y', 'U', 'Y', '2'), PixelFormat::Yuy2},
                    FileCase{"FixedYv12", ModeChoice{64, 36, 30.0, "YV12"},
                             fourcc('Y', 'V', '1', '2'), PixelFormat::Nv12},
                    FileCase{"FixedI420", ModeChoice{64, 36, 30.0, "I420"},
                             fourcc('I', '4', '2', '0'), PixelFormat::Nv12},
                    // Not offered: the automatic choice instead.
                    FileCase{"FixedNotOffered", ModeChoice{1280, 720, 60.0, "NV12"},
                             fourcc('N', 'V', '1', '2'), PixelFormat::Nv12}),
    [](const testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

TEST_F(FileRoute, SignalMatchingTheEntryLeavesTheTypeAlone) {
  // 29.97 is within 0.6 of the entry's 30.
  const Run run = play(std::nullopt, Signal{64, 36, 29.97, false});
  // The status has to keep the file's own 30/1; an adjusted type would show the signal's rate
  // instead.
  ASSERT_TRUE(run.status.format);
  EXPECT_EQ(run.status.format->rate_num, 30u);
  EXPECT_EQ(run.status.format->rate_den, 1u);
  EXPECT_EQ(run.status.signal, (Signal{64, 36, 29.97, false}));
  EXPECT_FALSE(run.frames.empty());
}

TEST_F(FileRoute, FixedFormatIsNotAdjustedToTheSignal) {
  // The signal differs in size and in rate, so an adjustment of either kind would show. A format
  // chosen by the user takes precedence over it.
  const Run run = play(ModeChoice{64, 36, 30.0, "YUY2"}, Signal{32, 18, 59.94, false});
  ASSERT_TRUE(run.status.format);
  EXPECT_EQ(run.status.format->width, 64u);
  EXPECT_EQ(run.status.format->rate_num, 30u);
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(run.frames.front().width, 64u);
}

TEST_F(FileRoute, SignalOfAnotherSizeIsAskedForAndTheStatusSaysWhatWasSet) {
  const Run run = play(std::nullopt, Signal{32, 18, 59.94, false});
  ASSERT_TRUE(run.status.format);
  const FormatEntry& f = *run.status.format;
  // Either the reader took the signal's size and rate, or it refused them and
  // the entry's own were set again.
  const bool adjusted =
      f.width == 32 && f.height == 18 && f.rate_num == 60000 && f.rate_den == 1001;
  const bool reverted = f.width == 64 && f.height == 36 && f.rate_num == 30 && f.rate_den == 1;
  EXPECT_TRUE(adjusted || reverted)
      << f.width << "x" << f.height << " " << f.rate_num << "/" << f.rate_den;
  // Whichever way it went, the frames have to agree with the format in the status, or a reader of
  // the status would expect the wrong size.
  for (const Frame& frame : run.frames) {
    EXPECT_EQ(frame.width, f.width);
    EXPECT_EQ(frame.height, f.height);
  }
}

}  // namespace
}  // namespace gh
