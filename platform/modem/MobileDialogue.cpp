// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/MobileDialogue.h"

#include <sys/epoll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace modem {

namespace {

constexpr std::size_t kMaxOperatorName = 64;

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The text after "<prefix>:" of a line that starts with it, without the blanks around it.
std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
    line = trim(line);
    if (!startsNoCase(line, prefix)) return std::nullopt;
    line.remove_prefix(prefix.size());
    line = trim(line);
    // The colon must follow directly, blanks aside. This keeps "+CPIN" from matching "+CPINR: SIM
    // PIN,3", where "R: SIM PIN,3" is left after the prefix.
    if (line.empty() || line.front() != ':') return std::nullopt;
    return trim(line.substr(1));
}

// The comma-separated fields of an answer, each without its blanks and quotes.
std::vector<std::string> fields(std::string_view text, std::vector<bool>* quoted = nullptr) {
    std::vector<std::string> out;
    std::string field;
    bool inQuotes = false, wasQuoted = false;
    for (char c : text) {
        if (c == '"') {
            // A comma between quotes belongs to the field, so an operator called "Net, North"
            // stays one name.
            inQuotes = !inQuotes;
            wasQuoted = true;
            continue;
        }
        if (c == ',' && !inQuotes) {
            out.emplace_back(trim(field));
            if (quoted) quoted->push_back(wasQuoted);
            field.clear();
            wasQuoted = false;
            continue;
        }
        field += c;
    }
    // The last field is added even when it is empty, so the result has at least one element and
    // callers may read f[0] without a test.
    out.emplace_back(trim(field));
    if (quoted) quoted->push_back(wasQuoted);
    return out;
}

// Digits only, four at most, so the sum cannot overflow. A sign, a blank inside or an empty field
// gives nothing rather than 0, which callers would take for a real value.
std::optional<int> smallNumber(std::string_view s) {
    s = trim(s);
    if (s.empty() || s.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A name the modem gives, as a person may read it: printable, bounded.
std::string printable(std::string_view s) {
    // Bytes outside printable ASCII are dropped, not replaced, so no control character from the
    // modem gets into the status or a message.
    std::string out;
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && out.size() < kMaxOperatorName) out += c;
    }
    return out;
}

Registration registrationOf(int stat) {
    switch (stat) {
        case 0:
            return Registration::NotSearching;
        case 1:
            return Registration::Home;
        case 2:
            return Registration::Searching;
        case 3:
            return Registration::Denied;
        case 5:
            return Registration::Roaming;
        // 6 and 7: home and roaming for SMS only, 9 and 10: home and roaming for CSFB not
        // preferred; registered all the same.
        case 6:
        case 9:
            return Registration::Home;
        case 7:
        case 10:
            return Registration::Roaming;
        // 4, 8 and numbers not listed count as not registered, so the dialogue goes on asking
        // until its time is up.
        default:
            return Registration::Unknown;
    }
}

bool registered(Registration r) { return r == Registration::Home || r == Registration::Roaming; }

// The attempts queries, the standard one first, then the vendors' forms.
constexpr const char* kAttemptQueries[] = {"AT+CPINR=\"SIM PIN\"", "AT^CPIN?", "AT+QPINC=\"SC\"",
                                           "AT+XPINCNT"};
// The index is the domain number used throughout: 0 for the circuit domain, 1 and 2 for the packet
// domains. kPrefixes in parseRegistration(), domains_ and domainKnown_ keep the same order, so a
// change here must be made there too.
constexpr const char* kDomainQueries[] = {"AT+CREG?", "AT+CGREG?", "AT+CEREG?"};

// Rounded up to whole seconds: 1500 ms reads "2 s", and a wait shorter than a second does not read
// "0 s".
std::string seconds(std::int64_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

std::string attemptsText(int attempts) {
    // A negative count means that the modem did not tell.
    if (attempts < 0) return "";
    return attempts == 1 ? "1 attempt left" : std::to_string(attempts) + " attempts left";
}

}  // namespace

std::optional<std::string> parseCpin(std::string_view line) {
    const auto code = after(line, "+CPIN");
    if (!code || code->empty()) return std::nullopt;
    // Upper case, so that callers can compare with "READY" or "SIM PIN" however the modem writes
    // them.
    return upper(*code);
}

