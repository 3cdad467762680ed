// Fonts and text measurement for dialog layout. The text service measures one
// line of text in a font (QTextService::TextExtent); the word-breaking layout
// on top of it is done here once, so every backend wraps a message the same
// way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace lumivale {

// A font request as dialogs and their controls describe it.
struct QFont {
  std::string Name = "Tahoma";
  // Negative: the character height in pixels (without internal leading);
  // positive: the cell height in pixels. -11 is an 8-point font at 96 dpi.
  int32_t Height = -11;
  bool Bold = false;
  bool Underline = false;
  uint32_t Color = 0; // 0x00BBGGRR
  bool operator==(const QFont&) const = default;
};

// Platform colours used by the dialogs (0x00BBGGRR).
constexpr uint32_t clBlack = 0x000000;
constexpr uint32_t clBlue = 0xFF0000;
constexpr uint32_t clRed = 0x0000FF;
constexpr uint32_t clBtnFace = 0xF0F0F0; // the dialogs' face colour

// Text layout flags.
constexpr uint32_t DT_LEFT = 0;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
constexpr uint32_t DT_CALCRECT = 0x400;

// Width and height of Text on one line in Font (tabs not expanded).
QSize TextExtent(const QFont& font, const std::string& text);

// Average character size: the width of "A".."Z" followed by "a".."z"
// divided by 52 (truncating) and that text's height.
QSize AverageCharSize(const QFont& font);

// The rectangle Text needs, as the calc-rect mode of a text layout computes
// it: starting from Rect's left and top, lines break at CR LF / LF, and with
// DT_WORDBREAK also between words where a line would pass Rect's right edge
// (a word longer than the width stands on a line of its own). DT_EXPANDTABS
// expands tabs to 8 average characters; DT_SINGLELINE ignores line breaks.
// Returns the height of the text and sets Rect's right and bottom.
int32_t DrawTextCalcRect(const QFont& font, const std::string& text, QRect& rect, uint32_t flags);

} // namespace lumivale
