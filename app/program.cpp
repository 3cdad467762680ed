#include "app/program.h"

#include "app/mainform.h"
#include "input/codecs.h"
#include "platform/system.h"
#include "platform/window.h"

namespace lumivale {

int RunProgram() {
  ApplicationReset();
  CodecBindingsInit();
  SystemService().InstallCloseRequests();
  {
    TfrmMain frmMain;
    SetLoopPoll([&frmMain] {
      if (SystemService().TakeCloseRequest()) frmMain.RequestClose();
      frmMain.PollRequests();
    });
    // The start-up runs from the message loop. Without a window system the
    // start message cannot be posted; the start-up then runs here, and its
    // messages go wherever the host sends them (the error stream).
    if (!frmMain.Show()) frmMain.WMSaverStart();
    RunMessageLoop();
    frmMain.FinishClose();
    SetLoopPoll(nullptr);
    SetMessageFilter(nullptr);
  }
  SystemService().RemoveCloseRequests();
  CodecBindingsRelease();
  return 0;
}

} // namespace lumivale