// Each vendor's answer has the PIN counter in another place, so the prefix decides which field is
// read. `full` is written only when a +CPINR answer carries a third field; otherwise it keeps what
// the caller had in it.
std::optional<int> parsePinAttempts(std::string_view line, int* full) {
    if (const auto a = after(line, "+CPINR")) {
        // +CPINR: SIM PIN,<retries>[,<default retries>]
        const auto f = fields(*a);
        // The counters of other codes, such as SIM PUK or SIM PIN2, come in lines of the same form
        // and must not be taken for the PIN's.
        if (f.size() >= 2 && upper(f[0]) == "SIM PIN") {
            if (full && f.size() >= 3) {
                if (const auto d = smallNumber(f[2])) *full = *d;
            }
            return smallNumber(f[1]);
        }
        return std::nullopt;
    }
    if (const auto a = after(line, "^CPIN")) {
        // ^CPIN: <code>,[<times>],<puk times>,<pin times>,<puk2 times>,<pin2 times>
        const auto f = fields(*a);
        // "^CPIN: SIM PIN,,10,3,10,3" has an empty second field, which fields() keeps, so the PIN
        // counter is still f[3], here 3.
        if (f.size() >= 4) return smallNumber(f[3]);
        return std::nullopt;
    }
    if (const auto a = after(line, "+QPINC")) {
        // +QPINC: "SC",<pin counter>,<puk counter>
        const auto f = fields(*a);
        if (f.size() >= 2 && upper(f[0]) == "SC") return smallNumber(f[1]);
        return std::nullopt;
    }
    if (const auto a = after(line, "+XPINCNT")) {
        // +XPINCNT: <pin1>,<pin2>,<puk1>,<puk2>
        const auto f = fields(*a);
        if (!f.empty()) return smallNumber(f[0]);
    }
    return std::nullopt;
}

std::optional<Registration> parseRegistration(std::string_view line, int* domain) {
    static constexpr std::string_view kPrefixes[] = {"+CREG", "+CGREG", "+CEREG"};
    for (int d = 0; d < 3; ++d) {
        const auto a = after(line, kPrefixes[d]);
        if (!a) continue;
        std::vector<bool> quoted;
        const auto f = fields(*a, &quoted);
        // The answer to a read is <n>,<stat>[,...]; a report is <stat>[,<lac>,...] with the
        // area in quotes.
        std::optional<int> stat;
        // "+CREG: 0,1" has a plain number second, so the state is 1, home. In "+CREG: 5,\"00A1\""
        // the second field is quoted, so the state is the first one, 5, roaming. Without the
        // quotes test an area such as "0001" would be read as a state.
        if (f.size() >= 2 && !quoted[1] && smallNumber(f[1])) {
            stat = smallNumber(f[1]);
        } else {
            stat = smallNumber(f[0]);
        }
        if (!stat) return std::nullopt;
        if (domain) *domain = d;
        return registrationOf(*stat);
    }
    return std::nullopt;
}

std::optional<int> parseCsq(std::string_view line) {
    const auto a = after(line, "+CSQ");
    if (!a) return std::nullopt;
    const auto f = fields(*a);
    const auto rssi = smallNumber(f[0]);
    // The scale runs from 0 to 31, and 99 means not known. 99 is passed on as it is, so whoever
    // shows the value has to treat it apart.
    if (!rssi || (*rssi > 31 && *rssi != 99)) return std::nullopt;
    return rssi;
}

// True means that the line was an operator answer, not that there is an operator: with the mode
// alone the name comes back empty and the access technology -1.
bool parseCops(std::string_view line, std::string& name, int& accessTech) {
    const auto a = after(line, "+COPS");
    if (!a) return false;
    std::vector<bool> quoted;
    const auto f = fields(*a, &quoted);
    // +COPS: <mode>[,<format>,<oper>[,<AcT>]]; a modem not registered gives the mode alone.
    if (f.size() < 3) {
        name.clear();
        accessTech = -1;
        return smallNumber(f[0]).has_value();
    }
    name = printable(f[2]);
    // "+COPS: 0,0,\"Net One\",7" gives "Net One" and 7; without the fourth field the technology is
    // -1.
    accessTech = f.size() >= 4 ? smallNumber(f[3]).value_or(-1) : -1;
    return true;
}

// Gives -1 for a line that is no +CME ERROR, a plain ERROR among them, and for a text not in the
// table. Some modems answer in words even when asked for numbers, so both forms lead to the same
// code.
int cmeError(std::string_view line) {
    line = trim(line);
    const auto a = after(line, "+CME ERROR");
    if (!a) return -1;
    if (const auto n = smallNumber(*a)) return *n;
    static constexpr std::pair<std::string_view, int> kTexts[] = {
        {"SIM NOT INSERTED", 10}, {"SIM PIN REQUIRED", 11}, {"SIM PUK REQUIRED", 12},
        {"SIM FAILURE", 13},      {"SIM BUSY", 14},         {"SIM WRONG", 15},
        {"INCORRECT PASSWORD", 16}, {"SIM PIN2 REQUIRED", 17}, {"SIM PUK2 REQUIRED", 18},
        {"NO NETWORK SERVICE", 30}, {"NETWORK TIMEOUT", 31}};
    const std::string text = upper(*a);
    for (const auto& [t, n] : kTexts) {
        // The whole text must match, so "SIM PIN2 REQUIRED" is not mistaken for code 11.
        if (text == t) return n;
    }
    return -1;
}

MobileDialogue::MobileDialogue(MobilePlan plan, std::int64_t replyTimeoutMs)
    : plan_(std::move(plan)), replyMs_(replyTimeoutMs) {}

