#include "capture/color_media_type_win.h"

#include <gtest/gtest.h>
#include <mfapi.h>
#include <wrl/client.h>

namespace gh {
namespace {

using Microsoft::WRL::ComPtr;

uint64_t pack(uint32_t high, uint32_t low) { return (uint64_t{high} << 32) | low; }

class ColorMediaTypeWin : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE)); }
  static void TearDownTestSuite() {
    if (started_) MFShutdown();
  }
  void SetUp() override { ASSERT_TRUE(started_); }

  // A video type of the given subtype and size, with no colour attributes.
  static ComPtr<IMFMediaType> video_type(const GUID& subtype, uint32_t width, uint32_t height) {
    ComPtr<IMFMediaType> type;
    EXPECT_HRESULT_SUCCEEDED(MFCreateMediaType(&type));
    if (!type) return type;
    EXPECT_HRESULT_SUCCEEDED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video));
    EXPECT_HRESULT_SUCCEEDED(type->SetGUID(MF_MT_SUBTYPE, subtype));
    EXPECT_HRESULT_SUCCEEDED(type->SetUINT64(MF_MT_FRAME_SIZE, pack(width, height)));
    return type;
  }

  static ComPtr<IMFSample> sample() {
    ComPtr<IMFSample> s;
    EXPECT_HRESULT_SUCCEEDED(MFCreateSample(&s));
    return s;
  }

 private:
  static inline bool started_ = false;
};

TEST_F(ColorMediaTypeWin, StandardDefinitionTypeWithoutColourAttributes) {
  auto type = video_type(MFVideoFormat_NV12, 720, 576);
  ASSERT_TRUE(type);
  const MediaTypeColor got = color_from_media_type(type.Get(), SourceFormat::Nv12);
  EXPECT_EQ(got.color.matrix, Matrix::Bt601);
  EXPECT_FALSE(got.color.full_range);
  EXPECT_EQ(got.color.hdr, Transfer::Sdr);
  EXPECT_EQ(got.color.interlaced, Interlacing::Progressive);
  EXPECT_EQ(got.color.pixel_aspect, (PixelAspect{1, 1}));
  EXPECT_FALSE(got.per_sample);
}

TEST_F(ColorMediaTypeWin, PqWithoutMatrixIsBt2020) {
  auto type = video_type(MFVideoFormat_P010, 1920, 1080);
  ASSERT_TRUE(type);
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_2084));
  const MediaTypeColor got = color_from_media_type(type.Get(), SourceFormat::P010);
  EXPECT_EQ(got.color.hdr, Transfer::Pq);
  EXPECT_EQ(got.color.matrix, Matrix::Bt2020);
}

TEST_F(ColorMediaTypeWin, ReadsEveryStatedAttribute) {
  auto type = video_type(MFVideoFormat_YUY2, 720, 480);
  ASSERT_TRUE(type);
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, pack(32, 27)));
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_HLG));
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709));
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_FieldInterleavedUpperFirst));
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_0_255));
  const MediaTypeColor got = color_from_media_type(type.Get(), SourceFormat::Yuy2);
  EXPECT_EQ(got.color.pixel_aspect, (PixelAspect{32, 27}));
  EXPECT_EQ(got.color.hdr, Transfer::Hlg);
  EXPECT_EQ(got.color.matrix, Matrix::Bt709);
  EXPECT_EQ(got.color.interlaced, Interlacing::TopFirst);
  EXPECT_TRUE(got.color.full_range);
  EXPECT_FALSE(got.per_sample);
}

TEST_F(ColorMediaTypeWin, PrimariesAndHeightDecideAMissingMatrix) {
  auto hd = video_type(MFVideoFormat_NV12, 1280, 720);
  auto uhd = video_type(MFVideoFormat_NV12, 3840, 2160);
  ASSERT_TRUE(hd && uhd);
  ASSERT_HRESULT_SUCCEEDED(uhd->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT2020));
  EXPECT_EQ(color_from_media_type(hd.Get(), SourceFormat::Nv12).color.matrix, Matrix::Bt709);
  EXPECT_EQ(color_from_media_type(uhd.Get(), SourceFormat::Nv12).color.matrix, Matrix::Bt2020);
}

TEST_F(ColorMediaTypeWin, RgbSourcesAreFullRange) {
  auto type = video_type(MFVideoFormat_RGB32, 1920, 1080);
  ASSERT_TRUE(type);
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235));
  EXPECT_TRUE(color_from_media_type(type.Get(), SourceFormat::Rgb32).color.full_range);
  EXPECT_FALSE(color_from_media_type(type.Get(), SourceFormat::Nv12).color.full_range);
}

