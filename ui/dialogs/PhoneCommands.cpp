// The Phone Numbers menu (placeholder until the commands land).
#include "ui/main/frmMain.h"

namespace ui {
void FrmMain::mnuPhone_Open() {}
void FrmMain::mnuPhoneAdd_Click() {}
void FrmMain::mnuPhoneEdit_Click() {}
void FrmMain::mnuPhoneRemove_Click() {}
void FrmMain::mnuPhoneUp_Click() {}
void FrmMain::mnuPhoneDown_Click() {}
}  // namespace ui