MobileDialogue::~MobileDialogue() { forgetPin(); }

// Takes the PIN over: the caller's string is wiped as well, so this object has the copy that
// counts.
void MobileDialogue::givePin(std::string& pin) {
    // Wiped before the assignment, which may move to a larger buffer and release the old one with
    // the earlier PIN still in it.
    win32::wipe(pin_);
    pin_.assign(pin);
    win32::wipe(pin);
}

// Clears the PIN from each place it passes through here: the field, the exchange and the output
// not yet taken. The spans go too, since they point into that output. Calling it twice does no
// harm.
void MobileDialogue::forgetPin() {
    win32::wipe(pin_);
    exchange_.wipe();
    win32::wipe(output_);
    secret_.clear();
}

void MobileDialogue::send(const std::string& command, std::int64_t nowMs, bool secret) {
    if (secret) {
        // The PIN between its quotes; what a message names of the command stars it.
        const std::size_t at = command.find('"') + 1;
        // The span counts from the start of output_, so it has to be noted before the command is
        // appended below.
        secret_.push_back({output_.size() + at, pin_.size()});
        shown_ = command.substr(0, at) + std::string(pin_.size(), '*') + "\"";
    } else {
        shown_ = command;
    }
    exchange_.send(command, nowMs, replyMs_);
    std::string bytes = exchange_.takeOutput();
    output_ += bytes;
    // This copy may hold the PIN.
    win32::wipe(bytes);
}

void MobileDialogue::start(std::int64_t nowMs) {
    // A dialogue runs once; a second start, or one after an end or a failure, does nothing.
    if (step_ != Step::Idle) return;
    // Numeric +CME ERRORs, so that a refused command says why (SIM missing, wrong PIN).
    step_ = Step::Errors;
    send("AT+CMEE=1", nowMs);
}

void MobileDialogue::feed(std::string_view bytes, std::int64_t nowMs) {
    // One byte at a time, so that the byte that completes an answer runs answered() before the
    // next one is looked at. What follows then goes to the command just sent, or is dropped when
    // none is waiting.
    for (char c : bytes) {
        if (!exchange_.waiting()) return;
        exchange_.feed(std::string_view(&c, 1), nowMs);
        if (!exchange_.waiting()) answered(nowMs);
    }
}

void MobileDialogue::tick(std::int64_t nowMs) {
    if (step_ == Step::RegistrationPause || step_ == Step::SimPause) {
        if (nowMs < pauseUntil_) return;
        const Step next = afterPause_;
        // Registration is polled from its first domain again. The other pauses go back to the step
        // they came from, Sim or SimAfterPin, because onSim() treats a SIM that asks for its PIN
        // differently in the two.
        if (next == Step::Registration) {
            readRegistration(nowMs);
        } else {
            step_ = next;
            send("AT+CPIN?", nowMs);
        }
        return;
    }
    // Between commands there is no answer to time out, and answered() must run once for each
    // exchange.
    if (!exchange_.waiting()) return;
    exchange_.tick(nowMs);
    if (!exchange_.waiting()) answered(nowMs);
}

std::string MobileDialogue::takeOutput(std::vector<SecretSpan>* secret) {
    if (secret) {
        *secret = std::move(secret_);
    }
    // The spans describe the output handed over here, so they are dropped even when the caller did
    // not ask for them.
    secret_.clear();
    return std::exchange(output_, std::string());
}

std::optional<std::int64_t> MobileDialogue::deadline() const {
    // In a pause no command is under way, so the end of the pause is what the event loop has to
    // wake for.
    if (step_ == Step::RegistrationPause || step_ == Step::SimPause) return pauseUntil_;
    return exchange_.deadline();
}

std::vector<SecretSpan> MobileDialogue::secretsIn(std::string_view bytes) const {
    std::vector<SecretSpan> spans;
    // Needed for more than speed: an empty PIN would be found at the same place again and again,
    // and the loop would not end. After forgetPin() nothing is reported any more.
    if (pin_.empty()) return spans;
    for (std::size_t at = bytes.find(pin_); at != std::string_view::npos;
         at = bytes.find(pin_, at + pin_.size()))
        spans.push_back({at, pin_.size()});
    return spans;
}

std::string MobileDialogue::noAnswer() const {
    // shown_ has the PIN starred, so this text may go into a log.
    return "the modem did not answer " + shown_ + " within " + seconds(replyMs_);
}

// The one way into Failed. The step, the failure and the wiped PIN are all in place before
// changed() tells of it, so whoever looks then sees the final state.
void MobileDialogue::fail(std::uint32_t code, std::string detail) {
    step_ = Step::Failed;
    failure_ = Failure{code, std::move(detail)};
    forgetPin();
    changed();
}

void MobileDialogue::needPin(std::string detail) {
    // Set before fail(), whose changed() announces it together with the failure.
    status_.need = MobileNeed::Pin;
    fail(ERROR_INTERACTIVE_MODE, std::move(detail));
}

