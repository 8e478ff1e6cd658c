// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial/DialCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/dial/Output.h"
#include "app/dial/Password.h"
#include "dialplan/DialPlan.h"
#include "dialplan/RedialPolicy.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"
#include "ras/CallHistory.h"
#include "ras/ConnectionDetails.h"
#include "ras/Layouts.h"
#include "ras/MobileEntry.h"
#include "ras/RASEngine.h"
#include "ras/RaisedError.h"
#include "ras/RasApi.h"
#include "ras/StateText.h"
#include "ras/TrimAtNul.h"
#include "ras/UiHooks.h"
#include "settings/RedialSettings.h"
#include "settings/Settings.h"
#include "translations/Translations.h"

namespace dialcli {

namespace {

// 0, or why the run is to stop (set from a signal handler).
constexpr sig_atomic_t kStopSignal = 1;
constexpr sig_atomic_t kStopOutputClosed = 2;
volatile sig_atomic_t stopRequested = 0;

// The status is read this often while a call is set up: often enough that each stage of the
// exchange is seen, rarely enough to cost nothing.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

bool stopped() { return stopRequested != 0; }

// The sentences of our own speak the user's language; the states of the call and the
// system's texts for its codes stay as they stand.
constexpr i18n::Said<std::string> said{"telvane-dial"};

// The system's text for a code, up to its NUL, as RasGetErrorStringA gives it.
std::string errorText(std::uint32_t code) {
    if (code == ERROR_USER_DISCONNECTION && stopped())
        return said(QT_TRANSLATE_NOOP("telvane-dial", "The call was stopped."));
    std::string buffer(256, '\0');
    if (rasApi().RasGetErrorStringA(code, buffer.data(), 256) != 0)
        return said(QT_TRANSLATE_NOOP("telvane-dial", "System error."));
    return ras::TrimAtNul(buffer);
}

void reportFailure(std::ostream& err, std::uint32_t code, const std::string& text) {
    err << "telvane-dial: error " << code << ": " << text << std::endl;
}

// A failed call: its code and the system's text, then the sentence of why, when the line or
// the checks before it gave one (a real line's failure, a set-up check that failed).
void reportFailure(std::ostream& err, std::uint32_t code, const std::string& text,
                   const std::string& detail) {
    reportFailure(err, code, text);
    if (!detail.empty()) err << "telvane-dial: " << detail << std::endl;
}

void reportFailure(std::ostream& err, std::uint32_t code) {
    reportFailure(err, code, errorText(code));
    // What the stand-in said of why (the set-up a serial line lacks), once, after the code.
    if (!win32::failureDetail().empty()) {
        err << "telvane-dial: " << win32::failureDetail() << std::endl;
        win32::clearFailureDetail();
    }
}

// The plain code of an error the object model raised.
std::uint32_t codeOf(const ras::RaisedError& e, ras::RASEngine* engine) {
    const auto base = static_cast<std::uint32_t>(ras::kObjectErrorBase);
    const auto number = static_cast<std::uint32_t>(e.Number);
    if (number > base && number - base < 0x10000) return number - base;
    if (engine && engine->RASError()->ErrorNumber() != 0)
        return static_cast<std::uint32_t>(engine->RASError()->ErrorNumber());
    return ERROR_GEN_FAILURE;
}

// What ends a dial from outside its calls.
enum class Halt { None, Stopped, OutputClosed, TimedOut };

// Watches for those: a stop signal, the output's reader gone, the time of --timeout up.
class RunWatch {
public:
    explicit RunWatch(int outputFd) : outputFd_(outputFd) {}

    // The time of the whole dial starts now (with every attempt and pause in it).
    void startClock(std::optional<int> seconds) {
        if (seconds) deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
    }
    Halt halt() const {
        if (stopRequested == kStopOutputClosed) return Halt::OutputClosed;
        if (stopRequested != 0) return Halt::Stopped;
        if (outputFd_ >= 0 && readerGone(outputFd_)) {
            stopRequested = kStopOutputClosed;
            return Halt::OutputClosed;
        }
        if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) return Halt::TimedOut;
        return Halt::None;
    }

private:
    int outputFd_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The lines a dial and the other shapes write to standard output: in words, or, with
// --terse, as fields for scripts ("dialing:9, 555-0101", "state:Port Successfully Opened").
class Lines {
public:
    Lines(std::ostream& out, bool terse) : out_(out), terse_(terse) {}

