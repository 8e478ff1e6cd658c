// SPDX-License-Identifier: GPL-3.0-or-later
// fcnErrorHandler: the one place where the main window shows an error. The object model's
// errors carry 0x80040000 + code; for most of them the RAS error object holds the code and
// the system's text, which the box shows, and is cleared once the box has closed.
#include "platform/desktop/Desktop.h"
#include "platform/win32/FailureDetail.h"
#include "ras/RASEngine.h"
#include "ui/common/Globals.h"
#include "ui/common/TextRules.h"
#include "ui/main/frmMain.h"

namespace ui {

namespace {

QString title(std::int32_t number) { return QStringLiteral("Error: ") + QString::number(number); }

}  // namespace

void FrmMain::fcnErrorHandler(const ras::RaisedError& current) {
    using ras::objectError;
    auto& d = desktop::desktop();
    const std::int32_t number = current.Number;
    const QString description = QString::fromStdString(current.Description);

    // Without an engine there is no RAS error object to read: the error speaks for itself.
    const std::shared_ptr<ras::RASError> rasError = objRASEng ? objRASEng->RASError() : nullptr;
    if (!rasError) {
        d.MsgBox(description, desktop::vbOKCritical, title(number));
        return;
    }
    const QString rasDescription = QString::fromStdString(rasError->Description());
    const std::int32_t rasNumber = rasError->ErrorNumber();

    if (number == objectError(630)) {
        // The system's text ends in its NUL; what follows it is the buffer's padding.
        strResult = trimSpaces(rasDescription);
        strResult.chop(1);
        strResult += QStringLiteral("\n\nCheck that your modem is plugged in and switched on");
        d.MsgBox(strResult, desktop::vbOKCritical, title(630));
        rasError->Clear();
    } else if ((number >= objectError(600) && number <= objectError(750)) ||
               number == objectError(120)) {
        // Where the stand-in said why (a dial on a serial line the machine is not set up
        // for), its sentence follows the system's text: the one message says what to do.
        const std::string& detail = win32::failureDetail();
        if (detail.empty()) {
            d.MsgBox(rasDescription, desktop::vbOKCritical, title(rasNumber));
        } else {
            QString text = rasDescription.left(rasDescription.indexOf(QChar(0)));
            strResult = trimSpaces(text) + QStringLiteral("\n\n") + QString::fromStdString(detail);
            win32::clearFailureDetail();
            d.MsgBox(strResult, desktop::vbOKCritical, title(rasNumber));
        }
        rasError->Clear();
    } else if (number == objectError(1911)) {
        d.MsgBox(QStringLiteral("Ras is not Properly Configured on this machine"),
                 desktop::vbOKCritical, title(1911));
    } else if (number == objectError(1912)) {
        d.MsgBox(QStringLiteral("Could not determine Windows version on this machine"),
                 desktop::vbOKCritical, title(1912));
    } else if (number == objectError(1913)) {
        d.MsgBox(QStringLiteral("RAS was not properly deinitialized"), desktop::vbOKCritical,
                 title(1913));
    } else if (number == objectError(6)) {
        d.MsgBox(rasDescription + QStringLiteral("\r\nOften The Result Of An Invalid Connection "
                                                 "Handle\r\nRefresh Connections And Try Again "
                                                 "If Necessary"),
                 desktop::vbOKCritical, title(rasNumber));
        rasError->Clear();
    } else {
        d.MsgBox(description, desktop::vbOKCritical, title(number));
    }
}

}  // namespace ui