// `next` is kept apart from step_, because a single SimPause serves both Sim and SimAfterPin.
void MobileDialogue::pause(Step next, std::int64_t nowMs) {
    afterPause_ = next;
    step_ = next == Step::Registration ? Step::RegistrationPause : Step::SimPause;
    pauseUntil_ = nowMs + plan_.pollMs;
}

// Called once for each exchange that ended, by feed() or by the time limit in tick(). It acts on
// step_, the step whose command was answered, and then sends the next command, starts a pause or
// ends the dialogue.
void MobileDialogue::answered(std::int64_t nowMs) {
    const AtExchange::Status st = exchange_.status();
    if (st == AtExchange::Status::Garbled) {
        fail(ERROR_UNRECOGNIZED_RESPONSE,
             "the modem answered " + shown_ + " with bytes no modem sends: check the speed");
        return;
    }
    switch (step_) {
        case Step::Errors:
            // Answered or not, the dialogue goes on: the errors are only less telling.
            if (st == AtExchange::Status::NoAnswer) {
                fail(ERROR_PORT_OR_DEVICE, noAnswer());
                return;
            }
            // The time allowed to a busy SIM counts from this first question, not from each
            // repeat.
            simSince_ = nowMs;
            step_ = Step::Sim;
            send("AT+CPIN?", nowMs);
            return;
        case Step::Sim:
        case Step::SimAfterPin:
            onSim(nowMs);
            return;
        case Step::Attempts:
        case Step::AttemptsAfterRefusal: {
            std::optional<int> attempts;
            if (st == AtExchange::Status::Ok) {
                for (const std::string& l : exchange_.lines()) {
                    // The first line that gives a count decides; the query may be answered with
                    // several lines.
                    if (!attempts) attempts = parsePinAttempts(l, &fullAttempts_);
                }
            }
            // An error, silence and an answer without a count all lead to the next vendor's query.
            // vendor_ starts at 0 with the first query already sent, so it is raised before the
            // test; at 4 the list is used up.
            if (!attempts && ++vendor_ < std::size(kAttemptQueries)) {
                send(kAttemptQueries[vendor_], nowMs);
                return;
            }
            if (attempts) {
                status_.pinAttempts = *attempts;
                changed();
            }
            // Both steps share the queries above and part here: before the PIN the count decides
            // whether to send it, after a refusal it goes into the message.
            if (step_ == Step::Attempts) {
                decidePin(nowMs);
                return;
            }
            // After a refusal: the attempts the SIM has left now.
            if (status_.pinAttempts == 0) {
                fail(ERROR_FROM_DEVICE,
                     "the SIM refused the PIN and has no attempts left: it is blocked and needs "
                     "its PUK, which Telvane does not send. Unlock it in a phone or with the "
                     "operator's tool, then dial again");
                return;
            }
            needPin("the SIM refused the PIN" +
                    (status_.pinAttempts >= 0 ? ": " + attemptsText(status_.pinAttempts)
                                              : std::string(": the modem does not say how many "
                                                            "attempts are left")) +
                    ". Type the right PIN to dial again");
            return;
        }
        case Step::Pin:
            if (st == AtExchange::Status::Ok) {
                // Taken by the SIM, the PIN is of no more use and is wiped before anything else
                // happens.
                forgetPin();
                status_.pinAccepted = true;
                changed();
                // An accepted PIN does not mean a SIM that is ready: some still report SIM PIN for
                // a moment. SimAfterPin makes onSim() wait in that case, and the clock for it
                // starts anew.
                step_ = Step::SimAfterPin;
                simSince_ = nowMs;
                send("AT+CPIN?", nowMs);
                return;
            }
            forgetPin();
            if (st == AtExchange::Status::NoAnswer) {
                // Whether the SIM took it is not known: it is not sent again.
                fail(ERROR_PORT_OR_DEVICE,
                     "the modem did not answer the PIN within " + seconds(replyMs_));
                return;
            }
            status_.pinRefused = true;
            changed();
            step_ = Step::SimAfterRefusal;
            // A wrong PIN may have been the last one allowed, so the state is asked for before the
            // attempts.
            send("AT+CPIN?", nowMs);
            return;
        case Step::SimAfterRefusal: {
            std::optional<std::string> code;
            for (const std::string& l : exchange_.lines()) {
                if (!code) code = parseCpin(l);
            }
            // A modem tells of a blocked SIM in either of two ways: as the state SIM PUK in a
            // line, or as error 12. Any other outcome, silence included, goes on to the attempts.
            if ((code && *code == "SIM PUK") || cmeError(exchange_.finalLine()) == 12) {
                fail(ERROR_FROM_DEVICE,
                     "the SIM refused the PIN and is now blocked: it needs its PUK, which Telvane "
                     "does not send. Unlock it in a phone or with the operator's tool, then dial "
                     "again");
                return;
            }
            afterRefusal(nowMs);
            return;
        }
        case Step::Apn:
            if (st == AtExchange::Status::Ok) {
                readRegistration(nowMs);
                return;
            }
            if (st == AtExchange::Status::NoAnswer) {
                fail(ERROR_PORT_OR_DEVICE, noAnswer());
                return;
            }
            fail(ERROR_FROM_DEVICE, "the modem refused the access point name \"" + plan_.apn +
                                        "\" (" + shown_ + " answered " +
                                        exchange_.finalLine() + "): check the APN of the entry");
            return;
        case Step::Registration:
            registrationRead(nowMs);
            return;
        case Step::Signal:
            // Signal and operator are information only. An error or no answer leaves the fields as
            // they were, and the dialogue goes on to its end.
            if (st == AtExchange::Status::Ok) {
                for (const std::string& l : exchange_.lines()) {
                    if (const auto rssi = parseCsq(l)) {
                        status_.rssi = *rssi;
                        changed();
                    }
                }
            }
            // The operator's long name is asked for, then the operator.
            step_ = Step::OperatorFormat;
            send("AT+COPS=3,0", nowMs);
            return;
        case Step::OperatorFormat:
            // The answer to the format command does not matter: a modem that refuses it still
            // gives its operator in some form.
            step_ = Step::Operator;
            send("AT+COPS?", nowMs);
            return;
        case Step::Operator:
            if (st == AtExchange::Status::Ok) {
                for (const std::string& l : exchange_.lines()) {
                    std::string name;
                    int act = -1;
                    if (parseCops(l, name, act)) {
                        status_.operatorName = name;
                        status_.accessTech = act;
                        changed();
                    }
                }
            }
            finish(nowMs);
            return;
        default:
            return;
    }
}

