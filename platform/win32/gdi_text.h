// The text service on Windows: GDI measures dialog text in the requested
// font (GetTextExtentPoint32W, DrawTextW with DT_CALCRECT) and draws
// captions with the platform's own rasteriser, TextOutW into a 1-bit DIB
// section, so that glyph edges are never anti-aliased. Both go through the
// wide calls, since GDI keeps to the system's code page even where the
// program's is UTF-8: dialog texts are UTF-8, captions single bytes of the
// Western code page on every system unless their face says UTF-8. A
// character the font lacks is drawn as the system's font linking and
// fallback draw it for TextOutW, else as the font's missing-glyph shape.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/text_service.h"

namespace lumivale {

class QGdiText : public QTextService {
public:
  QGdiText();
  ~QGdiText() override;
  QGdiText(const QGdiText&) = delete;
  QGdiText& operator=(const QGdiText&) = delete;

  QSize TextExtent(const QFont& font, const std::string& text) override;
  int32_t CalcTextRect(const QFont& font, const std::string& text, QRect& rect,
                       uint32_t flags) override;
  // The font is made with CreateFontW: the face name, the height as given,
  // weight 700 or 400, the style flags, the default character set,
  // OUT_TT_PRECIS and DRAFT_QUALITY. The size is the extent
  // GetTextExtentPoint32W reports.
  bool MeasureTextLine(const QTextFace& face, const std::string& text, QSize& size,
                       std::string& failure) override;
  bool PaintTextLine(const QTextFace& face, const std::string& text, uint8_t* rows,
                     int32_t rowBytes, int32_t height, std::string& failure) override;

  // The GDI font for a dialog font (kept for the whole run; nullptr when it
  // cannot be made), for the window backend's controls.
  void* DialogFont(const QFont& font);

private:
  void* FMeasureDC = nullptr;          // a memory context for measuring
  std::map<std::string, void*> FFonts; // dialog fonts by their description
};

} // namespace lumivale
