// SPDX-License-Identifier: GPL-3.0-or-later
// A program started by the pause benchmark. With a program folder: Telvane as it starts, a
// press of Dial on a number the exchange finds busy, and, from the moment the progress window
// shows "Line busy.", the CPU time this process and the connection-manager service use during
// the pause. With "--baseline": an empty Qt window, idle for the same time. Either prints
// "CPU_MS <this process> SERVICE_MS <the service, or 0>" and ends.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ras/RASEngine.h"
#include "tests/support/ProgramParts.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/main/frmMain.h"

namespace {

int measuredMs = 19500;  // within the 20 s pause, its last tick excluded

double ownCpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// utime + stime of another process of this user, from /proc; 0 when it cannot be read.
double processCpuMs(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 to 13 come first; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

pid_t servicePid() {
    const char* root = std::getenv("TELVANE_SYSTEM_ROOT");
    if (!root) return 0;
    std::ifstream file(std::string(root) + "/run/rasman.pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

// Measures from now for measuredMs, prints and ends at once.
void measure(pid_t service) {
    const double own = ownCpuMs();
    const double svc = processCpuMs(service);
    QTimer::singleShot(measuredMs, [=] {
        std::printf("CPU_MS %.3f SERVICE_MS %.3f\n", ownCpuMs() - own, processCpuMs(service) - svc);
        std::fflush(stdout);
        std::_Exit(0);
    });
}

// Starts the measurement when the progress window starts its pause.
class PauseWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (auto* f = qobject_cast<ui::FrmAsyncDial*>(o)) {
                QObject::connect(f->txtCallStatus, &QLineEdit::textChanged, f,
                                 [this](const QString& text) {
                                     if (text != QLatin1String("Line busy.") || started_) return;
                                     started_ = true;
                                     measure(servicePid());
                                 });
            }
        }
        return false;
    }

private:
    bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    if (argc > 2) measuredMs = std::atoi(argv[2]);
    const bool ticking = std::strcmp(argv[1], "--ticking") == 0;
    if (ticking || std::strcmp(argv[1], "--baseline") == 0) {
        QWidget window;
        window.resize(355, 117);
        QLabel label(&window);
        label.setGeometry(8, 51, 337, 17);
        QTimer tick;
        int seconds = 20;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            label.setText(QStringLiteral("Dialing the next number in %1 s").arg(--seconds));
        });
        if (ticking) tick.start(1000);
        window.show();
        QTimer::singleShot(0, [] { measure(0); });
        return QApplication::exec();
    }

    testing_support::composeProgram(argv[1]);
    ui::FrmMain& window = ui::frmMain();
    if (!window.Form_Load()) return 4;
    window.objRASEng->PhoneEntries(0)->setUserName("walker");
    window.objRASEng->PhoneEntries(0)->setPassword("open sesame");
    window.show();
    PauseWatch watch;
    app.installEventFilter(&watch);
    QTimer::singleShot(0, [&window] { window.cmdDial_Click(); });
    return QApplication::exec();
}