// Reads the answer to AT+CPIN? for both Sim and SimAfterPin. The order of the tests counts: states
// that may pass are waited for first, then the errors with a known cause, then the PIN, and what
// is left over comes last with a general message.
void MobileDialogue::onSim(std::int64_t nowMs) {
    const AtExchange::Status st = exchange_.status();
    if (st == AtExchange::Status::NoAnswer) {
        fail(ERROR_PORT_OR_DEVICE, noAnswer());
        return;
    }
    std::optional<std::string> code;
    for (const std::string& l : exchange_.lines()) {
        if (!code) code = parseCpin(l);
    }
    // 0 means that there was no error, and -1 an error without a code known here.
    const int error = st == AtExchange::Status::Error ? cmeError(exchange_.finalLine()) : 0;
    const bool busy = error == 14;
    const bool stillPin = code && *code == "SIM PIN";
    // This must come before the PIN branch below. Right after an accepted PIN, a SIM still
    // settling would otherwise be taken for a locked one and the user asked for the PIN again.
    if (busy || (step_ == Step::SimAfterPin && stillPin)) {
        // A SIM still starting, or settling after its PIN: asked again, for a while.
        if (nowMs - simSince_ < plan_.simReadyMs) {
            // pause() gets the present step, so the repeated question is judged by the same rules.
            // simSince_ stays as it is, so the repeats cannot go on past simReadyMs.
            pause(step_, nowMs);
            return;
        }
        fail(ERROR_FROM_DEVICE, busy ? "the SIM stayed busy for " + seconds(plan_.simReadyMs) +
                                           ": take the modem out, put it in again and dial again"
                                     : "the SIM still asks for its PIN " +
                                           seconds(plan_.simReadyMs) + " after taking it");
        return;
    }
    if (error == 10) {
        fail(ERROR_FROM_DEVICE,
             "there is no SIM card in the modem, or it is not seated well (+CME ERROR: 10)");
        return;
    }
    if (error == 13 || error == 15) {
        fail(ERROR_FROM_DEVICE, "the modem cannot use its SIM card (" + exchange_.finalLine() +
                                    "): try the card in a phone, or another card");
        return;
    }
    if (error == 12 || (code && *code == "SIM PUK")) {
        fail(ERROR_FROM_DEVICE,
             "the SIM is blocked: it needs its PUK, which Telvane does not send. Unlock it in a "
             "phone or with the operator's tool, then dial again");
        return;
    }
    if (error == 11 || stillPin) {
        vendor_ = 0;
        step_ = Step::Attempts;
        send(kAttemptQueries[0], nowMs);
        return;
    }
    // Comes after the codes above, so just errors without a cause of their own get this general
    // text, a plain ERROR for example.
    if (st == AtExchange::Status::Error) {
        fail(ERROR_FROM_DEVICE, "the modem could not tell the state of its SIM (" + shown_ +
                                    " answered " + exchange_.finalLine() +
                                    "): is a SIM card in it?");
        return;
    }
    // READY, or SIM PIN2 and SIM PUK2, which only the SIM's phonebook needs.
    if (code && (*code == "READY" || *code == "SIM PIN2" || *code == "SIM PUK2")) {
        setApn(nowMs);
        return;
    }
    // The states that start with PH- concern a lock of the device, such as PH-NET PIN. The PIN of
    // the SIM does not open it, so none is sent.
    if (code && code->rfind("PH-", 0) == 0) {
        fail(ERROR_FROM_DEVICE, "the modem is locked to another network or card (" + *code +
                                    "): ask the seller or the operator for its unlock code");
        return;
    }
    // Also reached by an OK without any +CPIN line, which the message then calls "none".
    fail(ERROR_UNRECOGNIZED_RESPONSE,
         "the modem answered AT+CPIN? with a SIM state it does not name (" +
             (code ? *code : std::string("none")) + ")");
}

