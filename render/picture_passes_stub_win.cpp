// Temporary stand-in until the passes land; delete on merge.
#include "render/picture_passes_win.h"

namespace gh {

HRESULT PicturePasses::create(ID3D11Device* device) {
  device_ = device;
  return S_OK;
}

HRESULT PicturePasses::upload_frame(ID3D11DeviceContext*, const Frame& frame) {
  if (frame.data.size() < frame_byte_size(frame.format, frame.width, frame.height)) return E_INVALIDARG;
  source_format_ = frame.format;
  source_width_ = frame.width;
  source_height_ = frame.height;
  return S_OK;
}

HRESULT PicturePasses::convert_picture(ID3D11DeviceContext*, const ConvertParams& params, bool, int) {
  if (source_width_ == 0 || source_height_ == 0) return S_OK;
  picture_width_ = source_width_;
  picture_height_ = source_height_;
  params_ = params;
  return S_OK;
}

void PicturePasses::scale_picture(ID3D11DeviceContext*, ID3D11RenderTargetView*, const PictureRect&, int, bool) {}

}  // namespace gh
