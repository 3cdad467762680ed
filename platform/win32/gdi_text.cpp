#include "platform/win32/gdi_text.h"

#include <cstring>

#include "platform/types.h"
#include "platform/win32/wide.h"

#include "platform/win32/win32_api.h"

namespace lumivale {

namespace {

// Bold Arial of height -11 without underline gives "Arial|-11b-". The colour is left out because a
// GDI font carries none, so fonts that differ only in colour share one handle.
std::string FontKey(const QFont& f) {
  return f.Name + "|" + std::to_string(f.Height) + (f.Bold ? "b" : "-") + (f.Underline ? "u" : "-");
}

// The caption font of Face, or nullptr with Failure set.
HFONT CaptionFont(const QTextFace& face, std::string& failure) {
  // A name longer than the system's limit is cut to it by CreateFontW, and
  // a face it does not know is replaced by the system's fallback.
  HFONT font = ::CreateFontW(face.Height, 0, 0, 0, face.Bold ? FW_BOLD : FW_NORMAL,
                             face.Italic ? TRUE : FALSE, face.Underline ? TRUE : FALSE,
                             face.StrikeOut ? TRUE : FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, 0, Wide(face.Name).c_str());
  if (!font) failure = "Cannot create the font " + face.Name;
  return font;
}

// A memory context with a font selected, released with both on every path.
struct QFontContext {
  HDC Dc = nullptr;
  HGDIOBJ OldFont = nullptr;
  HFONT Font = nullptr;
  QFontContext(HFONT font) : Dc(::CreateCompatibleDC(nullptr)), Font(font) {
    // OldFont stays null when the context or the font is missing or the selection fails; callers
    // test it before they measure or draw.
    if (Dc && Font) OldFont = ::SelectObject(Dc, Font);
  }
  ~QFontContext() {
    // The old font goes back first, since a font must not be deleted while a context still has it
    // selected.
    if (Dc && OldFont) ::SelectObject(Dc, OldFont);
    if (Font) ::DeleteObject(Font);
    if (Dc) ::DeleteDC(Dc);
  }
  QFontContext(const QFontContext&) = delete;
  QFontContext& operator=(const QFontContext&) = delete;
};

// Texts longer than this are not measured by GDI in one call.
constexpr size_t MaxLine = 1 << 20;

// A caption's text: UTF-8 when its face says so, else single bytes of the
// Western code page whatever the system's own, as the other hosts read it.
std::wstring CaptionText(const QTextFace& face, const std::string& text) {
  if (face.Utf8) return Wide(text);
  if (text.empty()) return std::wstring();
  std::wstring wide(text.size(), L'\0');
  const int n =
      ::MultiByteToWideChar(1252, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
  wide.resize(size_t(n > 0 ? n : 0));
  return wide;
}

} // namespace

QGdiText::QGdiText() = default;

QGdiText::~QGdiText() {
  for (auto& [key, font] : FFonts)
    if (font) ::DeleteObject(HGDIOBJ(font));
  if (FMeasureDC) ::DeleteDC(HDC(FMeasureDC));
}

void* QGdiText::DialogFont(const QFont& font) {
  const std::string key = FontKey(font);
  auto found = FFonts.find(key);
  if (found != FFonts.end()) return found->second;
  HFONT f = ::CreateFontW(font.Height, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE,
                          font.Underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          Wide(font.Name).c_str());
  FFonts[key] = f;
  return f;
}

QSize QGdiText::TextExtent(const QFont& font, const std::string& text) {
  if (!FMeasureDC) FMeasureDC = ::CreateCompatibleDC(nullptr);
  HDC dc = HDC(FMeasureDC);
  HFONT f = HFONT(DialogFont(font));
  if (!dc || !f || text.size() > MaxLine) return QSize{};
  HGDIOBJ old = ::SelectObject(dc, f);
  SIZE s{};
  // The height of an empty text is still the font's line height.
  const std::wstring t = Wide(text.empty() ? std::string(" ") : text);
  ::GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &s);
  ::SelectObject(dc, old);
  return QSize{text.empty() ? 0 : int32_t(s.cx), int32_t(s.cy)};
}

int32_t QGdiText::CalcTextRect(const QFont& font, const std::string& text, QRect& rect,
                               uint32_t flags) {
  if (!FMeasureDC) FMeasureDC = ::CreateCompatibleDC(nullptr);
  HDC dc = HDC(FMeasureDC);
  HFONT f = HFONT(DialogFont(font));
  if (!dc || !f || text.size() > MaxLine)
    return QTextService::CalcTextRect(font, text, rect, flags);
  HGDIOBJ old = ::SelectObject(dc, f);
  RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  const std::wstring t = Wide(text);
  const int height =
      ::DrawTextW(dc, t.c_str(), int(t.size()), &r, UINT(flags | DT_CALCRECT | DT_NOPREFIX));
  ::SelectObject(dc, old);
  rect = QRect{r.left, r.top, r.right, r.bottom};
  return height;
}

bool QGdiText::MeasureTextLine(const QTextFace& face, const std::string& text, QSize& size,
                               std::string& failure) {
  if (text.size() > MaxLine) {
    failure = "Text too wide";
    return false;
  }
  HFONT font = CaptionFont(face, failure);
  if (!font) return false;
  QFontContext c(font);
  SIZE s{};
  const std::wstring t = CaptionText(face, text);
  if (!c.Dc || !c.OldFont || !::GetTextExtentPoint32W(c.Dc, t.c_str(), int(t.size()), &s)) {
    failure = "Cannot measure the text";
    return false;
  }
  size = QSize{int32_t(s.cx), int32_t(s.cy)};
  return true;
}

bool QGdiText::PaintTextLine(const QTextFace& face, const std::string& text, uint8_t* rows,
                             int32_t rowBytes, int32_t height, std::string& failure) {
  if (text.size() > MaxLine || rowBytes <= 0 || height <= 0 || rowBytes > (1 << 26) / height) {
    failure = "Text too wide";
    return false;
  }
  HFONT font = CaptionFont(face, failure);
  if (!font) return false;
  QFontContext c(font);
  if (!c.Dc || !c.OldFont) {
    failure = "Cannot select the font";
    return false;
  }
  // A top-down 1-bit section as wide as the caller's rows: palette entry 0
  // black, 1 white, so that white glyph pixels become 1 bits.
  struct {
    BITMAPINFOHEADER Header;
    RGBQUAD Colors[2];
  } info{};
  info.Header.biSize = sizeof(BITMAPINFOHEADER);
  info.Header.biWidth = rowBytes * 8;
  info.Header.biHeight = -height;
  info.Header.biPlanes = 1;
  info.Header.biBitCount = 1;
  info.Header.biCompression = BI_RGB;
  info.Colors[1] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP section = ::CreateDIBSection(c.Dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
  if (!section || !bits) {
    if (section) ::DeleteObject(section);
    failure = "Cannot create the glyph bitmap";
    return false;
  }
  HGDIOBJ oldBitmap = ::SelectObject(c.Dc, section);
  RECT all{0, 0, rowBytes * 8, height};
  ::FillRect(c.Dc, &all, HBRUSH(::GetStockObject(BLACK_BRUSH)));
  ::SetTextColor(c.Dc, RGB(255, 255, 255));
  ::SetBkColor(c.Dc, RGB(0, 0, 0));
  ::SetBkMode(c.Dc, OPAQUE);
  const std::wstring t = CaptionText(face, text);
  const bool drawn = ::TextOutW(c.Dc, 0, 0, t.c_str(), int(t.size())) != 0;
  ::GdiFlush();
  // Section rows are padded to 4 bytes, as the caller's are.
  const int32_t stride = ((rowBytes * 8 + 31) / 32) * 4;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(rows + size_t(y) * size_t(rowBytes),
                static_cast<uint8_t*>(bits) + size_t(y) * stride, size_t(rowBytes));
  ::SelectObject(c.Dc, oldBitmap);
  ::DeleteObject(section);
  if (!drawn) failure = "Cannot draw the text";
  return drawn;
}

} // namespace lumivale
