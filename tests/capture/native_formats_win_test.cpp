#include "support/fake_source_reader_win.h"
#include "support/media_foundation_win.h"
#include "capture/native_formats_win.h"

#include <windows.h>
// windows.h first
#include <mfapi.h>
#include <mferror.h>
#include <mfobjects.h>
#include <objbase.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "capture/format_choice.h"
#include "capture/guid_win.h"

namespace gh {

// Readable failure messages (found by argument-dependent lookup, so in gh).
static void PrintTo(const FormatEntry& e, std::ostream* os) {
  *os << "{" << std::hex << e.subtype.data1 << std::dec << " " << e.width << "x" << e.height << " "
      << e.rate_num << "/" << e.rate_den << " #" << e.index << (e.hdr ? " hdr" : "") << "}";
}

namespace {

using Microsoft::WRL::ComPtr;

// A source reader that offers a prepared list of native media types and
// nothing else.
class FakeReader final : public test::FakeSourceReader {
 public:
  struct Type {
    ComPtr<IMFMediaType> type;  // null: S_OK with no type
    HRESULT result = S_OK;
  };
  std::vector<Type> types;
  bool endless = false;  // every index has a type
  int calls = 0;
  std::vector<DWORD> streams;

  HRESULT STDMETHODCALLTYPE GetNativeMediaType(DWORD stream, DWORD index,
                                               IMFMediaType** type) override {
    ++calls;
    streams.push_back(stream);
    *type = nullptr;
    if (endless) return make_type(type);
    if (index >= types.size()) return MF_E_NO_MORE_TYPES;
    const Type& t = types[index];
    if (FAILED(t.result)) return t.result;
    if (t.type) t.type.CopyTo(type);
    return t.result;
  }

 private:
  static HRESULT make_type(IMFMediaType** out) {
    ComPtr<IMFMediaType> t;
    HRESULT hr = MFCreateMediaType(&t);
    if (SUCCEEDED(hr)) hr = t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    if (SUCCEEDED(hr)) hr = MFSetAttributeSize(t.Get(), MF_MT_FRAME_SIZE, 640, 480);
    if (SUCCEEDED(hr)) *out = t.Detach();
    return hr;
  }
};

// What a media type carries; a zero field leaves its attribute out.
struct TypeSpec {
  const GUID* subtype = nullptr;
  UINT32 width = 0, height = 0;       // both 0: no frame size
  UINT32 rate_num = 0, rate_den = 0;  // both 0: no frame rate
  UINT32 transfer = 0;                // 0: no transfer function
};

ComPtr<IMFMediaType> make_type(const TypeSpec& s) {
  ComPtr<IMFMediaType> t;
  EXPECT_EQ(MFCreateMediaType(&t), S_OK);
  EXPECT_EQ(t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
  if (s.subtype != nullptr) {
    EXPECT_EQ(t->SetGUID(MF_MT_SUBTYPE, *s.subtype), S_OK);
  }
  if (s.width != 0 || s.height != 0) {
    EXPECT_EQ(MFSetAttributeSize(t.Get(), MF_MT_FRAME_SIZE, s.width, s.height), S_OK);
  }
  if (s.rate_num != 0 || s.rate_den != 0) {
    EXPECT_EQ(MFSetAttributeRatio(t.Get(), MF_MT_FRAME_RATE, s.rate_num, s.rate_den), S_OK);
  }
  if (s.transfer != 0) {
    EXPECT_EQ(t->SetUINT32(MF_MT_TRANSFER_FUNCTION, s.transfer), S_OK);
  }
  return t;
}

FormatEntry expected(const GUID& subtype, uint32_t w, uint32_t h, uint32_t num, uint32_t den,
                     uint32_t index, bool hdr) {
  return FormatEntry{to_guid(subtype), w, h, num, den, index, hdr};
}

class NativeFormatsTest : public test::MediaFoundationTest {
 protected:
  void add(const TypeSpec& s) { reader.types.push_back({make_type(s), S_OK}); }

  FakeReader reader;
};

TEST_F(NativeFormatsTest, ReadsEveryFieldInTheReadersOrder) {
  add({&MFVideoFormat_YUY2, 1920, 1080, 60, 1, 0});
  add({&MFVideoFormat_P010, 3840, 2160, 60000, 1001, MFVideoTransFunc_2084});
  add({&MFVideoFormat_P010, 3840, 2160, 50, 1, MFVideoTransFunc_HLG});
  add({&MFVideoFormat_NV12, 1280, 720, 0, 0, MFVideoTransFunc_709});
  add({&MFVideoFormat_MJPG, 0, 0, 30, 1, 0});  // no frame size: left out
  add({nullptr, 640, 480, 30, 1, 0});          // no subtype: left out
  add({&MFVideoFormat_H264, 4294967295u, 1, 1, 4294967295u, MFVideoTransFunc_sRGB});
  const std::vector<FormatEntry> want = {
      expected(MFVideoFormat_YUY2, 1920, 1080, 60, 1, 0, false),
      expected(MFVideoFormat_P010, 3840, 2160, 60000, 1001, 1, true),
      expected(MFVideoFormat_P010, 3840, 2160, 50, 1, 2, true),
      expected(MFVideoFormat_NV12, 1280, 720, 0, 0, 3, false),
      expected(MFVideoFormat_H264, 4294967295u, 1, 1, 4294967295u, 6, false),
  };
  EXPECT_EQ(list_native_formats(&reader), want);
  EXPECT_EQ(reader.calls, 8);
  for (DWORD s : reader.streams)
    EXPECT_EQ(s, static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM));
}

TEST_F(NativeFormatsTest, StopsAtTheFirstFailure) {
  add({&MFVideoFormat_NV12, 1920, 1080, 60, 1, 0});
  reader.types.push_back({nullptr, E_FAIL});
  add({&MFVideoFormat_NV12, 1280, 720, 60, 1, 0});
  const std::vector<FormatEntry> list = list_native_formats(&reader);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].width, 1920u);
  EXPECT_EQ(reader.calls, 2);
}

