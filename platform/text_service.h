// The text service: measuring text in the dialogs' fonts, and the glyphs of
// captions. A caption is one line of text in a named face, drawn without
// anti-aliasing into rows of 1-bit pixels: first measured, then painted into
// rows the caller provides, so that the caller decides where they live.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/text.h"
#include "platform/types.h"

namespace lumivale {

// The face of a caption.
struct QTextFace {
  std::string Name = "Arial";
  // > 0: the cell height in pixels (ascent and descent); < 0: the em height.
  int32_t Height = 16;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  // The text is UTF-8, of any script: a character the face lacks is drawn
  // from another face that has it, where the host finds one. Otherwise it
  // is single bytes of the Western code page, all drawn from the face.
  bool Utf8 = false;
};

class QTextService {
public:
  virtual ~QTextService() = default;

  // Width and height of Text on one line in Font (tabs not expanded).
  virtual QSize TextExtent(const QFont& font, const std::string& text) = 0;
  // The rectangle Text needs when laid out in Font from Rect's left and top
  // (see DrawTextCalcRect in platform/text.h); returns the text's height and
  // sets Rect's right and bottom. By default the lines are broken and
  // measured with TextExtent; a host with a text layout of its own uses it.
  virtual int32_t CalcTextRect(const QFont& font, const std::string& text, QRect& rect,
                               uint32_t flags);

  // Measures Text (single-byte characters of the Western code page, or
  // UTF-8 when Face says so) on one line in Face: the width its characters advance and the face's
  // cell height. False when the face cannot be had or the text is too wide to draw, with Failure
  // saying why.
  virtual bool MeasureTextLine(const QTextFace& face, const std::string& text, QSize& size,
                               std::string& failure) = 0;
  // Paints Text in Face into Rows: Height rows of RowBytes bytes each, the
  // most significant bit first, which the caller has cleared and made at
  // least as large as MeasureTextLine's size. Glyph pixels, and the
  // underline and strike-out strokes across the measured width, become 1
  // bits. False as for MeasureTextLine.
  virtual bool PaintTextLine(const QTextFace& face, const std::string& text, uint8_t* rows,
                             int32_t rowBytes, int32_t height, std::string& failure) = 0;
};

// The installed text service.
inline QTextService& TextService() {
  return *Host().Text;
}

} // namespace lumivale
