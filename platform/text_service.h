// The text service: measuring text in the dialogs' fonts.
#pragma once

#include <string>

#include "platform/host.h"
#include "platform/text.h"
#include "platform/types.h"

namespace lumivale {

class QTextService {
public:
  virtual ~QTextService() = default;

  // Width and height of Text on one line in Font (tabs not expanded).
  virtual QSize TextExtent(const QFont& font, const std::string& text) = 0;
};

// The installed text service.
inline QTextService& TextService() {
  return *Host().Text;
}

} // namespace lumivale
