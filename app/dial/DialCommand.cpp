// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial/DialCommand.h"

#include <signal.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/dial/Password.h"
#include "dialplan/DialPlan.h"
#include "dialplan/RedialPolicy.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/Wipe.h"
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

// The window hooks of the object model for a terminal: the dial's caption and each state of
// the call are lines of output, and the modal show is a loop that reads the call's status
// until it is connected or has failed. A failed call is hung up, as the progress window
// does, and its code kept.
class ConsoleProgress final : public ras::ProgressWindow {
public:
    explicit ConsoleProgress(std::ostream& out) : out_(out) {}

    // "Dialing: " and the number; without a number RAS dials the phonebook's own.
    void setDialingCaption(const std::string& caption) override {
        out_ << caption;
        if (!caption.empty() && caption.back() == ' ')
            out_ << said(QT_TRANSLATE_NOOP("telvane-dial", "the phonebook's number"));
        out_ << std::endl;
        connected_ = false;
        error_ = 0;
        handle_ = 0;
        question_ = ras::MobileQuestion();
    }
    // Any non-zero handle makes RasDialA asynchronous; the stand-in posts nothing to it.
    std::uintptr_t windowHandle() override { return 1; }
    void setTag(const std::string& tag) override {
        handle_ = static_cast<HRASCONN>(std::strtoul(tag.c_str(), nullptr, 16));
    }
    void showModal() override {
        const ras::RasConnStatusLayout& layout = ras::layout::rasConnStatus();
        DWORD shown = INVALID_DWORD;
        for (;;) {
            if (stopped()) {
                rasApi().RasHangUpA(handle_);
                error_ = ERROR_USER_DISCONNECTION;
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
                // What a mobile-broadband dial waits for, read while the call still says.
                if (dwError == ERROR_INTERACTIVE_MODE) question_ = ras::ReadMobileQuestion(handle_);
                rasApi().RasHangUpA(handle_);
                return;
            }
            if (state != shown) {
                out_ << ras::connectStateText(state) << std::endl;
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
    const ras::MobileQuestion& question() const { return question_; }

private:
    std::ostream& out_;
    HRASCONN handle_ = 0;
    bool connected_ = false;
    DWORD error_ = 0;
    ras::MobileQuestion question_;
};

class ConsoleHost final : public ras::UiHost {
public:
    explicit ConsoleHost(std::ostream& out) : window_(out) { ras::installUiHost(this); }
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

// The index of the connection up for this entry, or -1.
int findConnection(ras::RASEngine& engine, const std::string& name) {
    const int count = engine.Connections()->Count();
    for (int i = 0; i < count; ++i) {
        auto c = engine.Connections(i);
        if (c && dialplan::sameEntryName(c->EntryName(), name)) return i;
    }
    return -1;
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

// Waits out the pause between calls; false when a stop was asked for meanwhile.
bool pauseBeforeRedial(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
        if (stopped()) return false;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            kPollInterval, std::chrono::duration_cast<std::chrono::milliseconds>(
                               until - std::chrono::steady_clock::now())));
    }
    return !stopped();
}

Outcome listConnections(ras::RASEngine& engine, std::ostream& out) {
    const int count = engine.Connections()->Count();
    if (count == 0) {
        out << said(QT_TRANSLATE_NOOP("telvane-dial", "No connections are up.")) << std::endl;
        return {};
    }
    out << said(QT_TRANSLATE_NOOP("telvane-dial", "Connected to:")) << std::endl;
    for (int i = 0; i < count; ++i) {
        if (auto c = engine.Connections(i)) out << c->EntryName() << std::endl;
    }
    return {};
}

Outcome disconnect(ras::RASEngine& engine, const Request& request, std::ostream& out,
                   std::ostream& err) {
    const int index = findConnection(engine, request.name);
    if (index < 0) {
        reportFailure(err, ERROR_LINK_DROPPED,
                      said(QT_TRANSLATE_NOOP("telvane-dial", "You are not connected to %1."),
                           {request.name}));
        return {ERROR_LINK_DROPPED};
    }
    const std::string name = engine.Connections(index)->EntryName();
    engine.Connections()->RemoveConnection(index);
    out << said(QT_TRANSLATE_NOOP("telvane-dial", "Disconnected from %1."), {name}) << std::endl;
    return {};
}

Outcome dial(ras::RASEngine& engine, const Request& request, std::string& password,
             std::ostream& out, std::ostream& err) {
    const auto entry = findEntry(engine, request.name);
    if (!entry) {
        reportFailure(err, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        return {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY};
    }
    const std::string name = entry->EntryName();
    if (findConnection(engine, name) >= 0) {
        out << said(QT_TRANSLATE_NOOP("telvane-dial", "You are already connected to %1."), {name})
            << std::endl;
        return {};
    }

    // The account: none given leaves both fields empty, and RAS dials with the kept one. A
    // user alone takes the password kept for that user.
    std::string user = request.user.value_or(std::string());
    const auto ask = [&]() -> Outcome {
        switch (askPassword(
            said(QT_TRANSLATE_NOOP("telvane-dial", "Password for %1 on %2: "), {user, name}),
            password)) {
            case PasswordRead::Read:
                return {};
            case PasswordRead::TooLong:
                reportFailure(err, ERROR_INVALID_PARAMETER,
                              said(QT_TRANSLATE_NOOP("telvane-dial",
                                                     "The password is longer than %1 characters."),
                                   {std::to_string(kMaxPassword)}));
                return {ERROR_INVALID_PARAMETER};
            case PasswordRead::Interrupted:
                reportFailure(err, ERROR_USER_DISCONNECTION);
                return {ERROR_USER_DISCONNECTION};
            case PasswordRead::Failed:
                break;
        }
        reportFailure(err, ERROR_INVALID_PARAMETER,
                      said(QT_TRANSLATE_NOOP("telvane-dial", "The password could not be read.")));
        return {ERROR_INVALID_PARAMETER};
    };
    if (request.password == Request::Password::Ask) {
        if (Outcome asked = ask(); asked.code != 0) return asked;
    } else if (request.password == Request::Password::None &&
               keptPasswordUnanswered(name, request.user)) {
        // The kept account's password is in a keyring that did not answer: never an empty
        // one in its place.
        if (!request.user && entry->UserName() != ras::kNotAvailable) user = entry->UserName();
        if (!terminalToAsk()) {
            reportFailure(err, ERROR_INVALID_PARAMETER,
                          said(QT_TRANSLATE_NOOP("telvane-dial",
                                                 "The keyring did not answer, and there is no "
                                                 "terminal to ask for the password on.")));
            return {ERROR_INVALID_PARAMETER};
        }
        err << "telvane-dial: "
            << said(QT_TRANSLATE_NOOP("telvane-dial",
                                      "the keyring did not answer; asking for the password"))
            << std::endl;
        if (Outcome asked = ask(); asked.code != 0) return asked;
    } else if (request.password == Request::Password::None && request.user &&
               entry->UserName() == user && entry->Password() != ras::kPasswordNotAvailable &&
               entry->Password() != ras::kNotAvailable) {
        password = entry->Password();
    }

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
    ConsoleHost host(out);
    int next = 0;
    bool roam = false;  // the user agreed to roam: for every call of the run
    for (;;) {
        const std::string& number = numbers[static_cast<std::size_t>(next)];
        policy.countAttempt(number);
        std::uint32_t code = 0;
        bool connected = false;
        if (roam) ras::AllowRoamingOnce(name);
        try {
            auto connection = engine.Connections()->AddConnection(name, number, std::string(), user,
                                                                  password, std::string(), true);
            ConsoleProgress& console = host.console();
            connected = console.connected() && connection;
            if (!connected) code = console.error() != 0 ? console.error() : ERROR_DISCONNECTION;
        } catch (const ras::RaisedError& e) {
            code = codeOf(e, &engine);
        }
        if (!connected && stopped()) code = ERROR_USER_DISCONNECTION;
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
                out << said(QT_TRANSLATE_NOOP("telvane-dial", "Connected to %1."), {name})
                    << std::endl;
                return {};
            case dialplan::NextStep::NextNumber:
                break;
            case dialplan::NextStep::StopAtLimit:
                err << "telvane-dial: "
                    << i18n::translatedCount("telvane-dial",
                                             QT_TRANSLATE_N_NOOP("telvane-dial",
                                                                 "stopped after %n attempt(s), the "
                                                                 "limit set in Redial Settings. "
                                                                 "Numbers tried: %1"),
                                             policy.attempts(), {policy.triedList()})
                    << std::endl;
                reportFailure(err, code);
                return {code};
            default:
                reportFailure(err, code);
                return {code};
        }
        // The system's text for the code, then our own sentence.
        const int pause = policy.pauseSeconds();
        out << errorText(code) << ' '
            << (pause > 0
                    ? said(QT_TRANSLATE_NOOP("telvane-dial", "Trying the next number in %1 s."),
                           {std::to_string(pause)})
                    : said(QT_TRANSLATE_NOOP("telvane-dial", "Trying the next number.")))
            << std::endl;
        next = dialplan::nextPosition(next, static_cast<int>(numbers.size()));
        if (!pauseBeforeRedial(std::chrono::seconds(pause))) {
            reportFailure(err, ERROR_USER_DISCONNECTION);
            return {ERROR_USER_DISCONNECTION};
        }
    }
}

// The engine of the request, kept to the end of the process (see runRequest).
ras::RASEngine* keptEngine = nullptr;

}  // namespace

void requestStop() { stopRequested = 1; }

Outcome runRequest(const Request& request, std::string& password, std::ostream& out,
                   std::ostream& err) {
    std::unique_ptr<ras::RASEngine> engine;
    Outcome outcome;
    try {
        engine = std::make_unique<ras::RASEngine>();
        switch (request.shape) {
            case Request::Shape::List:
                outcome = listConnections(*engine, out);
                break;
            case Request::Shape::Disconnect:
                outcome = disconnect(*engine, request, out, err);
                break;
            case Request::Shape::Dial:
                outcome = dial(*engine, request, password, out, err);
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
