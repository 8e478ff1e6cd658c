// SPDX-License-Identifier: GPL-3.0-or-later
// A RAS table for tests that answers as the test says. It keeps a small phonebook and a list
// of active connections, records every call with its arguments and a copy of the byte block
// it was given, and lets a test force the next results of any function (per-function queues)
// or take over a function entirely (callbacks). Install it with installRasApi(&table).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"

namespace testing_support {

// The text fields of a RasDialA block, in either layout.
struct DialFields {
    std::string entry, phone, callback, user, password, domain;
};

// One call as the table saw it.
struct RasCall {
    std::string function;              // "RasDialA", ...
    std::vector<unsigned char> block;  // the structure or array, as given (before the answer)
    DWORD cb = 0;                      // byte count given (enumerations, projections)
    DWORD code = 0;                    // RasGetErrorStringA: the code
    DWORD bufferSize = 0;              // RasGetErrorStringA: the buffer size
    HRASCONN handle = 0;               // hang-up, status, projection
    DWORD projection = 0;              // RasGetProjectionInfoA
    DWORD notifierType = 0;            // RasDialA
    std::uintptr_t notifier = 0;       // RasDialA
    bool dialExtensionsNull = true;    // RasDialA
    bool reservedNull = true;          // RasEnumEntriesA
    bool phonebookNull = true;         // every function with a phonebook argument
    std::string phonebook;             // its text when not null
    std::string entryName;             // RasEditPhonebookEntryA
    BOOL flag = 0;                     // RasSetEntryDialParamsA: fRemovePassword
    DWORD flags = 0;                   // RasSetEntryMobileA
    std::string pin;                   // RasSetEntryMobileA
    HWND owner = 0;                    // the two dialog functions
    DWORD result = 0;

    // A DWORD of the recorded block.
    DWORD dword(std::size_t offset) const;
    // The NUL-terminated text of a field of the recorded block.
    std::string text(std::size_t offset, std::size_t width) const;
    // True when every byte of the field is zero.
    bool zero(std::size_t offset, std::size_t width) const;
    // RasDialA: the text fields of the recorded block, read by its dwSize (NT or 95 layout).
    DialFields dialFields() const;
};

struct FakeEntry {
    std::string name;
    std::string phoneNumber, callbackNumber, userName, password, domain;
    bool passwordSaved = false;
    // A mobile-broadband entry, as RasGetEntryMobileA gives it (RASEM_* flags).
    bool mobile = false;
    DWORD mobileFlags = 0;
    std::string apn;
};

struct FakeConnection {
    HRASCONN handle = 0;
    std::string entryName;
    DWORD state = RASCS_Connected;
    DWORD dwError = 0;
    std::string deviceType = "modem";
    std::string deviceName = "Standard Modem";
    std::uint8_t ambLana = 0;
    std::uint8_t nbfLana = 0;
    std::string workstationName;
    std::string ipxAddress;
    std::string ipAddress;
    DWORD statusError = 0;
    // Per projection code: the error of its query (0 or missing: answered).
    std::map<DWORD, DWORD> projectionErrors;
    // RasGetConnectDetailsA: the figures, and the error of the query (0: answered).
    std::string phoneNumber;
    DWORD connectSpeed = 0;
    std::uint64_t connectedAtMs = 0;  // Unix time; 0 unknown
    DWORD connectDurationMs = 0;
    bool bytesKnown = false;
    std::uint64_t bytesSent = 0, bytesReceived = 0;
    std::string serverIpAddress, dnsAddress, dnsAddress2, failureDetail;
    DWORD detailsError = 0;
    // A mobile-broadband call's: the RASCD_ flags beyond RASCD_Bytes, the operator, the
    // signal (rssi, 99 unknown), the radio, the PIN attempts left and what it needs.
    DWORD mobileFlags = 0;
    std::string operatorName;
    DWORD signalQuality = 99;
    DWORD accessTech = INVALID_DWORD;
    DWORD pinAttempts = INVALID_DWORD;
    DWORD needs = 0;
};

// One attempt of the call history RasEnumCallsA gives.
struct FakeCall {
    DWORD code = 0;
    std::uint64_t startedMs = 0;  // Unix time
    DWORD durationSeconds = 0;
    std::string entryName, phoneNumber, deviceName, failureDetail;
    std::string transcriptId;
};

class ScriptedRasApi : public RasApi {
public:
    ScriptedRasApi();

    std::vector<FakeEntry> phonebook;
    std::vector<FakeConnection> connections;
    HRASCONN nextHandle = 0x100;
    // Whether a successful RasDialA adds a connection (in state Connected) to the list.
    bool dialAddsConnection = true;
    // Copy byte blocks into the record (off for benchmarks of large phonebooks).
    bool recordBlocks = true;
    // At most this many bytes of each block are copied: the head of a 256-slot enumeration
    // array is enough for tests that make thousands of reads and look only at the dials.
    std::size_t maxBlockBytes = SIZE_MAX;
    bool recordCalls = true;

