// frmAsyncDial: the small modal window open while an asynchronous call is set up. It polls
// the call's state once a second, shows it in words, offers to hang up or try the next
// number, and closes itself with the outcome ("BUSY", "RETRY", "CONNECTED") in strResult.
#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace ui {

class FrmAsyncDial : public QDialog {
    Q_OBJECT

public:
    explicit FrmAsyncDial(QWidget* parent = nullptr);

    QLabel* lblCallStatus = nullptr;
    QLabel* lblDialing = nullptr;
    QLineEdit* txtCallStatus = nullptr;
    QPushButton* cmdHangUp = nullptr;
    QPushButton* cmdTryNext = nullptr;
    QPushButton* cmdClose = nullptr;
    QTimer* tmrGetConnStatus = nullptr;

    // The call's RAS handle in hex digits, written by the caller before the show.
    QString Tag;

    // Event handlers. Activate runs when the window is shown and whenever it becomes the
    // active window again after another window of the program had taken over.
    void Form_Activate();
    void cmdHangUp_Click();
    void cmdTryNext_Click();
    void cmdClose_Click();
    // One status poll; the timer calls it once per interval.
    void tmrGetConnStatus_Timer();

    // Unloads the window (every way out ends here): polling stops, the pointer goes back.
    void Unload();
    bool isUnloaded() const { return unloaded_; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // A new font (or style) lays the controls out again.
    void changeEvent(QEvent* e) override;
    // Escape has no meaning here: the window has no Cancel button.
    void reject() override {}

private:
    void Form_Load();
    void layOutControls();
    void showFailure();

    bool unloaded_ = false;
    bool activated_ = false;
    bool lostToOwnWindow_ = false;
};

// The progress window, loaded in its design state when it is not loaded.
FrmAsyncDial& frmAsyncDial();
bool frmAsyncDialLoaded();
// Unloads the window if it is loaded; the next use loads a fresh one.
void unloadFrmAsyncDial();

// The Close on Connection option that a window seeing the call up obeys, read at that tick:
// the main window gives its menu item when it is made. Without one the window stays open.
void setCloseOnConnectionOption(const QAction* option);

}  // namespace ui
