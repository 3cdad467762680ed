// The dialog service: modal dialogs described by a QDialog (platform/
// dialogs.h), the plain error box, and the sounds of messages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "platform/host.h"

namespace lumivale {

class QDialogService {
public:
  virtual ~QDialogService() = default;

  // Shows a dialog modally: returns its ModalResult, or mrClosed when its
  // window was closed.
  virtual int32_t ShowModal(QDialog& dialog) = 0;
  // A modal error box with Caption and Text; returns when it is closed.
  virtual void FatalMessageBox(const std::string& text, const std::string& caption) = 0;
  // The sound of a message with the given icon.
  virtual void MessageBeep(QIconKind icon) = 0;
};

// The installed dialog service.
inline QDialogService& DialogService() {
  return *Host().Dialogs;
}

} // namespace lumivale
