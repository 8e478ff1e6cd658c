// The dial sequence (placeholder until it lands).
#include "ui/main/frmMain.h"

namespace ui {
void FrmMain::cmdDial_Click() {}
}  // namespace ui
