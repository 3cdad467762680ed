#include "platform/win32/wic_pictures.h"

#include <algorithm>

#include "platform/library.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_api.h"

#include <wincodec.h>

namespace lumivale {

namespace {

// A held COM interface, released when it goes.
template <class T> class QCom {
public:
  QCom() = default;
  QCom(const QCom&) = delete;
  QCom& operator=(const QCom&) = delete;
  ~QCom() {
    if (FPointer) FPointer->Release();
  }
  T* operator->() const { return FPointer; }
  T* Get() const { return FPointer; }
  // For the calls that hand out an interface; it must be empty.
  T** Out() { return &FPointer; }
  void** OutVoid() { return reinterpret_cast<void**>(&FPointer); }

private:
  T* FPointer = nullptr;
};

// The component's factory. COM is started for the thread first, as the
// codec bindings start it at program start (once; a second call does
// nothing), so that a decode needs no start-up of its own.
bool CreateFactory(QCom<IWICImagingFactory>& factory) {
  InitMovieLibraries();
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, factory.OutVoid()));
}

// The formats the program decodes itself.
bool ProgramsOwn(const GUID& container) {
  return IsEqualGUID(container, GUID_ContainerFormatJpeg) ||
         IsEqualGUID(container, GUID_ContainerFormatPng);
}

// The extensions of a decoder, listed as ".bmp,.dib,.rle" (or with
// semicolons, as Wine lists some).
void AddExtensions(IWICBitmapDecoderInfo* info, std::vector<std::string>& extensions) {
  UINT length = 0;
  if (FAILED(info->GetFileExtensions(0, nullptr, &length)) || length == 0) return;
  std::wstring wide(length, L'\0');
  if (FAILED(info->GetFileExtensions(length, wide.data(), &length))) return;
  const std::string all = Narrow(wide.c_str());
  for (size_t at = 0; at < all.size();) {
    const size_t end = std::min(all.find_first_of(",;", at), all.size());
    std::string extension;
    for (char c : all.substr(at, end - at))
      if (c != ' ') extension += c;
    if (extension.size() > 1 && extension[0] == '.' &&
        std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      extensions.push_back(extension);
    at = end + 1;
  }
}

// The signatures a decoder registers, those counted from the start of the
// file; a signature that masks every bit away would take any file.
void AddSignatures(IWICBitmapDecoderInfo* info, std::vector<QWicPictures::QSignature>& out) {
  UINT count = 0, bytes = 0;
  if (FAILED(info->GetPatterns(0, nullptr, &count, &bytes)) || count == 0 || bytes == 0) return;
  // The records come first, the bytes they point at after them.
  std::vector<uint64_t> block((bytes + 7) / 8);
  auto* patterns = reinterpret_cast<WICBitmapPattern*>(block.data());
  if (FAILED(info->GetPatterns(bytes, patterns, &count, &bytes))) return;
  for (UINT i = 0; i < count; ++i) {
    const WICBitmapPattern& p = patterns[i];
    if (p.EndOfStream || p.Length == 0 || !p.Pattern || !p.Mask) continue;
    QWicPictures::QSignature s;
    s.Position = p.Position.QuadPart;
    s.Pattern.assign(p.Pattern, p.Pattern + p.Length);
    s.Mask.assign(p.Mask, p.Mask + p.Length);
    if (std::any_of(s.Mask.begin(), s.Mask.end(), [](uint8_t m) { return m != 0; }))
      out.push_back(std::move(s));
  }
}

// A number of 1 to 8 read through Reader at Query; 0 when there is none.
int32_t QueryOrientation(IWICMetadataQueryReader* reader, const wchar_t* query) {
  PROPVARIANT value;
  PropVariantInit(&value);
  int32_t found = 0;
  if (SUCCEEDED(reader->GetMetadataByName(query, &value))) {
    if (value.vt == VT_UI2)
      found = value.uiVal;
    else if (value.vt == VT_UI4)
      found = int32_t(std::min<ULONG>(value.ulVal, 9));
    else if (value.vt == VT_I4 || value.vt == VT_INT)
      found = value.lVal;
  }
  ::PropVariantClear(&value);
  return found >= 1 && found <= 8 ? found : 0;
}

// The orientation the frame's metadata records: TIFF keeps it as the tag
// 274 of its first directory, HEIF as a property of the picture (in EXIF's
// numbering), other formats as the system's photo-metadata property where
// their decoder offers it. 1 when none is found.
int32_t FrameOrientation(IWICBitmapFrameDecode* frame, const GUID& container) {
  QCom<IWICMetadataQueryReader> reader;
  if (FAILED(frame->GetMetadataQueryReader(reader.Out())) || !reader.Get()) return 1;
  const wchar_t* query = L"System.Photo.Orientation";
  if (IsEqualGUID(container, GUID_ContainerFormatTiff))
    query = L"/ifd/{ushort=274}";
  else if (IsEqualGUID(container, GUID_ContainerFormatHeif))
    query = L"/heifProps/{ushort=1}";
  const int32_t found = QueryOrientation(reader.Get(), query);
  return found ? found : 1;
}

// Whether Format is one of the formats without alpha that the converter
// makes 24 bits of by moving bytes alone (8-bit colour, in either order,
// with or without a pad byte): the common form of photos. Others, grey and
// 16-bit colour among them, go through 32 bits, which every converter
// makes of every format (Wine's makes 24 bits of few). Indexed formats are
// not among them either: their palette may hold a transparent colour.
bool IsOpaquePhotoFormat(const WICPixelFormatGUID& format) {
  return IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) ||
         IsEqualGUID(format, GUID_WICPixelFormat24bppRGB) ||
         IsEqualGUID(format, GUID_WICPixelFormat32bppBGR);
}