    // Forces the next results of a function: each call pops one code and, when it is not 0,
    // returns it without doing anything else. A 0 lets the call run as usual.
    void fail(const std::string& function, DWORD code, int times = 1);
    // Once the forced results queued for a function are used up, every later call returns code.
    void failEvery(const std::string& function, DWORD code);
    // Per entry name: the error of RasGetEntryDialParamsA / RasSetEntryDialParamsA.
    std::map<std::string, DWORD> readErrors;
    std::map<std::string, DWORD> writeErrors;

    // Takes over RasDialA: given the call (block recorded), sets the handle and returns the code.
    std::function<DWORD(const RasCall&, HRASCONN* handle)> onDial;
    // RasCreatePhonebookEntryA / RasEditPhonebookEntryA: the system's dialog (default: 0,
    // nothing changes; editing a missing entry gives 623).
    std::function<DWORD(ScriptedRasApi&)> onCreateEntry;
    std::function<DWORD(ScriptedRasApi&, const std::string& entry)> onEditEntry;
    // Runs before every call is answered, with the call as recorded so far.
    std::function<void(const RasCall&)> onCall;

    // The call history, oldest first.
    std::vector<FakeCall> history;

    // Texts of RasGetErrorStringA (codes 600 to 799); others give 87.
    std::map<DWORD, std::string> errorTexts;
    static std::string defaultErrorText(DWORD code);

    // A deque: a reference to a call stays valid while later calls are added.
    std::deque<RasCall> calls;
    std::vector<RasCall> callsTo(const std::string& function) const;
    std::size_t countOf(const std::string& function) const;
    // The handle given to each call of a function (hang-up, status, projection), in order.
    std::vector<HRASCONN> handlesGiven(const std::string& function) const;
    // The function names in call order.
    std::vector<std::string> sequence() const;
    void clearCalls() { calls.clear(); }

    FakeEntry* findEntry(const std::string& name);
    FakeConnection* findConnection(HRASCONN handle);
    // Adds an entry with a saved password.
    FakeEntry& addEntry(const std::string& name, const std::string& phone = "555-0100",
                        const std::string& user = "", const std::string& password = "");
    FakeConnection& addConnection(const std::string& entryName, HRASCONN handle = 0);

    DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries, DWORD* cb,
                          DWORD* entryCount) override;
    DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount) override;
    DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                   DWORD notifierType, void* notifier, HRASCONN* handle) override;
    DWORD RasHangUpA(HRASCONN handle) override;
    DWORD RasGetConnectStatusA(HRASCONN handle, void* status) override;
    DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info, DWORD* cb) override;
    DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size) override;
    DWORD RasGetEntryDialParamsA(const char* phonebook, void* dialParams,
                                 BOOL* passwordSaved) override;
    DWORD RasSetEntryDialParamsA(const char* phonebook, void* dialParams,
                                 BOOL removePassword) override;
    DWORD RasCreatePhonebookEntryA(HWND owner, const char* phonebook) override;
    DWORD RasEditPhonebookEntryA(HWND owner, const char* phonebook, const char* entryName) override;
    DWORD RasDeleteEntryA(const char* phonebook, const char* entryName) override;
    DWORD RasGetConnectDetailsA(HRASCONN handle, void* details) override;
    // A digest of the connections and their figures: it moves with any change a test makes.
    DWORD RasGetConnectionChangeCount(DWORD* count) override;
    // 120 and 6: no watch, so a display on this table follows it by its own timer. Neither is
    // recorded among the calls.
    DWORD RasOpenConnectionWatch(int* fd) override;
    DWORD RasCloseConnectionWatch(int fd) override;
    DWORD RasEnumCallsA(void* calls, DWORD* cb, DWORD* callCount) override;
    DWORD RasClearCallHistory() override;
    // The transcripts by id (a handle's as its hex text), final.
    std::map<std::string, std::string> transcripts;
    DWORD RasGetTranscriptA(HRASCONN handle, const char* transcriptId, char* text, DWORD* cb,
                            DWORD* final) override;
    DWORD RasGetEntryMobileA(const char* phonebook, const char* entryName, void* info) override;
    DWORD RasSetEntryMobileA(const char* phonebook, const char* entryName, const char* pin,
                             DWORD flags) override;

private:
    RasCall& begin(const char* function, const void* block, std::size_t size);
    // The forced result of this call, or 0.
    DWORD forced(const std::string& function);
    DWORD finish(RasCall& call, DWORD result);

    std::map<std::string, std::deque<DWORD>> forcedResults_;
    std::map<std::string, DWORD> everyResult_;
    RasCall scratch_;
};

// Installs a scripted table for the life of the object.
class ScopedRasApi {
public:
    explicit ScopedRasApi(RasApi& api) { installRasApi(&api); }
    ~ScopedRasApi() { installRasApi(nullptr); }
    ScopedRasApi(const ScopedRasApi&) = delete;
    ScopedRasApi& operator=(const ScopedRasApi&) = delete;
};

}  // namespace testing_support
