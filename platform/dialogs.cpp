/*
 * Dialogs are worked on as data here: a new value, a click or a key changes the QControl where
 * needed, then the dialog's handler is called. DialogKey presses buttons through ClickControl, so
 * a key and a click take the same steps in the same order. Showing, sounds and the folder picker
 * go to the installed dialog service.
 */
#include "platform/dialogs.h"

#include "platform/dialog_service.h"

namespace lumivale {

QControl* FindControl(QDialog& dialog, const std::string& name) {
  for (QControl& c : dialog.Controls)
    if (c.Name == name) return &c;
  return nullptr;
}

void SetPosition(QDialog& dialog, QControl& scrollBar, int32_t position) {
  if (position > scrollBar.Max) position = scrollBar.Max;
  if (position < scrollBar.Min) position = scrollBar.Min;
  // Stopping here lets an OnChange handler set the same position again without calling itself
  // endlessly.
  if (position == scrollBar.Position) return;
  scrollBar.Position = position;
  if (dialog.OnChange) dialog.OnChange(dialog, scrollBar);
}

void SetItemIndex(QDialog& dialog, QControl& comboBox, int32_t index) {
  const int32_t last = int32_t(comboBox.Items.size()) - 1;
  // An empty list makes last -1, so whatever index is asked for ends as -1.
  if (index > last) index = last;
  if (index < -1) index = -1;
  if (index == comboBox.ItemIndex) return;
  comboBox.ItemIndex = index;
  if (dialog.OnChange) dialog.OnChange(dialog, comboBox);
}

void ClickControl(QDialog& dialog, QControl& control) {
  if (!control.Visible || !control.Enabled) return;
  if (control.Kind == QControlKind::CheckBox) control.Checked = !control.Checked;
  if (control.Kind == QControlKind::RadioButton) {
    for (QControl& c : dialog.Controls)
      if (c.Kind == QControlKind::RadioButton && c.Group == control.Group) c.Checked = false;
    control.Checked = true;
  }
  // The result is read before the handler runs: a handler may change the
  // control list, and the reference would then no longer be safe to read.
  int32_t result = control.Kind == QControlKind::Button ? control.ModalResult : mrNone;
  if (dialog.OnClick) dialog.OnClick(dialog, control);
  // Set after the handler, so a button's own result replaces one the handler set; mrNone leaves
  // the handler's in place.
  if (result != mrNone) dialog.ModalResult = result;
}

void DialogKey(QDialog& dialog, uint32_t key, QControl* focused) {
  if (key == VK_RETURN && focused && focused->Kind == QControlKind::Button && focused->Visible &&
      focused->Enabled) {
    ClickControl(dialog, *focused);
    return;
  }
  if (key == VK_RETURN || key == VK_ESCAPE) {
    for (QControl& c : dialog.Controls) {
      if (c.Kind != QControlKind::Button || !c.Visible || !c.Enabled) continue;
      if ((key == VK_RETURN && c.Default) || (key == VK_ESCAPE && c.Cancel)) {
        ClickControl(dialog, c);
        // Leave at once: the handler may have changed the control list this loop walks.
        return;
      }
    }
  }
  if (dialog.OnKeyDown) dialog.OnKeyDown(dialog, key);
}

int32_t ShowModal(QDialog& dialog) {
  // Clears the result of an earlier showing, which would otherwise read as the end of this one.
  dialog.ModalResult = mrNone;
  return DialogService().ShowModal(dialog);
}

void MessageBeep(QIconKind icon) {
  DialogService().MessageBeep(icon);
}

bool ChooseFolder(const std::string& title, const std::string& start, std::string& folder) {
  std::string picked;
  if (!DialogService().ChooseFolder(title, start, picked) || picked.empty()) return false;
  folder = picked;
  return true;
}

} // namespace lumivale
