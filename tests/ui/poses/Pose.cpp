// telvane_ui_pose POSE: shows one window of the program in a state worth a picture and waits
// until it is ended, so that a screenshot of the display can be taken (retake-screenshots).
// The windows are the real ones; the RAS table is scripted so that each state comes up at
// once. POSE: progress-dialing, progress-failed, message-box, input-box.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/ras/ScriptedRasApi.h"
#include "ui/dial/frmAsyncDial.h"

namespace {

constexpr HRASCONN kCall = 0x1A2B;

// The system's own text for a RAS code, as the real client functions give it.
std::string systemText(DWORD code) {
    char text[256] = {};
    RasGetErrorStringA(code, text, sizeof text);
    return text;
}

void showProgress(rastest::ScriptedRasApi& ras, DWORD state, DWORD error) {
    rastest::FakeConnection& call = ras.addConnection("Northwind Online", kCall);
    call.state = state;
    call.dwError = error;
    if (error != 0) ras.errorTexts[error] = systemText(error);
    ui::FrmAsyncDial& f = ui::frmAsyncDial();
    f.lblDialing->setText(QStringLiteral("Dialing: 9, 555-0101"));
    f.Tag = QStringLiteral("1A2B");
    f.show();
    f.tmrGetConnStatus->stop();
    f.tmrGetConnStatus_Timer();
    f.tmrGetConnStatus->stop();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: telvane_ui_pose POSE\n");
        return 2;
    }
    static desktop::QtDesktop qtDesktop;
    desktop::installDesktop(&qtDesktop);
    rastest::ScriptedRasApi ras;
    installRasApi(&ras);

    const QByteArray pose(argv[1]);
    if (pose == "progress-dialing") {
        showProgress(ras, RASCS_Authenticate, 0);
    } else if (pose == "progress-failed") {
        showProgress(ras, RASCS_ConnectDevice, ERROR_HARDWARE_FAILURE);
    } else if (pose == "message-box") {
        QTimer::singleShot(0, [] {
            // A short text under the application title: the box is as wide as its caption.
            desktop::desktop().MsgBox(QStringLiteral("555-0101 is already listed"));
        });
    } else if (pose == "input-box") {
        QTimer::singleShot(0, [] {
            desktop::desktop().InputBox(QStringLiteral("Enter New Phone Number"),
                                        QStringLiteral("Edit Phone Number"),
                                        QStringLiteral("555-0101"));
        });
    } else {
        std::fprintf(stderr, "telvane_ui_pose: no pose %s\n", argv[1]);
        return 2;
    }
    return QApplication::exec();
}