// Decides before the PIN leaves this object, because each wrong one costs an attempt and the last
// one blocks the SIM. The count may be negative, which means unknown and does not stop the PIN.
void MobileDialogue::decidePin(std::int64_t nowMs) {
    const int left = status_.pinAttempts;
    if (left == 0) {
        fail(ERROR_FROM_DEVICE,
             "the SIM has no PIN attempts left: it is blocked and needs its PUK, which Telvane "
             "does not send. Unlock it in a phone or with the operator's tool, then dial again");
        return;
    }
    const std::string leftText = left > 0 ? " (" + attemptsText(left) + ")" : std::string();
    if (pin_.empty()) {
        needPin(plan_.pinHeldBack
                    ? "the SIM refused the kept PIN before, so it was not sent again" + leftText +
                          ": type the PIN to unlock the SIM"
                    : "the SIM card is locked with a PIN" + leftText +
                          ": type it to unlock the SIM");
        return;
    }
    // A kept PIN spends no attempt that an earlier failure has not spent already.
    if (!plan_.pinFresh && left >= 0 && left < fullAttempts_) {
        forgetPin();
        needPin("the SIM has " + attemptsText(left) + " of " + std::to_string(fullAttempts_) +
                ", so a PIN was refused since it was kept; it was not sent: type the PIN to "
                "unlock the SIM");
        return;
    }
    step_ = Step::Pin;
    // Built in one buffer of its own and wiped after: no temporary keeps a copy of the PIN.
    std::string command;
    // The text around the PIN takes 10 bytes, so 12 is enough: the appends below do not move the
    // string to another buffer and leave a copy of the PIN in the old one.
    command.reserve(12 + pin_.size());
    command.append("AT+CPIN=\"").append(pin_).append("\"");
    send(command, nowMs, true);
    win32::wipe(command);
}

// Asks the same queries from the first one again; the step is what makes answered() report the
// count instead of sending a PIN.
void MobileDialogue::afterRefusal(std::int64_t nowMs) {
    vendor_ = 0;
    step_ = Step::AttemptsAfterRefusal;
    send(kAttemptQueries[0], nowMs);
}

void MobileDialogue::setApn(std::int64_t nowMs) {
    // Without an APN in the plan the modem keeps the context it has stored.
    if (plan_.apn.empty()) {
        readRegistration(nowMs);
        return;
    }
    step_ = Step::Apn;
    send("AT+CGDCONT=1,\"IP\",\"" + plan_.apn + "\"", nowMs);
}

void MobileDialogue::readRegistration(std::int64_t nowMs) {
    // The time limit runs from the first reading. Later rounds come here out of RegistrationPause
    // and must not start it again, or the wait would not end.
    if (step_ != Step::Registration && step_ != Step::RegistrationPause) {
        registrationSince_ = nowMs;
    }
    domain_ = 0;
    while (domain_ < 3 && !domainKnown_[domain_]) ++domain_;
    if (domain_ == 3) {
        // A modem that reports no registration at all: dialled as it is.
        readSignal(nowMs);
        return;
    }
    step_ = Step::Registration;
    send(kDomainQueries[domain_], nowMs);
}