    bool terse() const { return terse_; }
    std::ostream& out() { return out_; }

    void dialing(const std::string& number) {
        if (terse_) {
            out_ << terseLine({"dialing", number}) << std::endl;
            return;
        }
        // The caption's own words, "Dialing: " and the number.
        out_ << "Dialing: "
             << (number.empty()
                     ? said(QT_TRANSLATE_NOOP("telvane-dial", "the phonebook's number"))
                     : number)
             << std::endl;
    }
    void state(std::uint32_t state) {
        const char* text = ras::connectStateText(state);
        if (terse_) {
            out_ << terseLine({"state", text}) << std::endl;
        } else {
            out_ << text << std::endl;
        }
    }
    // A busy line: the next number follows after `pause` seconds.
    void nextNumber(std::uint32_t code, int pause) {
        if (terse_) {
            out_ << terseLine({"next", std::to_string(code), errorText(code),
                               std::to_string(pause)})
                 << std::endl;
            return;
        }
        // The system's text for the code, then our own sentence.
        out_ << errorText(code) << ' '
             << (pause > 0
                     ? said(QT_TRANSLATE_NOOP("telvane-dial", "Trying the next number in %1 s."),
                            {std::to_string(pause)})
                     : said(QT_TRANSLATE_NOOP("telvane-dial", "Trying the next number.")))
             << std::endl;
    }
    void connected(const std::string& name) {
        aboutConnection("connected", QT_TRANSLATE_NOOP("telvane-dial", "Connected to %1."), name);
    }
    void alreadyConnected(const std::string& name) {
        aboutConnection("already-connected",
                        QT_TRANSLATE_NOOP("telvane-dial", "You are already connected to %1."),
                        name);
    }
    void disconnected(const std::string& name) {
        aboutConnection("disconnected", QT_TRANSLATE_NOOP("telvane-dial", "Disconnected from %1."),
                        name);
    }
    // No connection is up: a sentence, or, for a script, nothing.
    void noneUp() {
        if (!terse_)
            out_ << said(QT_TRANSLATE_NOOP("telvane-dial", "No connections are up.")) << std::endl;
    }

private:
    // What became of a connection: "KIND:NAME" for a script, else the sentence with the name.
    void aboutConnection(const char* kind, const char* sentence, const std::string& name) {
        if (terse_) {
            out_ << terseLine({kind, name}) << std::endl;
        } else {
            out_ << said(sentence, {name}) << std::endl;
        }
    }

    std::ostream& out_;
    bool terse_;
};

// The window hooks of the object model for a terminal: the dial's caption and each state of
// the call are lines of output, and the modal show is a loop that reads the call's status
// until it is connected, has failed, or the run is halted. A failed or halted call is hung
// up, as the progress window does, and its code kept.
class ConsoleProgress final : public ras::ProgressWindow {
public:
    ConsoleProgress(Lines& lines, const RunWatch& watch) : lines_(lines), watch_(watch) {}

    // The number the phonebook dials when the call names none.
    void setPhonebookNumber(std::string number) { phonebookNumber_ = std::move(number); }

