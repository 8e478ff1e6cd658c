// The dial sequence (placeholder until it lands).
#include "ui/dial/DialHost.h"
#include "ui/main/frmMain.h"

namespace ui {
void FrmMain::cmdDial_Click() {}
void installDialHost() {}
}  // namespace ui
