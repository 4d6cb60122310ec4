#include "support/png_file_win.h"

#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

namespace gh::test {

using Microsoft::WRL::ComPtr;

std::optional<DecodedPicture> read_png(const std::wstring& path) {
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  GUID container{};
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  if (SUCCEEDED(hr))
    hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            &decoder);
  if (SUCCEEDED(hr)) hr = decoder->GetContainerFormat(&container);
  if (SUCCEEDED(hr) && !IsEqualGUID(container, GUID_ContainerFormatPng)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, &frame);
  if (SUCCEEDED(hr)) hr = factory->CreateFormatConverter(&converter);
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  DecodedPicture picture;
  if (SUCCEEDED(hr)) hr = converter->GetSize(&picture.width, &picture.height);
  if (FAILED(hr)) return std::nullopt;
  picture.bgr.resize(size_t{3} * picture.width * picture.height);
  hr = converter->CopyPixels(nullptr, 3 * picture.width, static_cast<UINT>(picture.bgr.size()), picture.bgr.data());
  if (FAILED(hr)) return std::nullopt;
  return picture;
}

}  // namespace gh::test
