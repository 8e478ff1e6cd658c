// A RAS table for the dialing tests that answers as the test says: the phonebook entries and
// their dial parameters, the number of active connections per enumeration, the result of each
// dial, and the state of the call per status query. It records the dials and hang-ups.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rasapi/RasApi.h"
#include "platform/win32/ErrorCodes.h"

namespace dialtest {

// One dial as RasDialA decodes it from the caller's parameter block. The block's own size is kept
// too, so a test can tell which of the two layouts the caller used.
struct DialRecord {
    std::string entry, phone, callback, user, password, domain;
    DWORD size = 0;
    DWORD notifierType = 0;
    bool hasNotifier = false;
};

struct StoredCredentials {
    std::string user;
    std::string password;
    bool passwordSaved = true;
    DWORD readError = 0;  // a failed read gives the "Not Available" placeholders
};

class ScriptedRas : public RasApi {
public:
    // Phonebook.
    std::vector<std::string> entries;
    // Keyed by entry name and independent of `entries`: a listed entry with no record here fails
    // its credential read with ERROR_CANNOT_FIND_PHONEBOOK_ENTRY.
    std::map<std::string, StoredCredentials> credentials;
    std::vector<StoredCredentials> credentialWrites;

    // Active connections: how many each enumeration finds (default none).
    std::function<DWORD(int call)> activeConnections = [](int) { return DWORD{0}; };
    // The result of each enumeration (default success).
    std::function<DWORD(int call)> enumResult = [](int) { return DWORD{0}; };
    // Also the index handed to `enumResult` and `activeConnections`, so the first enumeration is
    // call 0. Failed enumerations advance it too.
    int enumCalls = 0;

    // Dialling: the result of each RasDialA and the handle it writes.
    std::function<DWORD(const DialRecord&)> dialResult = [](const DialRecord&) { return DWORD{0}; };
    // Stays the same from dial to dial unless the test changes it.
    HRASCONN nextHandle = 0x1A2B;
    std::vector<DialRecord> dials;

    // The call's state as the status query reports it.
    DWORD statusResult = 0;
    // Hanging up does not reset this; it stays as set until the test moves the call on.
    DWORD state = RASCS_OpenPort;
    DWORD dwError = 0;
    std::vector<DWORD> statusSizes;
    std::vector<HRASCONN> statusHandles;

    std::vector<HRASCONN> hangUps;

    static std::string errorText(UINT code) { return "Text of RAS error " + std::to_string(code); }

    DWORD RasEnumEntriesA(const char*, const char*, void* buffer, DWORD* cb,
                          DWORD* count) override {
        const DWORD size = readDword(buffer, 0);
        // A 28-byte record holds a 21-byte name after its size field (4 + 21, padded to 28); any
        // other size is taken as the layout with 257-byte names.
        const std::size_t width = size == 28 ? 21 : 257;
        // With two entries and a 28-byte buffer the room is 1, so the call fails and asks for 56
        // bytes. A zero size gives no room instead of dividing by zero.
        const DWORD room = size ? *cb / size : 0;
        if (entries.size() > room) {
            *cb = static_cast<DWORD>(entries.size()) * size;
            return ERROR_BUFFER_TOO_SMALL;
        }
        auto* bytes = static_cast<unsigned char*>(buffer);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            unsigned char* e = bytes + i * size;
            writeDword(e, 0, size);
            writeText(e + 4, width, entries[i]);
        }
        *count = static_cast<DWORD>(entries.size());
        return 0;
    }

    DWORD RasEnumConnectionsA(void* buffer, DWORD* cb, DWORD* count) override {
        const int call = enumCalls++;
        // A scripted failure returns before the buffer and the count are touched.
        if (const DWORD r = enumResult(call); r != 0) return r;
        const DWORD size = readDword(buffer, 0);
        const DWORD n = activeConnections(call);
        // Unlike the entry enumeration, this leaves *cb unchanged when the buffer is too small.
        if (size == 0 || n > *cb / size) return ERROR_BUFFER_TOO_SMALL;
        auto* bytes = static_cast<unsigned char*>(buffer);
        for (DWORD i = 0; i < n; ++i) {
            unsigned char* c = bytes + i * size;
            writeDword(c, 0, size);
            // Handles run 0x100, 0x101 and so on by position, unrelated to `nextHandle`; every row
            // carries the first entry's name.
            writeDword(c, 4, 0x100 + i);
            writeText(c + 8, size == 32 ? 21 : 257, entries.empty() ? "Active" : entries.front());
        }
        *count = n;
        return 0;
    }

