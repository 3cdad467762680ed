// The dialog service: modal dialogs described by a QDialog (platform/
// dialogs.h), the plain error box, the sounds of messages, and the
// system's folder picker.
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
  // The system's folder picker over the dialog that is up (ChooseFolder in
  // platform/dialogs.h); by default there is none.
  virtual bool ChooseFolder(const std::string& title, const std::string& start,
                            std::string& folder) {
    (void)title;
    (void)start;
    (void)folder;
    return false;
  }
};

// The installed dialog service.
inline QDialogService& DialogService() {
  return *Host().Dialogs;
}

} // namespace lumivale
