/*
 * Measures text for dialogs by way of the installed text service. CalcTextRect, the default
 * layout, splits the text into paragraphs, expands tabs, wraps words and then measures the
 * resulting lines. Its measuring goes through the service's own TextExtent, so breaks follow the
 * widths that backend reports.
 */
#include "platform/text.h"

#include <algorithm>
#include <vector>

#include "platform/text_service.h"

namespace lumivale {

QSize TextExtent(const QFont& font, const std::string& text) {
  return TextService().TextExtent(font, text);
}

QSize AverageCharSize(const QFont& font) {
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  QSize s = TextExtent(font, letters);
  return QSize{s.Width / 52, s.Height};
}

namespace {
// Replaces each tab by blanks up to the next stop of 8 characters; the
// average character stands for a blank's share of a stop.
std::string ExpandTabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      // Always 1 to 8 blanks: after "ab" a tab adds 6, and at column 8 it adds a full 8.
      size_t n = 8 - out.size() % 8;
      out.append(n, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

int32_t Width(QTextService& service, const QFont& font, const std::string& s) {
  return service.TextExtent(font, s).Width;
}

// Greedy word wrap of one paragraph at MaxWidth; a word wider than the
// width stands on a line of its own.
void WrapParagraph(QTextService& service, const QFont& font, const std::string& para,
                   int32_t maxWidth, std::vector<std::string>& lines) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : para) {
    if (c == ' ') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  // An empty or all-blank paragraph still takes up one line, so blank lines keep their height.
  if (words.empty()) {
    lines.emplace_back();
    return;
  }
  std::string line;
  for (const std::string& w : words) {
    if (line.empty()) {
      line = w;
    } else if (Width(service, font, line + " " + w) <= maxWidth) {
      line += " " + w;
    } else {
      lines.push_back(line);
      line = w;
    }
  }
  lines.push_back(line);
}
} // namespace

int32_t DrawTextCalcRect(const QFont& font, const std::string& text, QRect& rect, uint32_t flags) {
  return TextService().CalcTextRect(font, text, rect, flags);
}

int32_t QTextService::CalcTextRect(const QFont& font, const std::string& text, QRect& rect,
                                   uint32_t flags) {
  std::vector<std::string> paragraphs;
  if (flags & DT_SINGLELINE) {
    paragraphs.push_back(text);
  } else {
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\r') {
        // CR LF is one break; a lone CR also breaks.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        paragraphs.push_back(cur);
        cur.clear();
      } else if (c == '\n') {
        paragraphs.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    // Pushed even when empty: "" gives one line and "a\n" gives two.
    paragraphs.push_back(cur);
  }
  std::vector<std::string> lines;
  // Read before Right is overwritten below, since the incoming width is the wrap limit.
  int32_t maxWidth = RectWidth(rect);
  for (std::string p : paragraphs) {
    if (flags & DT_EXPANDTABS) p = ExpandTabs(p);
    if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE))
      WrapParagraph(*this, font, p, maxWidth, lines);
    else
      lines.push_back(p);
  }
  int32_t lineHeight = TextExtent(font, "Ag").Height;
  int32_t widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, Width(*this, font, l));
  int32_t height = lineHeight * int32_t(lines.size());
  // The rectangle shrinks or grows to the widest line, which can pass the wrap limit when a single
  // word is too wide.
  rect.Right = rect.Left + widest;
  rect.Bottom = rect.Top + height;
  return height;
}

} // namespace lumivale
