// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasdlg/EntryDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/modem/EntrySettings.h"
#include "platform/modem/PortList.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasdlg/ProbeWindows.h"
#include "platform/win32/Wipe.h"

namespace rasdlg {

namespace {

// Held in a function-local static, so it exists from the first call on, whichever of
// setEntryDialogScript() and run() comes first. An empty function means the dialog runs without a
// script.
std::function<void(QDialog&)>& script() {
    static std::function<void(QDialog&)> s;
    return s;
}
// The counterpart of script() for the query and detect windows, read by runProbeWindow(). It is
// separate because those windows open on top of an entry dialog that may have a script of its own.
std::function<void(QDialog&)>& probeScript() {
    static std::function<void(QDialog&)> s;
    return s;
}
// What setProbeSettings() hands to the probe windows: the lock folder goes to both of them, the
// timing to the detect window only.
struct ProbeSettings {
    std::string lockDir;
    modem::DetectTiming timing;
};
ProbeSettings& probeSettings() {
    static ProbeSettings s;
    return s;
}
// An empty folder in the settings means none was set, and the default of modem::PortSettings
// applies. It is asked anew for each window, so a later setProbeSettings() takes effect at the
// next probe.
std::string lockDir() {
    return probeSettings().lockDir.empty() ? modem::PortSettings().lockDir
                                           : probeSettings().lockDir;
}

// Shows `window` modally, running the probe windows' script on it once it is up.
int runProbeWindow(QDialog& window) {
    // exec() blocks until the window closes, so the script is queued first and runs from the event
    // loop exec() starts. The QPointer and the second look at probeScript() cover a window
    // destroyed or a script cleared before the timer fires.
    if (probeScript()) {
        QPointer<QDialog> w(&window);
        QTimer::singleShot(0, &window, [w] {
            if (w && probeScript()) probeScript()(*w);
        });
    }
    return window.exec();
}

QString text(const std::string& s) { return QString::fromStdString(s); }

namespace k = modem::keys;

// The position of a key in kAll is also its position in ModemValues and in the table of defaults.
// An unknown key gives kAll.size(), one past the end, so callers that index with the result must
// pass a key that kAll holds.
std::size_t at(const char* key) {
    for (std::size_t i = 0; i < k::kAll.size(); ++i) {
        if (std::string_view(k::kAll[i]) == key) return i;
    }
    return k::kAll.size();
}

// Each key's value when the entry leaves it out, as the phonebook would write it.
std::string defaultValue(std::size_t i) {
    // Built once, on the first call, and indexed in the order of kAll. The display, the comparison
    // in sameValue() and the merge in modemValues() all take their defaults from here, so a
    // changed default changes what counts as left out of an entry.
    static const std::array<std::string, k::kAll.size()> d = [] {
        std::array<std::string, k::kAll.size()> v;
        v[at(k::Speed)] = std::to_string(modem::kDefaultSpeed);
        v[at(k::FlowControl)] = "hardware";
        v[at(k::DialMode)] = "tone";
        v[at(k::ResetString)] = modem::kDefaultResetString;
        v[at(k::InitString)] = modem::kDefaultInitString;
        v[at(k::ResponseTimeout)] = std::to_string(modem::kDefaultResponseSeconds);
        v[at(k::Speaker)] = "";
        v[at(k::SpeakerVolume)] = "medium";
        v[at(k::IdleDisconnect)] = "0";
        v[at(k::MaxConnectTime)] = "0";
        v[at(k::AllTraffic)] = "yes";
        v[at(k::Transcript)] = "failed";
        v[at(k::MobileBroadband)] = "no";
        v[at(k::Apn)] = "";
        v[at(k::AllowRoaming)] = "no";
        v[at(k::StatusPort)] = "";
        v[at(k::RegistrationTimeout)] = std::to_string(modem::kDefaultRegistrationSeconds);
        return v;
    }();
    return d[i];
}

// Whether two texts of a key say the same (57600 and " 57600", Hardware and hardware).
bool sameValue(std::size_t i, const std::string& a, const std::string& b) {
    const std::string& key = k::kAll[i];
    // Both texts are parsed, an empty one standing for the default, and the parsed values are
    // compared: an idle time of "" equals "0", as its default is "0". If either text cannot be
    // parsed, only identical texts are the same, so a faulty value is never taken for a good one.
    const auto same = [&](auto parse) {
        const auto pa = parse(a.empty() ? defaultValue(i) : a);
        const auto pb = parse(b.empty() ? defaultValue(i) : b);
        return pa && pb ? *pa == *pb : a == b;
    };
    if (key == k::Speed) return same(modem::parseSpeed);
    if (key == k::FlowControl) return same(modem::parseFlowControl);
    if (key == k::DialMode) return same(modem::parseDialMode);
    if (key == k::ResetString || key == k::InitString) return same(modem::parseCommand);
    if (key == k::ResponseTimeout) return same(modem::parseResponseSeconds);
    // The speaker has a third state beside on and off, leaving the modem as it is set, so an empty
    // text must not be replaced by a default here. Different spellings match only when both parse
    // and agree.
    if (key == k::Speaker) return a == b || (modem::parseOnOff(a) && modem::parseOnOff(a) == modem::parseOnOff(b));
    if (key == k::SpeakerVolume) return same(modem::parseVolume);
    if (key == k::IdleDisconnect || key == k::MaxConnectTime) return same(modem::parseMinutes);
    if (key == k::Transcript) return same(modem::parseTranscriptScope);
    if (key == k::AllTraffic || key == k::MobileBroadband || key == k::AllowRoaming)
        return same(modem::parseOnOff);
    if (key == k::Apn) return same(modem::parseApn);
    if (key == k::StatusPort) return same(modem::parsePortPath);
    if (key == k::RegistrationTimeout) return same(modem::parseRegistrationSeconds);
    // A key without a case above is compared letter by letter, so a mere change of spelling counts
    // as a change of value. A new key in kAll needs its parser named here to avoid that.
    return a == b;
}

std::vector<modem::PortChoice> devices() { return modem::listPorts(); }

void selectData(QComboBox* box, const QString& data) {
    // findData() gives -1 when no item carries the data; the box then keeps its choice, where
    // setting index -1 would leave it with none.
    const int i = box->findData(data);
    if (i >= 0) box->setCurrentIndex(i);
}

}  // namespace

// run() looks at the script when it starts, so it must be set before that. An empty function turns
// it off again.
void setEntryDialogScript(std::function<void(QDialog&)> s) { script() = std::move(s); }
void setProbeWindowScript(std::function<void(QDialog&)> s) { probeScript() = std::move(s); }
// Replaces both settings together. The folder is read when a probe window is made, so a window
// already open keeps the one it was given.
void setProbeSettings(std::string lockDir, modem::DetectTiming timing) {
    probeSettings() = {std::move(lockDir), std::move(timing)};
}

// Clears the PIN and the password; the user name and the refusal mark stay. The entry functions
// call this through a guard when they return, so copies made elsewhere, such as the text in the
// dialog's boxes, are not reached from here.
void EntrySecrets::wipe() {
    win32::wipe(simPin);
    win32::wipe(password);
}

// Builds the pages, fills them from `initial` and `secrets`, and connects the signals last. The
// initial device and modem values are also kept as the yardstick against which fields() and
// modemValues() decide what the user really changed. `validate` is called by confirm() at each
// press of OK, so it can judge against the phonebook of that moment.
EntryDialog::EntryDialog(bool editing, const Fields& initial,
                         std::function<std::string(const Fields&)> validate,
                         const Secrets& secrets)
    : validate_(std::move(validate)), initialDevice_(initial.device), initialModem_(initial.modem) {
    setObjectName(editing ? "frmEditEntry" : "frmNewEntry");
    // The system's own dialog: it speaks the user's language.
    setWindowTitle(editing ? tr("Edit Phonebook Entry") : tr("New Phonebook Entry"));
    setModal(true);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabEntry");
    auto* general = new QWidget(tabs_);
    general->setObjectName("pageGeneral");
    auto* modemPage = new QWidget(tabs_);
    modemPage->setObjectName("pageModem");
    tabs_->addTab(general, tr("&General"));
    tabs_->addTab(modemPage, tr("&Modem"));

    txtEntryName_ = new QLineEdit(text(initial.name), general);
    txtEntryName_->setObjectName("txtEntryName");
    txtPhoneNumber_ = new QLineEdit(text(initial.phoneNumber), general);
    txtPhoneNumber_->setObjectName("txtPhoneNumber");
    cboDevice_ = new QComboBox(general);
    cboDevice_->setObjectName("cboDevice");
    // Stays -1 until an item matches the entry's device; the first match is taken.
    int selected = -1;
    for (const modem::PortChoice& c : devices()) {
        const bool simulated = modem::isSimulatedModem(c.device);
        cboDevice_->addItem(simulated ? tr("Simulated modem (for trying Telvane out)") : text(c.label),
                            text(c.device));
        // A real port must match by its exact path. The simulated modem matches by kind, since an
        // entry may write it differently from the port list.
        const bool same = simulated ? modem::isSimulatedModem(initial.device)
                                    : c.device == initial.device;
        if (same && selected < 0) selected = cboDevice_->count() - 1;
    }
    // A device that is not in the list gets an item of its own. Without it the box would show
    // another port, and pressing OK would silently move the entry to that one.
    if (selected < 0) {
        cboDevice_->addItem(tr("%1 (not present)").arg(text(initial.device)), text(initial.device));
        selected = cboDevice_->count() - 1;
    }
    cboDevice_->setCurrentIndex(selected);
    chkMobile_ = new QCheckBox(tr("Mo&bile broadband: a 3G/4G modem with a SIM card"), general);
    chkMobile_->setObjectName("chkMobile");
    // A value that is missing or cannot be read shows as off.
    chkMobile_->setChecked(
        modem::parseOnOff(initial.modem[at(k::MobileBroadband)]).value_or(false));
    auto* generalForm = new QFormLayout(general);
    generalForm->addRow(tr("Entry &name:"), txtEntryName_);
    generalForm->addRow(tr("&Phone number:"), txtPhoneNumber_);
    generalForm->addRow(tr("&Device:"), cboDevice_);
    generalForm->addRow(chkMobile_);

    auto* mobilePage = new QWidget(tabs_);
    mobilePage->setObjectName("pageMobile");
    // The third page, so its index is 2. The constructor, mobileChanged() and confirm() address
    // the tabs by number: General 0, Modem 1, Mobile 2; a page put in between would shift them.
    tabs_->addTab(mobilePage, tr("M&obile"));
    // The modem page must exist before showModemValues() writes to its boxes. The mobile page is
    // not touched there and fills itself while it is built.
    buildModemPage(modemPage);
    showModemValues(initial.modem);
    buildMobilePage(mobilePage, initial, secrets);

    lblError_ = new QLabel(this);
    lblError_->setObjectName("lblError");
    lblError_->setStyleSheet("color: #b00000");
    lblError_->setWordWrap(true);
    lblError_->hide();
    cmdOK_ = new QPushButton(tr("OK"), this);
    cmdOK_->setObjectName("cmdOK");
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(tr("Cancel"), this);
    cmdCancel_->setObjectName("cmdCancel");

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(lblError_);
    layout->addLayout(buttons);

    connect(cmdOK_, &QPushButton::clicked, this, &EntryDialog::confirm);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only after the boxes are filled: filling them changes the index and the tick, and
    // deviceChanged() needs cmdQuery_, which does not exist until the modem page is built.
    connect(cboDevice_, &QComboBox::currentIndexChanged, this, [this] { deviceChanged(); });
    connect(chkMobile_, &QCheckBox::toggled, this, [this] { mobileChanged(); });
    // The signals missed the initial state, so it is applied by hand. For the mobile tab only the
    // enabling is done, not mobileChanged(), which would also put a number into an empty phone box
    // just because the dialog opened.
    deviceChanged();
    tabs_->setTabEnabled(2, mobile());
}

bool EntryDialog::mobile() const { return chkMobile_->isChecked(); }

void EntryDialog::buildMobilePage(QWidget* page, const Fields& initial, const Secrets& secrets) {
    const auto& values = initial.modem;
    txtApn_ = new QLineEdit(text(values[at(k::Apn)]).trimmed(), page);
    txtApn_->setObjectName("txtApn");
    txtApn_->setPlaceholderText(tr("as the operator gives it, such as internet"));
    txtPin_ = new QLineEdit(text(secrets.simPin), page);
    txtPin_->setObjectName("txtPin");
    txtPin_->setEchoMode(QLineEdit::Password);
    txtPin_->setPlaceholderText(tr("4 to 8 digits; empty to type it when dialling"));
    // The PIN as first shown; secrets() compares the box with it to tell whether a refusal still
    // applies.
    initialPin_ = secrets.simPin;
    lblPinRefused_ = new QLabel(tr("The SIM refused this PIN: type the right one."), page);
    lblPinRefused_->setObjectName("lblPinRefused");
    lblPinRefused_->setStyleSheet("color: #b00000");
    // Also serves as the record of the refusal: secrets() asks this label whether it is hidden.
    lblPinRefused_->setVisible(secrets.simPinRefused);
    txtUserName_ = new QLineEdit(text(secrets.userName), page);
    txtUserName_->setObjectName("txtUserName");
    txtUserName_->setPlaceholderText(tr("most operators need none"));
    txtPassword_ = new QLineEdit(text(secrets.password), page);
    txtPassword_->setObjectName("txtPassword");
    txtPassword_->setEchoMode(QLineEdit::Password);
    chkRoaming_ = new QCheckBox(tr("Dial while &roaming without asking"), page);
    chkRoaming_->setObjectName("chkRoaming");
    chkRoaming_->setToolTip(tr("Off, Telvane asks before it dials on a network abroad, where "
                               "calls may cost more."));
    chkRoaming_->setChecked(modem::parseOnOff(values[at(k::AllowRoaming)]).value_or(false));
    cboStatusPort_ = new QComboBox(page);
    cboStatusPort_->setObjectName("cboStatusPort");
    cboStatusPort_->addItem(tr("None: the signal is read before dialling only"), QString());
    // A path that does not parse is treated like no port at all and shows as None.
    const std::string port = modem::parsePortPath(values[at(k::StatusPort)]).value_or("");
    // True from the start when there is no port to look for, so that no "not present" item is
    // added for it.
    bool found = port.empty();
    for (const modem::PortChoice& c : devices()) {
        // The second port is one for AT commands beside the call, so only real ports are offered.
        if (modem::isSimulatedModem(c.device)) continue;
        cboStatusPort_->addItem(text(c.label), text(c.device));
        found = found || c.device == port;
    }
    // As with the device, a port that is unplugged keeps an item, so that editing something else
    // does not drop it from the entry.
    if (!found) cboStatusPort_->addItem(tr("%1 (not present)").arg(text(port)), text(port));
    selectData(cboStatusPort_, text(port));
    cboStatusPort_->setToolTip(tr("A USB modem often has a second port for commands: on it the "
                                  "signal and the operator are read again while connected."));

    auto* form = new QFormLayout();
    form->addRow(tr("&Access point name (APN):"), txtApn_);
    form->addRow(tr("SIM P&IN:"), txtPin_);
    form->addRow(QString(), lblPinRefused_);
    form->addRow(tr("&User name:"), txtUserName_);
    form->addRow(tr("Pass&word:"), txtPassword_);
    form->addRow(tr("Second AT &port:"), cboStatusPort_);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(chkRoaming_);
    layout->addStretch();
}

// Runs when the tick changes. Unticking only disables the page: its boxes and the phone number
// keep their text, so ticking it again brings back what was typed.
void EntryDialog::mobileChanged() {
    tabs_->setTabEnabled(2, mobile());
    // A packet call's number, where the entry has none yet.
    if (mobile() && txtPhoneNumber_->text().trimmed().isEmpty())
        txtPhoneNumber_->setText(QString::fromLatin1(modem::kMobileNumber));
}

// Gives the first problem of the mobile page, or an empty text when there is none. With mobile
// broadband off the page is not checked, since the user could not reach the faulty box on a
// disabled tab.
QString EntryDialog::mobileProblem() const {
    if (!mobile()) return {};
    if (!modem::parseApn(txtApn_->text().toStdString()))
        return tr("The access point name may hold letters, digits, '-' and '_', in parts "
                  "between dots, and at most %1 characters.")
            .arg(modem::kMaxApnLength);
    // Compares item data, the device paths, not the captions. Empty data is the None item and
    // never clashes with the device.
    const std::string port = cboStatusPort_->currentData().toString().toStdString();
    if (!port.empty() && port == chosenDevice())
        return tr("The second AT port must be another port of the modem than its device.");
    const std::string pin = txtPin_->text().toStdString();
    // Empty is allowed and means that the PIN is asked for when dialling.
    if (!pin.empty() && !modem::validPin(pin))
        return tr("The SIM PIN must be %1 to %2 digits, or empty to type it when dialling.")
            .arg(modem::kMinPinLength)
            .arg(modem::kMaxPinLength);
    return {};
}

void EntryDialog::buildModemPage(QWidget* page) {
    cboSpeed_ = new QComboBox(page);
    cboSpeed_->setObjectName("cboSpeed");
    // The list is only a choice of usual speeds. Since anything can be typed, modemProblem() has
    // to check the text.
    cboSpeed_->setEditable(true);
    for (int s : {300, 1200, 2400, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        cboSpeed_->addItem(QString::number(s));
    cboFlowControl_ = new QComboBox(page);
    cboFlowControl_->setObjectName("cboFlowControl");
    // The caption is translated, while the data is the word that goes into the entry.
    // modemValues() and showModemValues() work with the data only, so a changed data word changes
    // what is stored and what is found again.
    cboFlowControl_->addItem(tr("Hardware (RTS/CTS)"), QStringLiteral("hardware"));
    cboFlowControl_->addItem(tr("None"), QStringLiteral("none"));
    cboDialMode_ = new QComboBox(page);
    cboDialMode_->setObjectName("cboDialMode");
    cboDialMode_->addItem(tr("Tone"), QStringLiteral("tone"));
    cboDialMode_->addItem(tr("Pulse"), QStringLiteral("pulse"));
    txtResetString_ = new QLineEdit(page);
    txtResetString_->setObjectName("txtResetString");
    txtResetString_->setPlaceholderText(QString::fromLatin1(modem::kDefaultResetString));
    txtInitString_ = new QLineEdit(page);
    txtInitString_->setObjectName("txtInitString");
    txtInitString_->setPlaceholderText(QString::fromLatin1(modem::kDefaultInitString));
    txtResponseTimeout_ = new QLineEdit(page);
    txtResponseTimeout_->setObjectName("txtResponseTimeout");
    cboSpeaker_ = new QComboBox(page);
    cboSpeaker_->setObjectName("cboSpeaker");
    // Empty data stands for the state in which the entry does not say on or off; showModemValues()
    // selects it when the speaker value does not parse.
    cboSpeaker_->addItem(tr("As the modem is set"), QString());
    cboSpeaker_->addItem(tr("On while dialing"), QStringLiteral("on"));
    cboSpeaker_->addItem(tr("Off"), QStringLiteral("off"));
    cboVolume_ = new QComboBox(page);
    cboVolume_->setObjectName("cboVolume");
    cboVolume_->addItem(tr("Low"), QStringLiteral("low"));
    cboVolume_->addItem(tr("Medium"), QStringLiteral("medium"));
    cboVolume_->addItem(tr("High"), QStringLiteral("high"));
    txtIdleMinutes_ = new QLineEdit(page);
    txtIdleMinutes_->setObjectName("txtIdleMinutes");
    txtMaxMinutes_ = new QLineEdit(page);
    txtMaxMinutes_->setObjectName("txtMaxMinutes");
    chkAllTraffic_ = new QCheckBox(tr("&Use this connection for all traffic"), page);
    chkAllTraffic_->setObjectName("chkAllTraffic");
    chkAllTraffic_->setToolTip(tr("The connection takes the default route from Wi-Fi or "
                                  "Ethernet while it is up. Off, only what the network "
                                  "behind the modem serves goes over it."));
    chkTranscriptAll_ = new QCheckBox(tr("&Keep a transcript of every call"), page);
    chkTranscriptAll_->setObjectName("chkTranscriptAll");
    chkTranscriptAll_->setToolTip(
        tr("What the modem and pppd say on a call is kept for the call history's Save "
           "Transcript, to attach to a bug report. Off, only for calls that fail. Passwords "
           "and PINs are never kept."));
    cmdQuery_ = new QPushButton(tr("&Query Modem…"), page);
    cmdQuery_->setObjectName("cmdQuery");
    cmdDetect_ = new QPushButton(tr("De&tect…"), page);
    cmdDetect_->setObjectName("cmdDetect");

    // Each number box with its unit behind it.
    const auto withUnit = [page](QLineEdit* box, const QString& unit) {
        // The row is made without a parent; the form layout takes it over when addRow() is given
        // it.
        box->setMaximumWidth(80);
        auto* row = new QHBoxLayout();
        row->addWidget(box);
        row->addWidget(new QLabel(unit, page));
        row->addStretch();
        return row;
    };
    auto* speaker = new QHBoxLayout();
    speaker->addWidget(cboSpeaker_);
    auto* volumeLabel = new QLabel(tr("&Volume:"), page);
    volumeLabel->setBuddy(cboVolume_);
    speaker->addWidget(volumeLabel);
    speaker->addWidget(cboVolume_);
    speaker->addStretch();
    auto* probes = new QHBoxLayout();
    probes->addWidget(cmdQuery_);
    probes->addWidget(cmdDetect_);
    probes->addStretch();

    auto* form = new QFormLayout();
    form->addRow(tr("&Speed (bit/s):"), cboSpeed_);
    form->addRow(tr("&Flow control:"), cboFlowControl_);
    form->addRow(tr("Dia&ling:"), cboDialMode_);
    form->addRow(tr("&Reset string:"), txtResetString_);
    form->addRow(tr("&Init string:"), txtInitString_);
    // Rows whose field is a box with its unit: the label's access key reaches the box.
    const auto labelFor = [page](const QString& caption, QWidget* buddy) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(buddy);
        return label;
    };
    form->addRow(labelFor(tr("Response &timeout:"), txtResponseTimeout_),
                 withUnit(txtResponseTimeout_, tr("seconds")));
    form->addRow(labelFor(tr("S&peaker:"), cboSpeaker_), speaker);
    form->addRow(labelFor(tr("Disconnect when i&dle for:"), txtIdleMinutes_),
                 withUnit(txtIdleMinutes_, tr("minutes (0: never)")));
    form->addRow(labelFor(tr("Ma&ximum call time:"), txtMaxMinutes_),
                 withUnit(txtMaxMinutes_, tr("minutes (0: no limit)")));
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(chkAllTraffic_);
    layout->addWidget(chkTranscriptAll_);
    layout->addLayout(probes);
    layout->addStretch();

    connect(cboSpeaker_, &QComboBox::currentIndexChanged, this,
            [this] { cboVolume_->setEnabled(cboSpeaker_->currentData().toString() == "on"); });
    connect(cmdQuery_, &QPushButton::clicked, this, &EntryDialog::queryModem);
    connect(cmdDetect_, &QPushButton::clicked, this, &EntryDialog::detectModems);
}

void EntryDialog::showModemValues(const ModemValues& values) {
    // An empty value shows its default. A text that is present is shown as it stands even if it is
    // faulty, so that the user sees it and modemProblem() can name it.
    const auto shown = [&](const char* key) {
        const std::string& v = values[at(key)];
        return text(v.empty() ? defaultValue(at(key)) : v).trimmed();
    };
    cboSpeed_->setCurrentText(shown(k::Speed));
    const auto pick = [&](QComboBox* box, const char* key, auto parse, auto word) {
        const std::string& v = values[at(key)];
        // A choice box cannot show a faulty word, so it falls back to the default's item. If an
        // entry holds an unreadable flow control, the box shows hardware, and OK then stores
        // "hardware" in place of the old text.
        const auto parsed = parse(v.empty() ? defaultValue(at(key)) : v);
        selectData(box, parsed ? word(*parsed) : text(defaultValue(at(key))));
    };
    pick(cboFlowControl_, k::FlowControl, modem::parseFlowControl,
         [](bool hardware) { return hardware ? QStringLiteral("hardware") : QStringLiteral("none"); });
    pick(cboDialMode_, k::DialMode, modem::parseDialMode,
         [](bool pulse) { return pulse ? QStringLiteral("pulse") : QStringLiteral("tone"); });
    txtResetString_->setText(shown(k::ResetString));
    txtInitString_->setText(shown(k::InitString));
    txtResponseTimeout_->setText(shown(k::ResponseTimeout));
    const auto speaker = modem::parseOnOff(values[at(k::Speaker)]);
    selectData(cboSpeaker_, !speaker ? QString() : *speaker ? QStringLiteral("on") : QStringLiteral("off"));
    pick(cboVolume_, k::SpeakerVolume, modem::parseVolume,
         [](modem::Volume v) { return text(modem::volumeWord(v)); });
    // Set by hand as well, because the signal connected in buildModemPage() comes only when the
    // index changes, and the first item may already be the right one.
    cboVolume_->setEnabled(cboSpeaker_->currentData().toString() == "on");
    txtIdleMinutes_->setText(shown(k::IdleDisconnect));
    txtMaxMinutes_->setText(shown(k::MaxConnectTime));
    const auto all = modem::parseOnOff(values[at(k::AllTraffic)]);
    // Without a readable value the box is ticked, in line with the default "yes".
    chkAllTraffic_->setChecked(all.value_or(true));
    chkTranscriptAll_->setChecked(
        modem::parseTranscriptScope(values[at(k::Transcript)]).value_or(false));
}

// Works in two steps: `now` takes what the widgets say, then `out` is merged with initialModem_,
// so that opening an entry and pressing OK does not rewrite texts nobody changed.
EntryDialog::ModemValues EntryDialog::modemValues() const {
    ModemValues now;
    now[at(k::Speed)] = cboSpeed_->currentText().trimmed().toStdString();
    now[at(k::FlowControl)] = cboFlowControl_->currentData().toString().toStdString();
    now[at(k::DialMode)] = cboDialMode_->currentData().toString().toStdString();
    now[at(k::ResetString)] = txtResetString_->text().trimmed().toStdString();
    now[at(k::InitString)] = txtInitString_->text().trimmed().toStdString();
    now[at(k::ResponseTimeout)] = txtResponseTimeout_->text().trimmed().toStdString();
    now[at(k::Speaker)] = cboSpeaker_->currentData().toString().toStdString();
    now[at(k::SpeakerVolume)] = cboVolume_->currentData().toString().toStdString();
    now[at(k::IdleDisconnect)] = txtIdleMinutes_->text().trimmed().toStdString();
    now[at(k::MaxConnectTime)] = txtMaxMinutes_->text().trimmed().toStdString();
    now[at(k::AllTraffic)] = chkAllTraffic_->isChecked() ? "yes" : "no";
    now[at(k::Transcript)] = chkTranscriptAll_->isChecked() ? "all" : "failed";
    now[at(k::MobileBroadband)] = chkMobile_->isChecked() ? "yes" : "no";
    now[at(k::Apn)] = txtApn_->text().trimmed().toStdString();
    now[at(k::AllowRoaming)] = chkRoaming_->isChecked() ? "yes" : "no";
    now[at(k::StatusPort)] = cboStatusPort_->currentData().toString().toStdString();
    // No widget shows this value, so it is carried over; otherwise saving the dialog would lose
    // it.
    now[at(k::RegistrationTimeout)] = initialModem_[at(k::RegistrationTimeout)];
    // What says the same as before stays as it was written; a default the entry never had
    // stays out of the file.
    ModemValues out;
    // An entry with "Hardware" whose box gives "hardware" keeps "Hardware". One without an idle
    // time shows "0", which equals the default, and stays empty. One with all traffic "yes" that
    // is unticked gets "no".
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (sameValue(i, now[i], initialModem_[i])) {
            out[i] = initialModem_[i];
        } else if (initialModem_[i].empty() && now[i] == defaultValue(i)) {
            // Reached when the default's own text does not parse: sameValue() then compares ""
            // with the shown default as plain text and sees a difference that is none.
            out[i].clear();
        } else {
            out[i] = now[i];
        }
    }
    // A volume only matters with the speaker on.
    if (out[at(k::Speaker)] != "on" && initialModem_[at(k::SpeakerVolume)].empty())
        out[at(k::SpeakerVolume)].clear();
    return out;
}

// Checks the merged values, not the boxes, so an empty text passes as the default, while a faulty
// text that came with the entry is reported even if the user never touched it. Flow control,
// dialling, speaker and volume need no check, as their boxes offer fixed words only.
QString EntryDialog::modemProblem() const {
    const ModemValues v = modemValues();
    const auto bad = [&](const char* key, auto parse) {
        const std::string& s = v[at(key)];
        return !s.empty() && !parse(s);
    };
    if (bad(k::Speed, modem::parseSpeed))
        return tr("The speed must be one a serial line offers, such as 9600, 57600 or 115200 "
                  "bit/s.");
    if (bad(k::ResetString, modem::parseCommand))
        return tr("The reset string must be one modem command line: AT and at most %1 "
                  "characters in all, without a dial command.")
            .arg(modem::kMaxCommandLength);
    if (bad(k::InitString, modem::parseCommand))
        return tr("The init string must be one modem command line: AT and at most %1 "
                  "characters in all, without a dial command.")
            .arg(modem::kMaxCommandLength);
    if (bad(k::ResponseTimeout, modem::parseResponseSeconds))
        return tr("The response timeout must be a whole number of seconds from 1 to %1.")
            .arg(modem::kMaxResponseSeconds);
    if (bad(k::IdleDisconnect, modem::parseMinutes))
        return tr("The idle time must be a whole number of minutes from 0 (never) to %1.")
            .arg(modem::kMaxCallMinutes);
    if (bad(k::MaxConnectTime, modem::parseMinutes))
        return tr("The maximum call time must be a whole number of minutes from 0 (no limit) "
                  "to %1.")
            .arg(modem::kMaxCallMinutes);
    return {};
}

std::string EntryDialog::chosenDevice() const {
    // The item's data is the device path; its caption may be a label, a translation or carry "(not
    // present)".
    return cboDevice_->currentData().toString().toStdString();
}

void EntryDialog::deviceChanged() {
    // Query Modem asks the port chosen; the simulated modem has nothing to say.
    cmdQuery_->setEnabled(modem::isSerialLine(chosenDevice()));
}

// Changes nothing, so confirm() can call it for each check and the caller once more after run().
// The name and number are given as typed, untrimmed.
EntryDialog::Fields EntryDialog::fields() const {
    std::string device = chosenDevice();
    // An entry kept on the simulated modem keeps Device= as it was written ("Modem").
    if (modem::isSimulatedModem(device) && modem::isSimulatedModem(initialDevice_) &&
        !initialDevice_.empty()) {
        device = initialDevice_;
    }
    return {txtEntryName_->text().toStdString(), txtPhoneNumber_->text().toStdString(), device,
            modemValues()};
}

EntryDialog::Secrets EntryDialog::secrets() const {
    Secrets out;
    // With mobile broadband off the page's texts are not handed out. The caller then finds the
    // entry is not mobile and forgets a stored PIN, without comparing these blank secrets with the
    // old ones.
    if (!mobile()) return out;
    out.simPin = txtPin_->text().toStdString();
    // Asks isHidden(), not isVisible(): a label on a tab that is not in front, or in a dialog
    // already closed, is not visible although it was never hidden. A PIN typed anew clears the
    // mark; the same PIN keeps it.
    out.simPinRefused = !lblPinRefused_->isHidden() && out.simPin == initialPin_;
    out.userName = txtUserName_->text().toStdString();
    out.password = txtPassword_->text().toStdString();
    return out;
}

// OK is connected here instead of to accept(), so the dialog closes only when no check objects.
// The checks run in tab order and stop at the first problem, whose tab is brought to the front
// with its sentence below.
void EntryDialog::confirm() {
    std::string problem = validate_ ? validate_(fields()) : std::string();
    QString shown;
    if (!problem.empty()) {
        // The checks' sentences are marked for translation where they are made.
        shown = tr(problem.c_str());
        // The validator that the entry functions pass looks at the name and the phone number, both
        // on the General page.
        tabs_->setCurrentIndex(0);
    } else if (const QString modemIssue = modemProblem(); !modemIssue.isEmpty()) {
        shown = modemIssue;
        tabs_->setCurrentIndex(1);
    } else if (const QString mobileIssue = mobileProblem(); !mobileIssue.isEmpty()) {
        shown = mobileIssue;
        tabs_->setCurrentIndex(2);
    }
    if (!shown.isEmpty()) {
        lblError_->setText(shown);
        lblError_->show();
        return;
    }
    accept();
}

void EntryDialog::queryModem() {
    const std::string device = chosenDevice();
    // The button is disabled for such a device already; this keeps the rule for any other way of
    // getting here.
    if (!modem::isSerialLine(device)) return;
    const auto speed = modem::parseSpeed(cboSpeed_->currentText().toStdString());
    // Takes the speed in the box, even if not saved yet; one that does not parse gives way to the
    // default, so a query needs no valid page.
    QueryWindow window(device, speed.value_or(modem::kDefaultSpeed), lockDir(), this);
    runProbeWindow(window);
}

void EntryDialog::detectModems() {
    std::vector<DetectWindow::Port> ports;
    // Takes the ports from the device box instead of listing them again, so that whatever is found
    // has an item that can be selected below. A serial device marked as not present is included.
    for (int i = 0; i < cboDevice_->count(); ++i) {
        const std::string device = cboDevice_->itemData(i).toString().toStdString();
        if (modem::isSerialLine(device)) ports.push_back({device, cboDevice_->itemText(i).toStdString()});
    }
    const auto init = modem::parseCommand(txtInitString_->text().toStdString());
    DetectWindow window(ports, init.value_or(""), lockDir(), probeSettings().timing, this);
    // Closing the window without a choice leaves each box as it was.
    if (runProbeWindow(window) != QDialog::Accepted || !window.chosen()) return;
    const modem::DetectResult& r = *window.chosen();
    // Changing the device here also runs deviceChanged(), which brings the Query button up to
    // date. The results only fill the boxes: they go through the same checks as typed text and are
    // stored after OK.
    selectData(cboDevice_, text(r.device));
    cboSpeed_->setCurrentText(QString::number(r.speed));
    txtResetString_->setText(text(r.resetString));
    // A result without an init string leaves the user's own in place.
    if (!r.initString.empty()) txtInitString_->setText(text(r.initString));
}

bool EntryDialog::run() {
    // Queued before exec() for the same reason as in runProbeWindow(): exec() does not return
    // until the dialog is closed.
    if (script()) {
        QPointer<EntryDialog> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && script()) script()(*self);
        });
    }
    // Cancel and closing the window both give false. The widgets live as long as the dialog
    // object, so fields() and secrets() can still be read after this returns.
    return exec() == QDialog::Accepted;
}

}  // namespace rasdlg