    // "Dialing: " and the number (the prefix and number of the list, blanks around them
    // dropped); without a number RAS dials the phonebook's own, which is shown instead.
    void setDialingCaption(const std::string& caption) override {
        constexpr std::string_view kCaption = "Dialing:";
        std::string_view number = caption;
        if (number.substr(0, kCaption.size()) == kCaption) number.remove_prefix(kCaption.size());
        std::string shown = dialplan::triedName(number);
        lines_.dialing(shown.empty() ? phonebookNumber_ : shown);
        connected_ = false;
        error_ = 0;
        detail_.clear();
        halt_ = Halt::None;
        handle_ = 0;
        question_ = ras::MobileQuestion();
    }
    // Any non-zero handle makes RasDialA asynchronous; the stand-in posts nothing to it.
    std::uintptr_t windowHandle() override { return 1; }
    void setTag(const std::string& tag) override {
        handle_ = static_cast<HRASCONN>(std::strtoul(tag.c_str(), nullptr, 16));
        lastCall = handle_;
    }
    // The handle of the last call placed, for its transcript.
    static inline HRASCONN lastCall = 0;
    void showModal() override {
        const ras::RasConnStatusLayout& layout = ras::layout::rasConnStatus();
        DWORD shown = INVALID_DWORD;
        for (;;) {
            if (const Halt h = watch_.halt(); h != Halt::None) {
                rasApi().RasHangUpA(handle_);
                halt_ = h;
                error_ = h == Halt::TimedOut ? ERROR_REQUEST_TIMEOUT : ERROR_USER_DISCONNECTION;
                return;
            }
            ras::Block status(layout.size, 0);
            ras::writeDword(status.data(), layout.dwSize, static_cast<std::uint32_t>(layout.size));
            const DWORD r = rasApi().RasGetConnectStatusA(handle_, status.data());
            if (r != 0) {
                error_ = r;
                rasApi().RasHangUpA(handle_);
                return;
            }
            const DWORD state = ras::readDword(status.data(), layout.rasconnstate);
            const DWORD dwError = ras::readDword(status.data(), layout.dwError);
            if (dwError != 0 && dwError != PENDING) {
                error_ = dwError;
                ras::ConnectionDetails details;
                if (ras::ReadConnectionDetails(handle_, details) == 0)
                    detail_ = details.FailureDetail;
                // What a mobile-broadband dial waits for, read while the call still says.
                if (dwError == ERROR_INTERACTIVE_MODE) question_ = ras::ReadMobileQuestion(handle_);
                rasApi().RasHangUpA(handle_);
                return;
            }
            if (state != shown) {
                lines_.state(state);
                shown = state;
            }
            if (state == RASCS_Connected) {
                connected_ = true;
                return;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }

    bool connected() const { return connected_; }
    DWORD error() const { return error_; }
    const std::string& detail() const { return detail_; }
    Halt halt() const { return halt_; }
    const ras::MobileQuestion& question() const { return question_; }

private:
    Lines& lines_;
    const RunWatch& watch_;
    std::string phonebookNumber_;
    HRASCONN handle_ = 0;
    bool connected_ = false;
    DWORD error_ = 0;
    std::string detail_;
    Halt halt_ = Halt::None;
    ras::MobileQuestion question_;
};

class ConsoleHost final : public ras::UiHost {
public:
    ConsoleHost(Lines& lines, const RunWatch& watch) : window_(lines, watch) {
        ras::installUiHost(this);
    }
    ~ConsoleHost() override { ras::installUiHost(nullptr); }
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    ras::ProgressWindow& progressWindow() override { return window_; }
    void setMousePointer(int) override {}
    void doEvents() override {}
    ConsoleProgress& console() { return window_; }

private:
    ConsoleProgress window_;
};

// The entry of the phonebook that the name names, by the dialling core's one rule: the same
// name, else the only one that differs in letter case alone. Null when there is none.
std::shared_ptr<ras::PhoneEntry> findEntry(ras::RASEngine& engine, const std::string& name) {
    const int count = engine.PhoneEntries()->Count();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const auto entry = engine.PhoneEntries(i);
        names.push_back(entry ? entry->EntryName() : std::string());
    }
    const std::optional<std::size_t> at = dialplan::findEntryName(names, name);
    return at ? engine.PhoneEntries(static_cast<int>(*at)) : nullptr;
}

// The connections up, in the order the enumeration lists them.
std::vector<std::shared_ptr<ras::Connection>> connectionsUp(ras::RASEngine& engine) {
    std::vector<std::shared_ptr<ras::Connection>> up;
    const int count = engine.Connections()->Count();
    for (int i = 0; i < count; ++i) {
        if (auto c = engine.Connections(i)) up.push_back(std::move(c));
    }
    return up;
}

// The connection up for the entry that `name` names, by the same rule; null when none is.
std::shared_ptr<ras::Connection> findConnection(ras::RASEngine& engine, const std::string& name) {
    const auto up = connectionsUp(engine);
    std::vector<std::string> names;
    for (const auto& c : up) names.push_back(c->EntryName());
    const std::optional<std::size_t> at = dialplan::findEntryName(names, name);
    return at ? up[*at] : nullptr;
}

Outcome notConnected(std::ostream& err, const std::string& name) {
    reportFailure(err, ERROR_LINK_DROPPED,
                  said(QT_TRANSLATE_NOOP("telvane-dial", "You are not connected to %1."), {name}));
    return {ERROR_LINK_DROPPED};
}

// The numbers to dial, in order, as the main window lists them: the entry's dial plan of
// Telvane.ini, each number behind its prefix. Empty when the file has none.
std::vector<std::string> listedNumbers(const std::string& entry) {
    initPaths();
    return dialplan::readDialPlan(strIniFile, entry).listed();
}

// What the console saw of one call request, in the dialling core's terms. A terminal cannot
// watch a line that stands, nor ask again for refused credentials: such calls end the run.
dialplan::AttemptOutcome outcomeOf(std::uint32_t code, bool connected,
                                   const ras::MobileQuestion& question) {
    if (connected) return dialplan::AttemptOutcome::Connected;
    if (code == ERROR_LINE_BUSY) return dialplan::AttemptOutcome::Busy;
    if (code == ERROR_INTERACTIVE_MODE && question.need == ras::MobileQuestion::Need::Pin)
        return dialplan::AttemptOutcome::NeedsPin;
    if (code == ERROR_INTERACTIVE_MODE &&
        question.need == ras::MobileQuestion::Need::RoamingConsent)
        return dialplan::AttemptOutcome::NeedsRoamingConsent;
    return dialplan::AttemptOutcome::Ended;
}

// The PIN of a locked SIM, asked on the terminal and kept for the entry; false (said why on
// `err`) without a terminal, or when none was typed.
bool askForSimPin(const std::string& name, const ras::MobileQuestion& q, std::ostream& err,
                  std::uint32_t code) {
    if (q.PinRefused) ras::MarkSimPinRefused(name);
    const std::string left =
        q.PinAttempts > 0 ? i18n::translatedCount("telvane-dial",
                                                  QT_TRANSLATE_N_NOOP("telvane-dial",
                                                                      "%n attempt(s) left"),
                                                  q.PinAttempts)
                          : std::string();
    if (!terminalToAsk()) {
        reportFailure(err, code);
        err << "telvane-dial: "
            << (left.empty()
                    ? said(QT_TRANSLATE_NOOP("telvane-dial",
                                             "the SIM card of %1 needs its PIN, and there is no "
                                             "terminal to ask for it on: dial from a terminal, "
                                             "or keep the PIN on the connection's Mobile page"),
                           {name})
                    : said(QT_TRANSLATE_NOOP("telvane-dial",
                                             "the SIM card of %1 needs its PIN (%2), and there is "
                                             "no terminal to ask for it on: dial from a "
                                             "terminal, or keep the PIN on the connection's "
                                             "Mobile page"),
                           {name, left}))
            << std::endl;
        return false;
    }
    if (!q.Detail.empty()) err << "telvane-dial: " << q.Detail << std::endl;
    std::string pin;
    const PasswordRead read = askPassword(
        left.empty() ? said(QT_TRANSLATE_NOOP("telvane-dial", "SIM PIN for %1: "), {name})
                     : said(QT_TRANSLATE_NOOP("telvane-dial", "SIM PIN for %1 (%2): "),
                            {name, left}),
        pin);
    const bool given = read == PasswordRead::Read && !pin.empty();
    const DWORD kept = given ? ras::GiveSimPin(name, pin, true) : ERROR_INVALID_PARAMETER;
    win32::wipe(pin);
    if (kept == ERROR_INVALID_PARAMETER) {
        reportFailure(err, ERROR_INVALID_PARAMETER,
                      said(QT_TRANSLATE_NOOP("telvane-dial", "The PIN is 4 to 8 digits.")));
        return false;
    }
    return kept == 0;
}

// Whether to dial on a network abroad, asked on the terminal; false (said why on `err`)
// without one, or for any answer but yes.
bool askToRoam(const std::string& name, const ras::MobileQuestion& q, std::ostream& err,
               std::uint32_t code) {
    const std::string where =
        q.OperatorName.empty()
            ? said(QT_TRANSLATE_NOOP("telvane-dial", "the modem is roaming on a network abroad"))
            : said(QT_TRANSLATE_NOOP("telvane-dial", "the modem is roaming on %1, a network abroad"),
                   {q.OperatorName});
    if (!terminalToAsk()) {
        reportFailure(err, code);
        err << "telvane-dial: " << where << ": "
            << said(QT_TRANSLATE_NOOP("telvane-dial",
                                      "there is no terminal to ask whether to dial; allow "
                                      "roaming on the connection's Mobile page to dial from a "
                                      "script"))
            << std::endl;
        return false;
    }
    return askYesNo("telvane-dial: " + where + ". " +
                        said(QT_TRANSLATE_NOOP("telvane-dial",
                                               "A call there may cost more. Dial %1 all the "
                                               "same? [y/N] "),
                             {name}),
                    said(QT_TRANSLATE_NOOP("telvane-dial", "yes")));
}

// Waits out the pause between calls, or until the run is halted.
Halt pauseBeforeRedial(const RunWatch& watch, std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    for (;;) {
        if (const Halt h = watch.halt(); h != Halt::None) return h;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return Halt::None;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            kPollInterval, std::chrono::duration_cast<std::chrono::milliseconds>(until - now)));
    }
}

// A dial that was halted, with a call being set up (`callHungUp`) or in the pause between two:
// why, then the code (631 for a stop, 638 when the time ran out).
Outcome halted(Halt halt, bool callHungUp, const Request& request, const std::string& name,
               std::ostream& err) {
    switch (halt) {
        case Halt::TimedOut:
            err << "telvane-dial: "
                << i18n::translatedCount(
                       "telvane-dial",
                       callHungUp ? QT_TRANSLATE_N_NOOP("telvane-dial",
                                                        "not connected to %1 within the %n "
                                                        "second(s) of --timeout; the call being "
                                                        "set up was hung up")
                                  : QT_TRANSLATE_N_NOOP("telvane-dial",
                                                        "not connected to %1 within the %n "
                                                        "second(s) of --timeout"),
                       request.timeoutSeconds.value_or(0), {name})
                << std::endl;
            reportFailure(err, ERROR_REQUEST_TIMEOUT);
            return {ERROR_REQUEST_TIMEOUT};
        case Halt::OutputClosed:
            err << "telvane-dial: "
                << (callHungUp ? said(QT_TRANSLATE_NOOP("telvane-dial",
                                                        "standard output was closed, so the call "
                                                        "being set up was hung up"))
                               : said(QT_TRANSLATE_NOOP("telvane-dial",
                                                        "standard output was closed, so the dial "
                                                        "was stopped")))
                << std::endl;
            break;
        case Halt::Stopped:
        case Halt::None:
            break;
    }
    reportFailure(err, ERROR_USER_DISCONNECTION);
    return {ERROR_USER_DISCONNECTION};
}

Outcome listConnections(ras::RASEngine& engine, Lines& lines) {
    const auto up = connectionsUp(engine);
    if (up.empty()) {
        lines.noneUp();
        return {};
    }
    if (!lines.terse())
        lines.out() << said(QT_TRANSLATE_NOOP("telvane-dial", "Connected to:")) << std::endl;
    for (const auto& c : up)
        lines.out() << (lines.terse() ? terseField(c->EntryName()) : c->EntryName()) << std::endl;
    return {};
}

// The number of characters a UTF-8 text shows, for lining up the values of --status.
std::size_t shownWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// One connection's figures, as the Status window shows them: only those the device gives.
void showFigures(Lines& lines, const std::string& name, const ras::ConnectionDetails& d) {
    const bool failed = d.ErrorCode != 0 && d.ErrorCode != PENDING;
    const bool up = !failed && d.State == RASCS_Connected;
    const std::string state =
        failed ? ras::CallOutcomeText(d.ErrorCode) : std::string(ras::connectStateText(d.State));
    const std::string online =
        up && d.ConnectedAtMs ? std::to_string(d.ConnectDurationMs / 1000) : std::string();
    const std::string speed = d.ConnectSpeed ? std::to_string(d.ConnectSpeed) : std::string();
    const std::string sent = d.BytesKnown ? std::to_string(d.BytesSent) : std::string();
    const std::string received = d.BytesKnown ? std::to_string(d.BytesReceived) : std::string();
    // As the dial showed it: without the blank that stands for an empty prefix.
    const std::string number = dialplan::triedName(d.PhoneNumber);
    if (lines.terse()) {
        lines.out() << terseLine({name, state, d.DeviceName, number, online, speed,
                                  d.IPAddress, d.ServerIPAddress, d.DNSAddress, d.DNSAddress2,
                                  sent, received})
                    << std::endl;
        return;
    }
    std::string dns = d.DNSAddress;
    if (!d.DNSAddress2.empty()) dns += (dns.empty() ? "" : ", ") + d.DNSAddress2;
    const std::pair<std::string, std::string> rows[] = {
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Status:")), state},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Cause:")), failed ? d.FailureDetail : ""},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Device:")), d.DeviceName},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Number dialled:")), number},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Time online:")),
         online.empty() ? "" : clockDuration(d.ConnectDurationMs / 1000)},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Connect speed:")),
         speed.empty() ? "" : said(QT_TRANSLATE_NOOP("telvane-dial", "%1 bps"), {speed})},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Local IP address:")), d.IPAddress},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Remote IP address:")), d.ServerIPAddress},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "DNS servers:")), dns},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Bytes sent:")), sent},
        {said(QT_TRANSLATE_NOOP("telvane-dial", "Bytes received:")), received},
    };
    std::size_t width = 0;
    for (const auto& [label, value] : rows)
        if (!value.empty()) width = std::max(width, shownWidth(label));
    lines.out() << name << '\n';
    for (const auto& [label, value] : rows) {
        if (value.empty()) continue;
        lines.out() << "  " << label << std::string(width - shownWidth(label) + 1, ' ') << value
                    << '\n';
    }
    lines.out().flush();
}

