// The text service on hosts without a rasteriser of their own: fontconfig
// finds the face file for a name and style, FreeType draws monochrome
// glyphs from it. Dialog text is measured in the fixed cell of a host
// without a display; a desktop backend with fonts of its own overrides
// TextExtent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_service.h"

namespace lumivale {

struct QFreeTypeLine;

class QFreeTypeText : public QTextService {
public:
  QFreeTypeText();
  ~QFreeTypeText() override;

  QSize TextExtent(const QFont& font, const std::string& text) override;
  // The cell spans the face's usWinAscent and usWinDescent, as the
  // desktop's font request reads them; glyphs stand at whole-pixel advances
  // without kerning. A face without the asked-for weight or slant is drawn
  // emboldened or slanted. For UTF-8 text, a character the face lacks is
  // drawn from the first face fontconfig prefers for the same request that
  // has it; where no installed face has it, the face's missing-glyph shape
  // stands in.
  bool MeasureTextLine(const QTextFace& face, const std::string& text, QSize& size,
                       std::string& failure) override;
  bool PaintTextLine(const QTextFace& face, const std::string& text, uint8_t* rows,
                     int32_t rowBytes, int32_t height, std::string& failure) override;

private:
  // The line measured last, kept so that painting it right after measuring
  // renders no glyph twice.
  std::unique_ptr<QFreeTypeLine> FLast;
};

} // namespace lumivale
