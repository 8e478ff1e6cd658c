// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dial/Password.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/rasapi/SecretService.h"
#include "platform/win32/Wipe.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"

namespace dialcli {

// Asks the person at standard input for a password or a yes/no answer, and tells whether a
// password lookup in the keyring went unanswered. Prompts go to standard error, and both askers
// read the descriptor directly, byte by byte up to the line end, so one can follow the other
// without losing buffered input. The keyring check compares a counter of unanswered lookups before
// and after fetching the entry's parameters; with no user given, whichever user is kept will do.
bool keptPasswordUnanswered(const std::string& entryName, const std::optional<std::string>& user) {
    const ras::RasDialParamsLayout& l = ras::layout::entryDialParams();
    alignas(4) unsigned char params[std::max(ras::layout::kRasDialParamsNT.size,
                                             ras::layout::kRasDialParams95.size)] = {};
    ras::writeDword(params, l.dwSize, static_cast<std::uint32_t>(l.size));
    ras::writeText(params, l.szEntryName, entryName);
    BOOL saved = 0;
    const unsigned long before = rasapi::keyring::unansweredLookups();
    const DWORD r = rasApi().RasGetEntryDialParamsA(nullptr, params, &saved);
    const bool unanswered = rasapi::keyring::unansweredLookups() != before;
    const std::string keptUser = ras::readText(params, l.szUserName);
    // The buffer may now hold the kept password, so it is cleared once the user name has been
    // copied out.
    win32::wipe(params, sizeof params);
    return r == 0 && unanswered && (!user || keptUser == *user);
}

bool terminalToAsk() { return ::isatty(STDIN_FILENO) == 1; }

bool askYesNo(const std::string& prompt, const std::string& yes) {
    (void)!::write(STDERR_FILENO, prompt.data(), prompt.size());
    std::string line;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // An interrupted read counts as a no, whatever was typed so far.
        if (n < 0 && errno == EINTR) return false;
        if (n <= 0 || c == '\n') break;
        // Bytes past 64 are dropped but still read, so they don't become the answer to a later
        // question.
        if (line.size() < 64) line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    std::string word = yes;
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With `yes` as "Delete", "d" and "DELETE" pass but "del" doesn't. The empty check keeps a
    // bare Enter from matching an empty word.
    return line == "y" || line == "yes" || (!word.empty() && (line == word || line == word.substr(0, 1)));
}

PasswordRead askPassword(const std::string& prompt, std::string& password) {
    win32::wipe(password);
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    bool restore = false;
    if (terminal) {
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            // ECHONL would show the line end even with ECHO off.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
            quiet.c_lflag |= ICANON;
            restore = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
        const ssize_t shown = ::write(STDERR_FILENO, prompt.data(), prompt.size());
        (void)shown;
    }

    // One byte at a time, so that nothing after the line is taken from standard input.
    char line[kMaxPassword + 1];
    std::size_t length = 0;
    bool anything = false;
    bool tooLong = false;
    PasswordRead result = PasswordRead::Read;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            result = PasswordRead::Interrupted;
            break;
        }
        if (n < 0) {
            result = PasswordRead::Failed;
            break;
        }
        if (n == 0) {
            // Input that ends at once differs from an empty line, which is read as an empty
            // password.
            if (!anything) result = PasswordRead::NoInput;
            break;
        }
        anything = true;
        if (c == '\n') break;
        // The one spare byte lets a password of exactly kMaxPassword bytes keep its '\r' until
        // that is stripped below.
        if (length < sizeof line) {
            line[length++] = c;
        } else {
            tooLong = true;
        }
        c = 0;
    }
    if (length > 0 && line[length - 1] == '\r') --length;
    if (length > kMaxPassword) tooLong = true;

    // Every way out of the loop is a break, so the echo comes back after an interrupt or a failure
    // too.
    if (restore) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (terminal) {
        const ssize_t shown = ::write(STDERR_FILENO, "\n", 1);
        (void)shown;
    }
    if (result == PasswordRead::Read && tooLong) result = PasswordRead::TooLong;
    if (result == PasswordRead::Read) {
        // Room for the longest first, so that no shorter copy is left behind by a growth.
        password.reserve(kMaxPassword);
        password.assign(line, length);
    }
    win32::wipe(line, sizeof line);
    return result;
}

}  // namespace dialcli