Outcome showStatus(ras::RASEngine& engine, const Request& request, Lines& lines,
                   std::ostream& err) {
    std::vector<std::shared_ptr<ras::Connection>> shown;
    if (request.name.empty()) {
        shown = connectionsUp(engine);
    } else if (auto c = findConnection(engine, request.name)) {
        shown.push_back(std::move(c));
    } else {
        return notConnected(err, request.name);
    }
    bool any = false;
    for (const auto& c : shown) {
        ras::ConnectionDetails d;
        const DWORD r = ras::ReadConnectionDetails(c->hRasConn(), d);
        // Hung up since it was listed: no longer up.
        if (r == ERROR_INVALID_HANDLE) continue;
        if (r != 0) {
            reportFailure(err, r);
            return {r};
        }
        if (any && !lines.terse()) lines.out() << '\n';
        showFigures(lines, c->EntryName(), d);
        any = true;
    }
    if (!any) {
        if (!request.name.empty()) return notConnected(err, request.name);
        lines.noneUp();
    }
    return {};
}

Outcome disconnect(ras::RASEngine& engine, const Request& request, Lines& lines,
                   std::ostream& err) {
    const auto c = findConnection(engine, request.name);
    if (!c) return notConnected(err, request.name);
    const std::string name = c->EntryName();
    engine.Connections()->RemoveConnection(c->Index());
    lines.disconnected(name);
    return {};
}