TEST_F(ColorMediaTypeWin, AttributeOfTheWrongTypeCountsAsMissing) {
  auto type = video_type(MFVideoFormat_NV12, 1920, 1080);
  ASSERT_TRUE(type);
  // Stored as 64-bit where 32 bits are read, and the other way round.
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT64(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT601));
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT64(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_2084));
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_PIXEL_ASPECT_RATIO, 7));
  const MediaTypeColor got = color_from_media_type(type.Get(), SourceFormat::Nv12);
  EXPECT_EQ(got.color.matrix, Matrix::Bt709);
  EXPECT_EQ(got.color.hdr, Transfer::Sdr);
  EXPECT_EQ(got.color.pixel_aspect, (PixelAspect{1, 1}));

  // Without a readable frame size the picture counts as below 720 lines.
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_FRAME_SIZE, 1080));
  EXPECT_EQ(color_from_media_type(type.Get(), SourceFormat::Nv12).color.matrix, Matrix::Bt601);
}

TEST_F(ColorMediaTypeWin, MixedInterlaceTypeTakesTheFieldOrderFromEachSample) {
  auto type = video_type(MFVideoFormat_NV12, 720, 576);
  ASSERT_TRUE(type);
  ASSERT_HRESULT_SUCCEEDED(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_MixedInterlaceOrProgressive));
  const MediaTypeColor got = color_from_media_type(type.Get(), SourceFormat::Nv12);
  EXPECT_TRUE(got.per_sample);
  EXPECT_EQ(got.color.interlaced, Interlacing::Progressive);

  auto s = sample();
  ASSERT_TRUE(s);
  ASSERT_HRESULT_SUCCEEDED(s->SetUINT32(MFSampleExtension_Interlaced, 1));
  ASSERT_HRESULT_SUCCEEDED(s->SetUINT32(MFSampleExtension_BottomFieldFirst, 1));
  EXPECT_EQ(interlacing_of_sample(s.Get()), Interlacing::BottomFirst);
}

TEST_F(ColorMediaTypeWin, SampleAttributes) {
  struct Case {
    const char* name;
    bool set_interlaced;
    UINT32 interlaced;
    bool set_bottom_first;
    UINT32 bottom_first;
    Interlacing expected;
  };
  const Case cases[] = {
      {"nothing set", false, 0, false, 0, Interlacing::Progressive},
      {"bottom first alone", false, 0, true, 1, Interlacing::Progressive},
      {"not interlaced", true, 0, true, 1, Interlacing::Progressive},
      {"interlaced not 1", true, 2, true, 1, Interlacing::Progressive},
      {"interlaced, no field order", true, 1, false, 0, Interlacing::TopFirst},
      {"interlaced, top first", true, 1, true, 0, Interlacing::TopFirst},
      {"interlaced, bottom first", true, 1, true, 1, Interlacing::BottomFirst},
  };
  for (const Case& c : cases) {
    auto s = sample();
    ASSERT_TRUE(s);
    if (c.set_interlaced) {
      ASSERT_HRESULT_SUCCEEDED(s->SetUINT32(MFSampleExtension_Interlaced, c.interlaced));
    }
    if (c.set_bottom_first) {
      ASSERT_HRESULT_SUCCEEDED(s->SetUINT32(MFSampleExtension_BottomFieldFirst, c.bottom_first));
    }
    EXPECT_EQ(interlacing_of_sample(s.Get()), c.expected) << c.name;
  }
}

TEST_F(ColorMediaTypeWin, SampleAttributesOfTheWrongTypeAreUnreadable) {
  auto s = sample();
  ASSERT_TRUE(s);
  ASSERT_HRESULT_SUCCEEDED(s->SetUINT64(MFSampleExtension_Interlaced, 1));
  EXPECT_EQ(interlacing_of_sample(s.Get()), Interlacing::Progressive);

  ASSERT_HRESULT_SUCCEEDED(s->SetUINT32(MFSampleExtension_Interlaced, 1));
  ASSERT_HRESULT_SUCCEEDED(s->SetUINT64(MFSampleExtension_BottomFieldFirst, 1));
  EXPECT_EQ(interlacing_of_sample(s.Get()), Interlacing::TopFirst);
}

}  // namespace
}  // namespace gh