// Takes the answer for one domain and asks the next. Only after the last one is the registration
// decided, from the states all domains gave in this round.
void MobileDialogue::registrationRead(std::int64_t nowMs) {
    const AtExchange::Status st = exchange_.status();
    if (st == AtExchange::Status::NoAnswer) {
        fail(ERROR_PORT_OR_DEVICE, noAnswer());
        return;
    }
    if (st == AtExchange::Status::Error) {
        // Drops the domain from later rounds too, since readRegistration() passes over it.
        domainKnown_[domain_] = false;  // not a command of this modem; not asked again
    } else {
        for (const std::string& l : exchange_.lines()) {
            int d = -1;
            const auto r = parseRegistration(l, &d);
            // The modem may send a report on another domain among the lines of this answer; such a
            // line is not filed under the domain asked.
            if (r && d == static_cast<int>(domain_)) domains_[domain_] = *r;
        }
    }
    do {
        ++domain_;
    } while (domain_ < 3 && !domainKnown_[domain_]);
    if (domain_ < 3) {
        send(kDomainQueries[domain_], nowMs);
        return;
    }
    // Each domain was refused with an error, so there is no registration to wait for and the call
    // goes ahead.
    if (!domainKnown_[0] && !domainKnown_[1] && !domainKnown_[2]) {
        readSignal(nowMs);
        return;
    }
    // The packet domains decide where they answer; the circuit domain where they do not.
    Registration now = Registration::Unknown;
    // With the circuit domain at home and a packet domain roaming, the result is roaming, and the
    // question of cost in finish() is asked.
    for (int d : {1, 2, 0}) {
        if (domainKnown_[d] && registered(domains_[d])) {
            now = domains_[d];
            break;
        }
    }
    const auto any = [this](Registration r) {
        for (int d = 0; d < 3; ++d) {
            if (domainKnown_[d] && domains_[d] == r) return true;
        }
        return false;
    };
    if (!registered(now)) {
        // Not registered anywhere: the state that tells the user most wins. Denied in one domain
        // and searching in another gives denied.
        now = any(Registration::Denied)     ? Registration::Denied
              : any(Registration::Searching) ? Registration::Searching
              : any(Registration::NotSearching) ? Registration::NotSearching
                                                : Registration::Unknown;
    }
    // Polls that find the same state again are not announced.
    if (status_.registration != now) {
        status_.registration = now;
        status_.roaming = now == Registration::Roaming;
        changed();
    }
    if (registered(now)) {
        readSignal(nowMs);
        return;
    }
    // A denial ends the dialogue at once; the other states are given time, since a modem that has
    // just started may still register.
    if (now == Registration::Denied) {
        fail(ERROR_NO_DIALIN_PERMISSION,
             "the network refused to register the SIM (registration denied): ask the operator "
             "whether the card is active and allowed on this network");
        return;
    }
    // Checked after a full round, so at least one reading is made even with a limit of 0.
    if (nowMs - registrationSince_ < plan_.registrationTimeoutMs) {
        pause(Step::Registration, nowMs);
        return;
    }
    const std::string waited = seconds(plan_.registrationTimeoutMs);
    if (now == Registration::NotSearching) {
        fail(ERROR_NO_DIALTONE,
             "the modem is not registered on a network and not searching for one after " + waited +
                 ": is its radio on and the card active? Some modems need AT+CFUN=1 in the "
                 "init string");
        return;
    }
    if (now == Registration::Searching) {
        fail(ERROR_REQUEST_TIMEOUT,
             "the modem was still searching for a network after " + waited +
                 ": there may be no coverage here; try another place, or an outside antenna");
        return;
    }
    fail(ERROR_REQUEST_TIMEOUT,
         "the modem could not tell whether it is registered on a network after " + waited);
}

void MobileDialogue::readSignal(std::int64_t nowMs) {
    step_ = Step::Signal;
    send("AT+CSQ", nowMs);
}

void MobileDialogue::finish(std::int64_t nowMs) {
    (void)nowMs;
    // Asked last, when the operator's name has been read, so that the question can name the
    // network. The call has not been dialled at this point.
    if (status_.roaming && !plan_.allowRoaming) {
        status_.need = MobileNeed::RoamingConsent;
        fail(ERROR_INTERACTIVE_MODE,
             "the modem is roaming" +
                 (status_.operatorName.empty() ? std::string()
                                               : " on " + status_.operatorName) +
                 ": a call on a network abroad may cost more, so it waits for your yes");
        return;
    }
    step_ = Step::Done;
    // A PIN that was given but not needed, because the SIM was ready, is still held until here.
    forgetPin();
    changed();
}

RefusedPins::RefusedPins() {
    // The salt belongs to this object, so digests may be compared only with those it made itself;
    // they are of no use when stored or passed to another process.
    if (::getrandom(&salt_, sizeof salt_, 0) != static_cast<ssize_t>(sizeof salt_))
        salt_ = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull;
}

std::uint64_t RefusedPins::digest(const std::string& device, const std::string& pin) const {
    // FNV-1a over a salt of this process, the device and the PIN.
    std::uint64_t h = 1469598103934665603ull ^ salt_;
    const auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ull;
        }
        // Closes each string, so that the device "ab" with "c" and the device "a" with "bc" do not
        // run together into the same input.
        h ^= 0xFF;
        h *= 1099511628211ull;
    };
    mix(device);
    mix(pin);
    return h;
}

bool RefusedPins::refused(std::uint64_t digest) const {
    return std::any_of(refused_.begin(), refused_.end(),
                       [digest](const auto& r) { return r.first == digest; });
}

void RefusedPins::refuse(std::uint64_t digest, const std::string& device) {
    if (!refused(digest)) refused_.emplace_back(digest, device);
    // At most 64 entries are kept, and the oldest goes first. A PIN refused that long ago then
    // counts as not refused.
    if (refused_.size() > 64) refused_.erase(refused_.begin());
}

void RefusedPins::accepted(const std::string& device) {
    // The device is stored beside each digest for this purpose: a digest does not show which
    // device it was made from.
    refused_.erase(std::remove_if(refused_.begin(), refused_.end(),
                                  [&device](const auto& r) { return r.second == device; }),
                   refused_.end());
}