// The account of the dial: none given leaves both fields empty, and RAS dials with the kept
// one; a user alone takes the password kept for that user. A user name without a password
// kept for it asks on the terminal, or fails with no terminal: never an empty password in its
// place. `user` and `password` are filled; a code is returned when the dial is not to go on.
std::optional<Outcome> settleAccount(const Request& request, const ras::PhoneEntry& entry,
                                     const std::string& name, std::string& user,
                                     std::string& password, std::ostream& err) {
    user = request.user.value_or(std::string());
    const auto ask = [&]() -> std::optional<Outcome> {
        switch (askPassword(
            said(QT_TRANSLATE_NOOP("telvane-dial", "Password for %1 on %2: "), {user, name}),
            password)) {
            case PasswordRead::Read:
                return std::nullopt;
            case PasswordRead::TooLong:
                reportFailure(err, ERROR_INVALID_PARAMETER,
                              said(QT_TRANSLATE_NOOP("telvane-dial",
                                                     "The password is longer than %1 characters."),
                                   {std::to_string(kMaxPassword)}));
                return Outcome{ERROR_INVALID_PARAMETER};
            case PasswordRead::Interrupted:
                reportFailure(err, ERROR_USER_DISCONNECTION);
                return Outcome{ERROR_USER_DISCONNECTION};
            case PasswordRead::NoInput:
                reportFailure(err, ERROR_INVALID_PARAMETER,
                              said(QT_TRANSLATE_NOOP("telvane-dial", "no password given")));
                return Outcome{ERROR_INVALID_PARAMETER};
            case PasswordRead::Failed:
                break;
        }
        reportFailure(err, ERROR_INVALID_PARAMETER,
                      said(QT_TRANSLATE_NOOP("telvane-dial", "The password could not be read.")));
        return Outcome{ERROR_INVALID_PARAMETER};
    };
    if (request.password == Request::Password::Ask) return ask();
    if (request.password == Request::Password::Given) return std::nullopt;

    const std::string keptUser =
        entry.UserName() != ras::kNotAvailable ? entry.UserName() : std::string();
    if (keptPasswordUnanswered(name, request.user)) {
        // The kept account's password is in a keyring that did not answer.
        if (!request.user) user = keptUser;
        if (!terminalToAsk()) {
            reportFailure(err, ERROR_INVALID_PARAMETER,
                          said(QT_TRANSLATE_NOOP("telvane-dial",
                                                 "The keyring did not answer, and there is no "
                                                 "terminal to ask for the password on.")));
            return Outcome{ERROR_INVALID_PARAMETER};
        }
        err << "telvane-dial: "
            << said(QT_TRANSLATE_NOOP("telvane-dial",
                                      "the keyring did not answer; asking for the password"))
            << std::endl;
        return ask();
    }
    const bool passwordKept = entry.Password() != ras::kPasswordNotAvailable &&
                              entry.Password() != ras::kNotAvailable;
    if (request.user) {
        if (keptUser == user && passwordKept) {
            password = entry.Password();
            return std::nullopt;
        }
    } else if (keptUser.empty() || passwordKept) {
        // No account kept at all, or a whole one: RAS dials with what the entry keeps.
        return std::nullopt;
    } else {
        user = keptUser;
    }
    if (!terminalToAsk()) {
        reportFailure(err, ERROR_INVALID_PARAMETER,
                      said(QT_TRANSLATE_NOOP("telvane-dial", "no password given")));
        err << "telvane-dial: "
            << said(QT_TRANSLATE_NOOP("telvane-dial",
                                      "no password is kept for %1 on %2, and standard input is "
                                      "no terminal to ask on; give * to read it from there"),
                    {user, name})
            << std::endl;
        return Outcome{ERROR_INVALID_PARAMETER};
    }
    return ask();
}

