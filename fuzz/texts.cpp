// Harnesses of the two small text parsers: the screen-saver switch of the
// command line and the "#" escapes of the dialog texts. Each is checked
// against an independent reading of its rules.

#include <cstdio>

#include "foundation/msgdlg.h"
#include "fuzz/harness.h"
#include "shell/saver.h"

namespace lumivale {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A slash anywhere wins over a dash, even an earlier one: "-s /p 5" gives 'P' and 5. With neither,
// the result is 'C' and 0.
void ExpectedSwitch(const std::string& line, char& letter, uint32_t& number) {
  letter = 'C';
  number = 0;
  size_t at = line.find('/');
  if (at == std::string::npos) at = line.find('-');
  if (at == std::string::npos) return;
  // A switch character at the very end has no letter after it, so 'C' stays.
  if (at + 1 < line.size()) {
    const char c = line[at + 1];
    letter = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  // The number is the first run of digits after the letter, whatever stands between: "/p:1234"
  // gives 1234. If at + 2 lies past the end, neither loop runs and the number is 0.
  size_t j = at + 2;
  while (j < line.size() && !IsDigit(line[j])) ++j;
  uint64_t n = 0;
  for (; j < line.size() && IsDigit(line[j]); ++j)
    n = (n * 10 + uint64_t(line[j] - '0')) & 0xFFFFFFFFull;
  number = uint32_t(n);
}

// Reads from left to right, and a "#" consumes the character after it, so "##n" becomes "#n" and
// not a line break. A "#" at the very end has nothing to consume and is kept.
std::string ExpectedDecoding(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '#' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    switch (next) {
    case '.':
      out += '\'';
      break;
    case ':':
      out += '"';
      break;
    case 'n':
      out += "\r\n";
      break;
    case 't':
      out += '\t';
      break;
    default:
      out += next;
      break; // "##" and every other character
    }
  }
  return out;
}

} // namespace

int FuzzCommandLine(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  char letter = 0, wantLetter = 0;
  // The results start at values that differ from the expected defaults, so a parser that leaves
  // them unset is caught.
  uint32_t number = 1, wantNumber = 0;
  ParseCommandLine(line, letter, number);
  ExpectedSwitch(line, wantLetter, wantNumber);
  if (letter != wantLetter || number != wantNumber) {
    std::fprintf(stderr, "line \"%s\": got %c %u, expected %c %u\n", line.c_str(), letter, number,
                 wantLetter, wantNumber);
    FuzzCheck(false, "ParseCommandLine agrees with the switch rules");
  }
  return 0;
}

int FuzzTextEscapes(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Decoding works in place, so text keeps the original for the comparison and for TranslateText.
  std::string decoded = text;
  DecodeTextEscapes(decoded);
  FuzzCheck(decoded == ExpectedDecoding(text), "DecodeTextEscapes follows the escape table");
  FuzzCheck(TranslateText(text) == decoded, "TranslateText is the decoded copy");
  return 0;
}

} // namespace lumivale
