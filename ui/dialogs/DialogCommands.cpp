// The About, Name and Password and Prefix Numbers commands (placeholder until the dialog lands).
#include "ui/main/frmMain.h"

namespace ui {
void FrmMain::mnuAbout_Click() {}
void FrmMain::mnuConnName_Click() {}
void FrmMain::mnuConnPrefix_Click() {}
}  // namespace ui