SignalWatch::SignalWatch(std::string device, PortSettings port, std::int64_t everyMs,
                         std::int64_t replyMs)
    : device_(std::move(device)), settings_(std::move(port)), everyMs_(everyMs), replyMs_(replyMs) {}

Failure SignalWatch::open(std::int64_t nowMs) {
    if (Failure f = port_.open(device_, settings_)) return f;
    // Due at once, so the first tick() after opening already asks.
    nextAt_ = nowMs;
    return {};
}

std::uint32_t SignalWatch::events() const {
    if (!port_.isOpen()) return 0;
    // Writing is watched just while output is left over; a port that can take more bytes would
    // otherwise wake the loop all the time.
    return EPOLLIN | (output_.empty() ? 0u : EPOLLOUT);
}

void SignalWatch::send(const char* command, Step step, std::int64_t nowMs) {
    step_ = step;
    exchange_.send(command, nowMs, replyMs_);
    output_ += exchange_.takeOutput();
    // Tried at once, without waiting for an event. What the port does not take now stays in
    // output_, and events() then asks for EPOLLOUT.
    writePending(port_.fd(), output_);
}

void SignalWatch::dispatch(std::uint32_t events, std::int64_t nowMs) {
    if (!port_.isOpen()) return;
    if (events & EPOLLOUT) writePending(port_.fd(), output_);
    if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return;
    char buf[256];
    // At most 8 reads of 256 bytes, 2048 in all, so that a port that keeps sending cannot hold up
    // the rest of the event loop.
    for (int reads = 0; reads < 8; ++reads) {
        const ssize_t n = ::read(port_.fd(), buf, sizeof buf);
        if (n > 0) {
            // Bytes that come while no command is open, such as reports the modem sends by itself,
            // are read and dropped.
            if (exchange_.waiting()) {
                exchange_.feed(std::string_view(buf, static_cast<std::size_t>(n)), nowMs);
                if (!exchange_.waiting()) answered(nowMs);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // The port went away (the modem pulled out): the signal stays as last read.
        port_.close();
        return;
    }
}

void SignalWatch::tick(std::int64_t nowMs) {
    if (!port_.isOpen()) return;
    if (step_ == Step::Wait) {
        if (nowMs < nextAt_) return;
        // The operator's name format is set once per watch; later rounds begin with the signal.
        if (formatSet_) {
            send("AT+CSQ", Step::Signal, nowMs);
        } else {
            send("AT+COPS=3,0", Step::Format, nowMs);
        }
        return;
    }
    exchange_.tick(nowMs);
    if (!exchange_.waiting()) answered(nowMs);
}

// Leads one round from Signal to Operator to Wait, with Format ahead of the first. A refused or
// missing answer does not break the round: its values stay as last read and the next command
// follows.
void SignalWatch::answered(std::int64_t nowMs) {
    const bool ok = exchange_.status() == AtExchange::Status::Ok;
    switch (step_) {
        case Step::Format:
            // Set whatever the answer was, so a modem that refuses the command is not asked again
            // each round.
            formatSet_ = true;
            send("AT+CSQ", Step::Signal, nowMs);
            return;
        case Step::Signal:
            for (const std::string& l : exchange_.lines()) {
                if (const auto rssi = ok ? parseCsq(l) : std::nullopt) {
                    rssi_ = *rssi;
                    fresh_ = true;
                }
            }
            send("AT+COPS?", Step::Operator, nowMs);
            return;
        case Step::Operator:
            for (const std::string& l : exchange_.lines()) {
                std::string name;
                int act = -1;
                if (ok && parseCops(l, name, act)) {
                    operatorName_ = name;
                    accessTech_ = act;
                    fresh_ = true;
                }
            }
            step_ = Step::Wait;
            // Counted from the end of the round, so rounds are everyMs_ plus the time of the
            // answers apart and cannot overlap.
            nextAt_ = nowMs + everyMs_;
            return;
        default:
            return;
    }
}

std::optional<std::int64_t> SignalWatch::deadline() const {
    // A closed port has nothing to wait for, so the watch stops waking the loop.
    if (!port_.isOpen()) return std::nullopt;
    if (step_ == Step::Wait) return nextAt_;
    return exchange_.deadline();
}

// Hands each reading over once: fresh_ is cleared here and set again by the next good answer.
bool SignalWatch::update(MobileStatus& status) {
    if (!fresh_) return false;
    fresh_ = false;
    // Compared before the fields are overwritten below. The first live reading counts as a change
    // even when its values equal those of the dialogue.
    const bool changed = !status.liveSignal || status.rssi != rssi_ ||
                         status.operatorName != operatorName_ ||
                         status.accessTech != accessTech_;
    status.liveSignal = true;
    status.rssi = rssi_;
    // The name is empty until an operator has been read, and when the modem gives the mode alone.
    // The name found by the dialogue then stays, with the technology that belongs to it.
    if (!operatorName_.empty()) {
        status.operatorName = operatorName_;
        status.accessTech = accessTech_;
    }
    return changed;
}

}  // namespace modem