TEST_F(NativeFormatsTest, StopsAtAnEmptyResult) {
  add({&MFVideoFormat_NV12, 1920, 1080, 60, 1, 0});
  reader.types.push_back({nullptr, S_OK});
  add({&MFVideoFormat_NV12, 1280, 720, 60, 1, 0});
  EXPECT_EQ(list_native_formats(&reader).size(), 1u);
  EXPECT_EQ(reader.calls, 2);
}

TEST_F(NativeFormatsTest, NoTypesGiveAnEmptyList) {
  EXPECT_TRUE(list_native_formats(&reader).empty());
  EXPECT_EQ(reader.calls, 1);
  EXPECT_TRUE(list_native_formats(nullptr).empty());
}

TEST_F(NativeFormatsTest, AsksForAtMost2000Types) {
  reader.endless = true;
  const std::vector<FormatEntry> list = list_native_formats(&reader);
  EXPECT_EQ(reader.calls, 2000);
  ASSERT_EQ(list.size(), 2000u);
  EXPECT_EQ(list.front().index, 0u);
  EXPECT_EQ(list.back().index, 1999u);
}

// The names come from our own copy of the GUID layout; Media Foundation's
// constants must give the same names and survive the way there and back.
TEST(SubtypeNames, OfMediaFoundationsOwnSubtypes) {
  const struct {
    GUID subtype;
    const char* name;
  } cases[] = {
      {MFVideoFormat_RGB24, "RGB24"}, {MFVideoFormat_ARGB32, "ARGB32"},
      {MFVideoFormat_RGB32, "RGB32"}, {MFVideoFormat_P010, "P010"},
      {MFVideoFormat_I420, "I420"},   {MFVideoFormat_NV12, "NV12"},
      {MFVideoFormat_YV12, "YV12"},   {MFVideoFormat_YUY2, "YUY2"},
      {MFVideoFormat_H264, "H.264"},  {MFVideoFormat_HEVC, "HEVC"},
      {MFVideoFormat_MJPG, "MJPEG"},  {MFVideoFormat_IYUV, "IYUV"},
      {MFVideoFormat_UYVY, "UYVY"},   {MFVideoFormat_v210, "v210"},
      {MFVideoFormat_Y210, "Y210"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(subtype_name(to_guid(c.subtype)), c.name);
    EXPECT_TRUE(IsEqualGUID(to_windows_guid(to_guid(c.subtype)), c.subtype)) << c.name;
  }
}

}  // namespace
}  // namespace gh