// The rows of one band, between two questions whether to go on: a few
// hundred kilobytes of a photo's rows.
constexpr UINT BandRows = 16;

} // namespace

void QWicPictures::List() {
  if (FListed) return;
  FListed = true;
  QCom<IWICImagingFactory> factory;
  if (!CreateFactory(factory)) return;
  QCom<IEnumUnknown> components;
  if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault,
                                                components.Out())) ||
      !components.Get())
    return;
  for (;;) {
    QCom<IUnknown> component;
    ULONG got = 0;
    if (components->Next(1, component.Out(), &got) != S_OK || got != 1) break;
    QCom<IWICBitmapDecoderInfo> info;
    GUID container{};
    if (FAILED(component->QueryInterface(IID_IWICBitmapDecoderInfo, info.OutVoid())) ||
        FAILED(info->GetContainerFormat(&container)) || ProgramsOwn(container))
      continue;
    AddExtensions(info.Get(), FExtensions);
    AddSignatures(info.Get(), FSignatures);
  }
}

std::vector<std::string> QWicPictures::PictureExtensions() {
  List();
  return FExtensions;
}

bool QWicPictures::PictureMatches(const uint8_t* head, size_t size) {
  List();
  for (const QSignature& s : FSignatures) {
    if (s.Position > size || s.Pattern.size() > size - s.Position) continue;
    const uint8_t* at = head + s.Position;
    bool same = true;
    for (size_t i = 0; same && i < s.Pattern.size(); ++i)
      same = ((at[i] ^ s.Pattern[i]) & s.Mask[i]) == 0;
    if (same) return true;
  }
  return false;
}

bool QWicPictures::DecodePicture(const uint8_t* data, size_t size, const QPictureTarget& target,
                                 int32_t& orientation) {
  orientation = 1;
  if (!data || size == 0 || size > MAXDWORD || !target.Pixels) return false;
  QCom<IWICImagingFactory> factory;
  QCom<IWICStream> stream;
  QCom<IWICBitmapDecoder> decoder;
  GUID container{};
  QCom<IWICBitmapFrameDecode> frame;
  UINT width = 0, height = 0;
  // The stream only reads the memory it is given.
  if (!CreateFactory(factory) || FAILED(factory->CreateStream(stream.Out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(data), DWORD(size))) ||
      FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.Out())) ||
      FAILED(decoder->GetContainerFormat(&container)) || ProgramsOwn(container) ||
      FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0 || uint64_t(width) * 4 > MAXDWORD)
    return false;
  // A photo without alpha goes to 24 bits straight away, with no 32-bit
  // picture on the way; the others to 32 (and so does one the converter
  // cannot make 24 bits of). A frame it cannot convert at all fails before
  // the memory is asked for.
  WICPixelFormatGUID format{};
  int32_t bytes = SUCCEEDED(frame->GetPixelFormat(&format)) && IsOpaquePhotoFormat(format) ? 3 : 4;
  QCom<IWICFormatConverter> to24, to32;
  auto convert = [&](QCom<IWICFormatConverter>& converter, const WICPixelFormatGUID& to) {
    return SUCCEEDED(factory->CreateFormatConverter(converter.Out())) &&
           SUCCEEDED(converter->Initialize(frame.Get(), to, WICBitmapDitherTypeNone, nullptr, 0.0,
                                           WICBitmapPaletteTypeCustom));
  };
  if (bytes == 3 && !convert(to24, GUID_WICPixelFormat24bppBGR)) bytes = 4;
  if (bytes == 4 && !convert(to32, GUID_WICPixelFormat32bppBGRA)) return false;
  IWICFormatConverter* converter = bytes == 3 ? to24.Get() : to32.Get();
  orientation = FrameOrientation(frame.Get(), container);
  uint8_t* pixels = target.Pixels(width, height, bytes);
  if (!pixels) return false;
  const UINT stride = width * UINT(bytes);
  for (UINT y = 0; y < height; y += BandRows) {
    if (target.Abandon && target.Abandon()) return false;
    const WICRect rows{0, INT(y), INT(width), INT(std::min(BandRows, height - y))};
    if (FAILED(converter->CopyPixels(&rows, stride, stride * UINT(rows.Height),
                                     pixels + size_t(y) * stride)))
      return false;
  }
  return true;
}

} // namespace lumivale