Outcome dial(ras::RASEngine& engine, const Request& request, std::string& password,
             Lines& lines, std::ostream& err, RunWatch& watch) {
    const auto entry = findEntry(engine, request.name);
    if (!entry) {
        reportFailure(err, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        return {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY};
    }
    const std::string name = entry->EntryName();
    if (findConnection(engine, name)) {
        lines.alreadyConnected(name);
        return {};
    }
    std::string user;
    if (auto refused = settleAccount(request, *entry, name, user, password, err)) return *refused;

    std::vector<std::string> numbers;
    if (request.phone) {
        numbers.push_back(*request.phone);
    } else {
        numbers = listedNumbers(name);
    }
    // Only the entry's listed numbers roll over; a number given with /PHONE: is dialled
    // once, and without listed numbers the phonebook's own number is.
    const bool rollOver = !request.phone && !numbers.empty();
    if (numbers.empty()) numbers.push_back(std::string());

    initPaths();
    dialplan::RedialPolicy policy(ReadRedialSettings(strIniFile), rollOver);
    ConsoleHost host(lines, watch);
    ConsoleProgress& console = host.console();
    console.setPhonebookNumber(entry->PhoneNumber() != ras::kNotAvailable ? entry->PhoneNumber()
                                                                          : std::string());
    watch.startClock(request.timeoutSeconds);
    int next = 0;
    bool roam = false;  // the user agreed to roam: for every call of the run
    for (;;) {
        const std::string& number = numbers[static_cast<std::size_t>(next)];
        policy.countAttempt(number);
        std::uint32_t code = 0;
        std::string detail;
        bool connected = false;
        if (roam) ras::AllowRoamingOnce(name);
        try {
            auto connection = engine.Connections()->AddConnection(name, number, std::string(), user,
                                                                  password, std::string(), true);
            connected = console.connected() && connection;
            if (!connected) {
                code = console.error() != 0 ? console.error() : ERROR_DISCONNECTION;
                detail = console.detail();
            }
        } catch (const ras::RaisedError& e) {
            code = codeOf(e, &engine);
            detail = win32::failureDetail();
        }
        if (!connected) {
            // Halted while the call was set up, or stopped by a signal in the call request.
            if (console.halt() != Halt::None)
                return halted(console.halt(), true, request, name, err);
            if (stopped()) return halted(watch.halt(), true, request, name, err);
        }
        const ras::MobileQuestion question = host.console().question();
        switch (policy.next(outcomeOf(code, connected, question))) {
            case dialplan::NextStep::AskPin:
                if (!askForSimPin(name, question, err, code)) return {code};
                continue;
            case dialplan::NextStep::AskRoaming:
                if (!askToRoam(name, question, err, code)) {
                    if (terminalToAsk()) reportFailure(err, code);
                    return {code};
                }
                roam = true;
                continue;
            case dialplan::NextStep::Connected:
                lines.connected(name);
                return {};
            case dialplan::NextStep::NextNumber:
                break;
            case dialplan::NextStep::StopAtLimit:
                // One number a line: a prefix such as "9," holds the comma a list would use.
                err << "telvane-dial: "
                    << i18n::translatedCount("telvane-dial",
                                             QT_TRANSLATE_N_NOOP("telvane-dial",
                                                                 "stopped after %n attempt(s), the "
                                                                 "limit set in Redial Settings. "
                                                                 "Numbers tried:"),
                                             policy.attempts())
                    << '\n';
                for (const std::string& tried : policy.tried()) err << "  " << tried << '\n';
                reportFailure(err, code, errorText(code), detail);
                return {code};
            default:
                reportFailure(err, code, errorText(code), detail);
                return {code};
        }
        const int pause = policy.pauseSeconds();
        lines.nextNumber(code, pause);
        next = dialplan::nextPosition(next, static_cast<int>(numbers.size()));
        if (const Halt h = pauseBeforeRedial(watch, std::chrono::seconds(pause)); h != Halt::None)
            return halted(h, false, request, name, err);
    }
}

// The engine of the request, kept to the end of the process (see runRequest).
ras::RASEngine* keptEngine = nullptr;

// Writes the line transcript of the last call to `path`: of a failed call once its line is
// let go (a few seconds at most), of a call left up as it stands.
void writeTranscript(const std::string& path, bool callUp, std::ostream& err) {
    const HRASCONN handle = ConsoleProgress::lastCall;
    bool final = false;
    std::optional<std::string> text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (handle != 0) {
        for (;;) {
            text = ras::ReadConnectionTranscript(handle, final);
            if (!text || final || callUp || std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!text) {
        err << "telvane-dial: "
            << said(QT_TRANSLATE_NOOP("telvane-dial",
                                      "no transcript to write: only a call on a serial line has "
                                      "one"))
            << std::endl;
        return;
    }
    const std::string shared = ras::TranscriptForSharing(*text);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    bool written = fd >= 0;
    for (std::size_t done = 0; written && done < shared.size();) {
        const ssize_t n = ::write(fd, shared.data() + done, shared.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            written = false;
        }
    }
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written)
        err << "telvane-dial: "
            << said(QT_TRANSLATE_NOOP("telvane-dial", "the transcript could not be written to %1"),
                    {path})
            << std::endl;
}

}  // namespace

void requestStop(StopCause cause) {
    stopRequested = cause == StopCause::OutputClosed ? kStopOutputClosed : kStopSignal;
}

Outcome runRequest(const Request& request, std::string& password, std::ostream& out,
                   std::ostream& err, int outputFd) {
    std::unique_ptr<ras::RASEngine> engine;
    Outcome outcome;
    Lines lines(out, request.terse);
    RunWatch watch(outputFd);
    try {
        engine = std::make_unique<ras::RASEngine>();
        switch (request.shape) {
            case Request::Shape::List:
                outcome = listConnections(*engine, lines);
                break;
            case Request::Shape::Status:
                outcome = showStatus(*engine, request, lines, err);
                break;
            case Request::Shape::Disconnect:
                outcome = disconnect(*engine, request, lines, err);
                break;
            case Request::Shape::Dial:
                outcome = dial(*engine, request, password, lines, err, watch);
                if (request.transcript) writeTranscript(*request.transcript, outcome.code == 0, err);
                break;
        }
    } catch (const ras::RaisedError& e) {
        outcome.code = codeOf(e, engine.get());
        reportFailure(err, outcome.code);
    }
    win32::wipe(password);
    // Never released: the engine's end hangs up every connection it lists, and a dial from
    // the command line leaves its connection up, as the program does by ending at once.
    keptEngine = engine.release();
    return outcome;
}

}  // namespace dialcli