    DWORD RasDialA(void*, const char*, void* params, DWORD notifierType, void* notifier,
                   HRASCONN* handle) override {
        const auto* b = static_cast<const unsigned char*>(params);
        DialRecord d;
        d.size = readDword(params, 0);
        // The 736-byte block has 21-byte entry names, so the phone number starts at 4 + 21 = 25;
        // in the wide block it starts at 4 + 257 = 261. The later fields shift accordingly.
        const bool nt = d.size == 736;
        d.entry = readText(b + 4);
        d.phone = readText(b + (nt ? 25 : 261));
        d.callback = readText(b + (nt ? 154 : 390));
        d.user = readText(b + (nt ? 203 : 519));
        d.password = readText(b + (nt ? 460 : 776));
        d.domain = readText(b + (nt ? 717 : 1033));
        d.notifierType = notifierType;
        d.hasNotifier = notifier != nullptr;
        // Recorded before `dialResult` runs, so that function can count the current dial in
        // `dials`. The handle is likewise written even when the result is an error.
        dials.push_back(d);
        *handle = nextHandle;
        return dialResult(d);
    }

    DWORD RasHangUpA(HRASCONN handle) override {
        hangUps.push_back(handle);
        return 0;
    }

    DWORD RasGetConnectStatusA(HRASCONN handle, void* status) override {
        statusHandles.push_back(handle);
        statusSizes.push_back(readDword(status, 0));
        // The query is already recorded here, but on failure the caller's block keeps its old
        // state and error.
        if (statusResult != 0) return statusResult;
        writeDword(status, 4, state);
        writeDword(status, 8, dwError);
        return 0;
    }

    DWORD RasGetProjectionInfoA(HRASCONN, DWORD, void*, DWORD*) override {
        return ERROR_PROTOCOL_NOT_CONFIGURED;
    }

    DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size) override {
        const std::string text = errorText(code);
        // The terminator counts: "Text of RAS error 629" has 21 characters and needs 22 bytes.
        if (text.size() + 1 > size) return ERROR_INSUFFICIENT_BUFFER;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return 0;
    }

    DWORD RasGetEntryDialParamsA(const char*, void* params, BOOL* passwordSaved) override {
        auto* b = static_cast<unsigned char*>(params);
        const auto it = credentials.find(readText(b + 4));
        if (it == credentials.end()) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        if (it->second.readError != 0) return it->second.readError;
        // Only the wide layout is handled here, whatever size the block states; in a 736-byte
        // block the password offset, 776, would lie past the end.
        writeText(b + 519, 257, it->second.user);
        writeText(b + 776, 257, it->second.passwordSaved ? it->second.password : "");
        *passwordSaved = it->second.passwordSaved ? 1 : 0;
        return 0;
    }

    DWORD RasSetEntryDialParamsA(const char*, void* params, BOOL removePassword) override {
        const auto* b = static_cast<const unsigned char*>(params);
        StoredCredentials c;
        c.user = readText(b + 519);
        c.password = removePassword ? std::string() : readText(b + 776);
        c.passwordSaved = !removePassword;
        credentialWrites.push_back(c);
        // Replaces the whole record, which also clears a scripted `readError`, so the next read
        // returns what was just written. `credentialWrites` keeps the earlier writes as well.
        credentials[readText(b + 4)] = c;
        return 0;
    }

    DWORD RasCreatePhonebookEntryA(HWND, const char*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasEditPhonebookEntryA(HWND, const char*, const char*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }

    // Copies bytes instead of casting the pointer, so the offset needs no alignment.
    static DWORD readDword(const void* block, std::size_t offset) {
        DWORD v = 0;
        std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
        return v;
    }
    static void writeDword(void* block, std::size_t offset, DWORD v) {
        std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
    }
    // Reads up to the first zero byte, so the field must be terminated.
    static std::string readText(const unsigned char* field) {
        return std::string(reinterpret_cast<const char*>(field));
    }
    // Cuts the text to leave room for the terminator: a 30-character name in a 21-byte field keeps
    // 20. The width must be at least 1, and bytes after the terminator keep their old contents.
    static void writeText(unsigned char* field, std::size_t width, const std::string& text) {
        const std::size_t n = std::min(text.size(), width - 1);
        std::memcpy(field, text.data(), n);
        field[n] = 0;
    }
};

}  // namespace dialtest
