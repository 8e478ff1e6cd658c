// The Startup Options command (placeholder until it lands).
#include "ui/main/frmMain.h"

namespace ui {
void FrmMain::mnuStartup_Click() {}
}  // namespace ui
