// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedRasApi.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/ErrorCodes.h"

namespace testing_support {

namespace {

// The fake writes its answers by the published offsets, written out here independently of
// the object model's own tables so that a wrong table shows.
DWORD getDword(const void* block, std::size_t offset) {
    DWORD v = 0;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}
// Copies bytes because an offset need not be aligned: the connection details hold a DWORD at
// offset 554.
void putDword(void* block, std::size_t offset, DWORD v) {
    std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
}
std::string getText(const void* block, std::size_t offset, std::size_t width) {
    const char* p = static_cast<const char*>(block) + offset;
    // Stops at `width` when the field has no terminator, so a completely filled field does not run
    // into the next one.
    return std::string(p, strnlen(p, width));
}
// As the stand-in copies: at most width-1 bytes, cut before a UTF-8 character that would not
// fit whole.
void putText(void* block, std::size_t offset, std::size_t width, const std::string& text) {
    char* p = static_cast<char*>(block) + offset;
    // `width` must be at least 1, since one byte is kept for the terminator and 0 - 1 would wrap
    // to a huge length.
    std::size_t n = std::min(text.size(), width - 1);
    // When the first byte left out is a continuation byte, the cut lies inside a character and
    // moves back to its lead byte. With a width of 4, "ab" followed by the bytes C3 A9 starts at n
    // = 3, finds A9, stops at C3 with n = 2 and stores "ab".
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(p, text.data(), n);
    p[n] = '\0';
}

// Only the entry and callback widths differ between the two layouts. The others are fixed: 129 for
// the phone number, 257 for user and password, 16 for the domain.
struct DialOffsets {
    std::size_t entry, entryWidth, phone, callback, callbackWidth, user, password, domain;
};
// Each offset is the previous one plus that field's width. For NT: 4 + 21 = 25, + 129 = 154, + 49
// = 203, + 257 = 460, + 257 = 717. The domain ends at 733, which is padded to the structure size
// of 736.
constexpr DialOffsets kDialNT{4, 21, 25, 154, 49, 203, 460, 717};
constexpr DialOffsets kDial95{4, 257, 261, 390, 129, 519, 776, 1033};

void putQword(void* block, std::size_t offset, std::uint64_t v) {
    std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
}
// FILETIME of Unix milliseconds; 0 stays 0.
std::uint64_t fileTime(std::uint64_t ms) {
    // A FILETIME counts 100 ns steps from 1601, so a millisecond is 10000 steps and the constant
    // is the distance to 1970: 1000 ms become 116444736010000000. Keeping 0 lets "no time" stay
    // recognisable.
    return ms == 0 ? 0 : ms * 10000 + 116444736000000000ull;
}
// The last DWORD starts at 566 and ends at 570, padded to 572.
constexpr DWORD kDetailsSize = 572;
// The last text starts at 791 and is 64 wide, ending at 855, padded to 856.
constexpr DWORD kCallSize = 856;

// An FNV-1a hash carried on from `h`. The closing 0xFF, a byte that UTF-8 text never contains,
// marks the end of each text, so that "ab" then "c" differs from "a" then "bc".
std::uint32_t mix(std::uint32_t h, const std::string& text) {
    for (const unsigned char c : text) h = (h ^ c) * 16777619u;
    return (h ^ 0xFF) * 16777619u;
}
// Numbers are mixed in as decimal text, so they get the same end mark and the result does not
// depend on the byte order.
std::uint32_t mix(std::uint32_t h, std::uint64_t v) { return mix(h, std::to_string(v)); }

}  // namespace

// Reads the block as recorded, before the call wrote its answer. An offset beyond the recorded
// bytes gives 0, which looks the same as a stored zero.
DWORD RasCall::dword(std::size_t offset) const {
    return offset + 4 <= block.size() ? getDword(block.data(), offset) : 0;
}

// The whole field must lie within the recorded bytes; one that is cut off gives an empty text
// rather than a part.
std::string RasCall::text(std::size_t offset, std::size_t width) const {
    if (offset + width > block.size()) return std::string();
    return getText(block.data(), offset, width);
}

// Bytes that were not recorded count as not zero, so a check for a cleared field cannot pass
// merely because the block was kept short.
bool RasCall::zero(std::size_t offset, std::size_t width) const {
    if (offset + width > block.size()) return false;
    return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(offset),
                       block.begin() + static_cast<std::ptrdiff_t>(offset + width),
                       [](unsigned char b) { return b == 0; });
}

// The recorded size field picks the layout, and anything but 736 is read as the 95 one. A call
// recorded without its full block gives empty fields.
DialFields RasCall::dialFields() const {
    const DialOffsets& o = dword(0) == 736 ? kDialNT : kDial95;
    DialFields f;
    f.entry = text(o.entry, o.entryWidth);
    f.phone = text(o.phone, 129);
    f.callback = text(o.callback, o.callbackWidth);
    f.user = text(o.user, 257);
    f.password = text(o.password, 257);
    f.domain = text(o.domain, 16);
    return f;
}

ScriptedRasApi::ScriptedRasApi() = default;

// The fallback for RasGetErrorStringA when errorTexts holds nothing for the code.
std::string ScriptedRasApi::defaultErrorText(DWORD code) {
    switch (code) {
        case 603:
            return "The buffer is too small.";
        case 623:
            return "The phonebook entry was not found.";
        case 676:
            return "The line is busy.";
        case 678:
            return "There is no answer.";
        case 730:
            return "The projection is not complete.";
        case 731:
            return "The protocol is not configured.";
        default:
            return "RAS error " + std::to_string(code) + ".";
    }
}

// Queues results that are used up one by one: fail("RasDialA", 676, 2) makes the next two dials
// return 676, and the third runs normally. Further calls add to the end of the queue.
void ScriptedRasApi::fail(const std::string& function, DWORD code, int times) {
    for (int i = 0; i < times; ++i) forcedResults_[function].push_back(code);
}

// Holds until changed, but results queued by fail() are used first. A code of 0 switches it off
// again.
void ScriptedRasApi::failEvery(const std::string& function, DWORD code) {
    everyResult_[function] = code;
}

// Takes the next queued result, or the standing one when the queue is empty. 0 means that nothing
// is forced, so a queued 0 uses up one turn and lets that call run normally even when failEvery()
// is set.
DWORD ScriptedRasApi::forced(const std::string& function) {
    auto it = forcedResults_.find(function);
    if (it == forcedResults_.end() || it->second.empty()) {
        const auto every = everyResult_.find(function);
        return every != everyResult_.end() ? every->second : 0;
    }
    const DWORD code = it->second.front();
    it->second.pop_front();
    return code;
}

// The opening step of each recorded function: the block is copied as the caller passed it, before
// any answer is written. The function then adds its arguments to the record, runs onCall, asks
// forced(), and only then checks its parameters and does its work, ending in finish(). So even
// calls with bad arguments are recorded and can be forced to fail.
RasCall& ScriptedRasApi::begin(const char* function, const void* block, std::size_t size) {
    RasCall call;
    call.function = function;
    if (recordBlocks && block && size) {
        const auto* bytes = static_cast<const unsigned char*>(block);
        // At most maxBlockBytes are kept, so the checked readers of RasCall may find less than the
        // caller passed.
        call.block.assign(bytes, bytes + std::min(size, maxBlockBytes));
    }
    if (!recordCalls) {
        // With recording off, one scratch record is reused for each call, so that onCall and
        // finish() still have something to work on.
        scratch_ = std::move(call);
        return scratch_;
    }
    calls.push_back(std::move(call));
    return calls.back();
}

// Stores the result in the record on the way out. onCall runs earlier and so does not see the
// result yet.
DWORD ScriptedRasApi::finish(RasCall& call, DWORD result) {
    call.result = result;
    return result;
}

std::vector<RasCall> ScriptedRasApi::callsTo(const std::string& function) const {
    std::vector<RasCall> found;
    for (const RasCall& c : calls)
        if (c.function == function) found.push_back(c);
    return found;
}

std::size_t ScriptedRasApi::countOf(const std::string& function) const {
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const RasCall& c) { return c.function == function; }));
}

std::vector<HRASCONN> ScriptedRasApi::handlesGiven(const std::string& function) const {
    std::vector<HRASCONN> handles;
    for (const RasCall& c : calls)
        if (c.function == function) handles.push_back(c.handle);
    return handles;
}

std::vector<std::string> ScriptedRasApi::sequence() const {
    std::vector<std::string> names;
    for (const RasCall& c : calls) names.push_back(c.function);
    return names;
}

// Compares names exactly, case included, and returns the first match. The pointer leads into the
// phonebook and must not be kept once entries are added or removed.
FakeEntry* ScriptedRasApi::findEntry(const std::string& name) {
    for (FakeEntry& e : phonebook)
        if (e.name == name) return &e;
    return nullptr;
}

// The pointer leads into the connection list and must not be kept once connections are added or
// removed.
FakeConnection* ScriptedRasApi::findConnection(HRASCONN handle) {
    for (FakeConnection& c : connections)
        if (c.handle == handle) return &c;
    return nullptr;
}

// Adds without looking for an entry of the same name; lookups would go on finding the earlier one.
// The returned reference lets the test set the remaining fields, best before the next entry is
// added.
FakeEntry& ScriptedRasApi::addEntry(const std::string& name, const std::string& phone,
                                    const std::string& user, const std::string& password) {
    FakeEntry e;
    e.name = name;
    e.phoneNumber = phone;
    e.userName = user;
    e.password = password;
    e.passwordSaved = true;
    phonebook.push_back(e);
    return phonebook.back();
}

FakeConnection& ScriptedRasApi::addConnection(const std::string& entryName, HRASCONN handle) {
    FakeConnection c;
    // A handle of 0 asks for the next free number. A handle given by the test does not move
    // nextHandle on, so the test has to keep the two from meeting.
    c.handle = handle != 0 ? handle : nextHandle++;
    c.entryName = entryName;
    connections.push_back(c);
    return connections.back();
}

DWORD ScriptedRasApi::RasEnumEntriesA(const char* reserved, const char* phonebookName,
                                      void* entries, DWORD* cb, DWORD* entryCount) {
    const std::size_t given = (cb && entries) ? *cb : 0;
    RasCall& call = begin("RasEnumEntriesA", entries, given);
    call.cb = cb ? *cb : 0;
    call.reservedNull = reserved == nullptr;
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!entries || !cb || !entryCount) return finish(call, ERROR_INVALID_PARAMETER);
    // The size in the first element tells which structure the caller uses: 28 has a name of 21
    // bytes (4 + 21, padded), 264 one of 257.
    const DWORD size = getDword(entries, 0);
    if (size != 28 && size != 264) return finish(call, ERROR_INVALID_SIZE);
    const std::size_t width = size == 28 ? 21 : 257;
    const DWORD needed = static_cast<DWORD>(phonebook.size()) * size;
    // Three entries of 264 bytes need 792. With less, nothing is copied, *cb is set to 792 and the
    // entry count is left as it was.
    if (needed > *cb) {
        *cb = needed;
        return finish(call, ERROR_BUFFER_TOO_SMALL);
    }
    for (std::size_t i = 0; i < phonebook.size(); ++i) {
        unsigned char* e = static_cast<unsigned char*>(entries) + i * size;
        putDword(e, 0, size);
        putText(e, 4, width, phonebook[i].name);
    }
    *cb = needed;
    *entryCount = static_cast<DWORD>(phonebook.size());
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasEnumConnectionsA(void* array, DWORD* cb, DWORD* connectionCount) {
    RasCall& call = begin("RasEnumConnectionsA", array, (cb && array) ? *cb : 0);
    call.cb = cb ? *cb : 0;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!array || !cb || !connectionCount) return finish(call, ERROR_INVALID_PARAMETER);
    const DWORD size = getDword(array, 0);
    // The sizes follow from the last text in each layout: 8 + 21 = 29 is padded to 32, and 282 +
    // 129 = 411 to 412.
    if (size != 32 && size != 412) return finish(call, ERROR_INVALID_SIZE);
    const DWORD needed = static_cast<DWORD>(connections.size()) * size;
    if (needed > *cb) {
        *cb = needed;
        return finish(call, ERROR_BUFFER_TOO_SMALL);
    }
    for (std::size_t i = 0; i < connections.size(); ++i) {
        unsigned char* c = static_cast<unsigned char*>(array) + i * size;
        putDword(c, 0, size);
        putDword(c, 4, connections[i].handle);
        putText(c, 8, size == 32 ? 21 : 257, connections[i].entryName);
        // The device type and name exist only in the larger structure; in the small one these
        // offsets would lie in later elements or past the buffer.
        if (size == 412) {
            putText(c, 265, 17, connections[i].deviceType);
            putText(c, 282, 129, connections[i].deviceName);
        }
    }
    *cb = needed;
    *connectionCount = static_cast<DWORD>(connections.size());
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasDialA(void* dialExtensions, const char* phonebookName, void* dialParams,
                               DWORD notifierType, void* notifier, HRASCONN* handle) {
    const DWORD size = dialParams ? getDword(dialParams, 0) : 0;
    // With an unknown size only the size field itself is recorded, since reading more could run
    // past the caller's block.
    RasCall& call = begin("RasDialA", dialParams, size == 736 || size == 1052 ? size : 4);
    call.dialExtensionsNull = dialExtensions == nullptr;
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    call.notifierType = notifierType;
    // Kept as a number for tests to compare; the fake never calls or follows it.
    call.notifier = reinterpret_cast<std::uintptr_t>(notifier);
    if (onCall) onCall(call);
    // The hook takes over the whole call: it has to set the handle itself, and neither forced
    // results nor dialAddsConnection apply.
    if (onDial) return finish(call, onDial(call, handle));
    // RAS hands out a handle even for a call that fails.
    const HRASCONN h = nextHandle++;
    if (handle) *handle = h;
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (size != 736 && size != 1052) return finish(call, ERROR_INVALID_SIZE);
    // The new connection gets the same handle the caller was given, so the status, details and
    // hang-up calls find it at once.
    if (dialAddsConnection) {
        const DialOffsets& o = size == 736 ? kDialNT : kDial95;
        addConnection(getText(dialParams, o.entry, o.entryWidth), h);
    }
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasHangUpA(HRASCONN handle) {
    RasCall& call = begin("RasHangUpA", nullptr, 0);
    call.handle = handle;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    const auto it = std::find_if(connections.begin(), connections.end(),
                                 [&](const FakeConnection& c) { return c.handle == handle; });
    if (it == connections.end()) return finish(call, ERROR_INVALID_HANDLE);
    // The connection is gone immediately, so a second hang-up with the same handle, or a status
    // query, returns ERROR_INVALID_HANDLE.
    connections.erase(it);
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasGetConnectStatusA(HRASCONN handle, void* status) {
    const DWORD size = status ? getDword(status, 0) : 0;
    RasCall& call = begin("RasGetConnectStatusA", status, size == 64 || size == 160 ? size : 4);
    call.handle = handle;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (size != 64 && size != 160) return finish(call, ERROR_INVALID_SIZE);
    FakeConnection* c = findConnection(handle);
    if (!c) return finish(call, ERROR_INVALID_HANDLE);
    // statusError makes the query itself fail, while dwError below is the connection's error
    // inside a query that succeeds.
    if (c->statusError) return finish(call, c->statusError);
    putDword(status, 4, c->state);
    putDword(status, 8, c->dwError);
    putText(status, 12, 17, c->deviceType);
    // The device name decides the size: 29 + 33 = 62 is padded to 64, and 29 + 129 = 158 to 160.
    putText(status, 29, size == 64 ? 33 : 129, c->deviceName);
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info,
                                            DWORD* cb) {
    RasCall& call = begin("RasGetProjectionInfoA", info, (info && cb) ? *cb : 0);
    call.handle = handle;
    call.projection = projection;
    call.cb = cb ? *cb : 0;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!info || !cb) return finish(call, ERROR_INVALID_PARAMETER);
    FakeConnection* c = findConnection(handle);
    if (!c) return finish(call, ERROR_INVALID_HANDLE);
    const auto err = c->projectionErrors.find(projection);
    // An error can be set for one projection alone, so that IP may succeed while IPX fails. A
    // stored 0 counts as no error.
    if (err != c->projectionErrors.end() && err->second != 0) return finish(call, err->second);
    DWORD need = 0;
    switch (projection) {
        case RASP_Amb:
            need = 28;
            break;
        case RASP_PppNbf:
            need = 48;
            break;
        case RASP_PppIpx:
            need = 32;
            break;
        case RASP_PppIp:
            need = 40;
            break;
        default:
            return finish(call, ERROR_INVALID_PARAMETER);
    }
    // The size field has to match exactly, while *cb may be larger. Either mismatch is answered
    // with the needed size, so for IP a block marked 48 is refused even when 48 bytes are offered.
    if (*cb < need || getDword(info, 0) != need) {
        *cb = need;
        return finish(call, ERROR_BUFFER_TOO_SMALL);
    }
    // Only the fields named below are written; the rest of the block keeps what the caller put
    // there.
    auto* b = static_cast<unsigned char*>(info);
    switch (projection) {
        case RASP_Amb:
            b[25] = c->ambLana;
            break;
        case RASP_PppNbf:
            putText(info, 29, 17, c->workstationName);
            b[46] = c->nbfLana;
            break;
        case RASP_PppIpx:
            putText(info, 8, 22, c->ipxAddress);
            break;
        case RASP_PppIp:
            putText(info, 8, 16, c->ipAddress);
            // The same server address for each connection; RasGetConnectDetailsA reports the
            // connection's own serverIpAddress instead.
            putText(info, 24, 16, "10.0.0.1");
            break;
        default:
            break;
    }
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasGetErrorStringA(UINT code, char* buffer, DWORD size) {
    RasCall& call = begin("RasGetErrorStringA", buffer, buffer ? size : 0);
    call.code = code;
    call.bufferSize = size;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    // Only codes from 600 to 799 have a text here; others are refused before errorTexts is looked
    // at.
    if (!buffer || code < 600 || code >= 800) return finish(call, ERROR_INVALID_PARAMETER);
    const auto it = errorTexts.find(code);
    const std::string text = it != errorTexts.end() ? it->second : defaultErrorText(code);
    // The terminator counts too: "The line is busy." has 17 characters and needs a buffer of 18. A
    // smaller buffer is left untouched.
    if (text.size() + 1 > size) return finish(call, ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasGetEntryDialParamsA(const char* phonebookName, void* dialParams,
                                             BOOL* passwordSaved) {
    const DWORD size = dialParams ? getDword(dialParams, 0) : 0;
    // Only the 95 layout is accepted for stored parameters; for any other size no more than the
    // size field is recorded.
    RasCall& call = begin("RasGetEntryDialParamsA", dialParams, size == 1052 ? size : 4);
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!dialParams || !passwordSaved) return finish(call, ERROR_INVALID_PARAMETER);
    if (size != 1052) return finish(call, ERROR_INVALID_SIZE);
    const std::string name = getText(dialParams, 4, 257);
    // Checked before the lookup, so a read can be made to fail for a name that is not in the
    // phonebook. A stored 0 counts as no error.
    if (const auto err = readErrors.find(name); err != readErrors.end() && err->second)
        return finish(call, err->second);
    const FakeEntry* e = findEntry(name);
    if (!e) return finish(call, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    putText(dialParams, 261, 129, e->phoneNumber);
    putText(dialParams, 390, 129, e->callbackNumber);
    putText(dialParams, 519, 257, e->userName);
    // Written as empty rather than skipped, so that a password already in the caller's buffer is
    // not taken for a stored one.
    putText(dialParams, 776, 257, e->passwordSaved ? e->password : std::string());
    putText(dialParams, 1033, 16, e->domain);
    *passwordSaved = e->passwordSaved ? 1 : 0;
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasSetEntryDialParamsA(const char* phonebookName, void* dialParams,
                                             BOOL removePassword) {
    const DWORD size = dialParams ? getDword(dialParams, 0) : 0;
    RasCall& call = begin("RasSetEntryDialParamsA", dialParams, size == 1052 ? size : 4);
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    call.flag = removePassword;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!dialParams) return finish(call, ERROR_INVALID_PARAMETER);
    if (size != 1052) return finish(call, ERROR_INVALID_SIZE);
    const std::string name = getText(dialParams, 4, 257);
    // Checked before anything is changed, so a write made to fail leaves the entry as it was.
    if (const auto err = writeErrors.find(name); err != writeErrors.end() && err->second)
        return finish(call, err->second);
    FakeEntry* e = findEntry(name);
    // Saving does not create an entry: an unknown name is an error and the phonebook stays
    // unchanged.
    if (!e) return finish(call, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    e->phoneNumber = getText(dialParams, 261, 129);
    e->callbackNumber = getText(dialParams, 390, 129);
    e->userName = getText(dialParams, 519, 257);
    e->domain = getText(dialParams, 1033, 16);
    // With the flag set, the password in the block is ignored and the stored one dropped. Without
    // it, even an empty password counts as saved.
    if (removePassword) {
        e->password.clear();
        e->passwordSaved = false;
    } else {
        e->password = getText(dialParams, 776, 257);
        e->passwordSaved = true;
    }
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasCreatePhonebookEntryA(HWND owner, const char* phonebookName) {
    RasCall& call = begin("RasCreatePhonebookEntryA", nullptr, 0);
    call.owner = owner;
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    // The hook gets the fake itself and can add the entry that the user would have made. Without a
    // hook the call succeeds and the phonebook stays as it is, as when nothing was created.
    return finish(call, onCreateEntry ? onCreateEntry(*this) : 0);
}

DWORD ScriptedRasApi::RasEditPhonebookEntryA(HWND owner, const char* phonebookName,
                                             const char* entryName) {
    RasCall& call = begin("RasEditPhonebookEntryA", nullptr, 0);
    call.owner = owner;
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    // A null name is recorded as empty text, so tests cannot tell the two apart.
    call.entryName = entryName ? entryName : "";
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (onEditEntry) return finish(call, onEditEntry(*this, call.entryName));
    // Without a hook nothing is edited; the result only tells whether the entry exists.
    return finish(call, findEntry(call.entryName) ? 0 : ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

DWORD ScriptedRasApi::RasDeleteEntryA(const char* phonebookName, const char* entryName) {
    RasCall& call = begin("RasDeleteEntryA", nullptr, 0);
    call.phonebookNull = phonebookName == nullptr;
    if (phonebookName) call.phonebook = phonebookName;
    call.entryName = entryName ? entryName : "";
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    for (auto it = phonebook.begin(); it != phonebook.end(); ++it) {
        if (it->name != call.entryName) continue;
        // Only the first entry of that name goes. The erase makes the iterator invalid, so the
        // function has to return here and not continue the loop.
        phonebook.erase(it);
        return finish(call, 0);
    }
    return finish(call, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}

DWORD ScriptedRasApi::RasGetConnectDetailsA(HRASCONN handle, void* details) {
    const DWORD size = details ? getDword(details, 0) : 0;
    RasCall& call = begin("RasGetConnectDetailsA", details, size == kDetailsSize ? size : 4);
    call.handle = handle;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!details) return finish(call, ERROR_INVALID_PARAMETER);
    if (size != kDetailsSize) return finish(call, ERROR_INVALID_SIZE);
    FakeConnection* c = findConnection(handle);
    if (!c) return finish(call, ERROR_INVALID_HANDLE);
    // Makes only this query fail; the status of the same connection is governed by statusError.
    if (c->detailsError) return finish(call, c->detailsError);
    // Clears everything after the size field, so that the padding and the rest of each text field
    // do not keep old bytes.
    std::memset(static_cast<unsigned char*>(details) + 4, 0, size - 4);
    // The lowest bit tells whether the byte counts are known. The counts are written below in
    // either case, so a reader has to look at this bit first.
    putDword(details, 4, (c->bytesKnown ? 1 : 0) | c->mobileFlags);
    putDword(details, 8, c->connectSpeed);
    putDword(details, 12, c->connectDurationMs);
    putQword(details, 16, fileTime(c->connectedAtMs));
    putQword(details, 24, c->bytesSent);
    putQword(details, 32, c->bytesReceived);
    putText(details, 40, 129, c->phoneNumber);
    putText(details, 169, 16, c->ipAddress);
    putText(details, 185, 16, c->serverIpAddress);
    putText(details, 201, 16, c->dnsAddress);
    putText(details, 217, 16, c->dnsAddress2);
    putText(details, 233, 256, c->failureDetail);
    putText(details, 489, 65, c->operatorName);
    putDword(details, 554, c->signalQuality);
    putDword(details, 558, c->accessTech);
    putDword(details, 562, c->pinAttempts);
    putDword(details, 566, c->needs);
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasOpenConnectionWatch(int* fd) {
    // There is no descriptor to offer, so a valid pointer gets "not implemented", and closing one
    // below is refused in turn. Neither call is recorded, passed to onCall or changed by fail().
    return fd ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER;
}

DWORD ScriptedRasApi::RasCloseConnectionWatch(int) { return ERROR_INVALID_HANDLE; }

DWORD ScriptedRasApi::RasGetConnectionChangeCount(DWORD* count) {
    RasCall& call = begin("RasGetConnectionChangeCount", nullptr, 0);
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!count) return finish(call, ERROR_INVALID_PARAMETER);
    // The value is a hash of the connections rather than a counter: it starts from the FNV offset
    // basis, changes with the fields mixed in below, and returns to the earlier value when they
    // do. The order of the connections matters as well.
    std::uint32_t h = 2166136261u;
    for (const FakeConnection& c : connections) {
        h = mix(h, c.handle);
        h = mix(h, c.entryName);
        h = mix(h, c.state);
        h = mix(h, c.dwError);
        h = mix(h, c.statusError);
        h = mix(h, c.ipAddress);
        h = mix(h, c.connectSpeed);
        h = mix(h, c.connectedAtMs);
        h = mix(h, c.phoneNumber);
        h = mix(h, c.failureDetail);
        h = mix(h, c.operatorName);
        h = mix(h, c.signalQuality);
        // Byte counts and the connected duration are left out, so traffic and passing time alone
        // do not look like a change. A new field whose change should be noticed has to be mixed in
        // here.
        h = mix(h, c.mobileFlags);
    }
    *count = h;
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasEnumCallsA(void* array, DWORD* cb, DWORD* callCount) {
    // Records at most the size field, however large the buffer is.
    RasCall& call = begin("RasEnumCallsA", array, (cb && array) ? std::min<DWORD>(*cb, 4) : 0);
    call.cb = cb ? *cb : 0;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!array || !cb || !callCount) return finish(call, ERROR_INVALID_PARAMETER);
    if (getDword(array, 0) != kCallSize) return finish(call, ERROR_INVALID_SIZE);
    // The number of calls is stored before the space is checked, so a caller whose buffer is too
    // small learns both the count and the bytes: two calls need 1712. An empty history succeeds
    // even with *cb at 0.
    const DWORD needed = static_cast<DWORD>(history.size()) * kCallSize;
    *callCount = static_cast<DWORD>(history.size());
    if (needed > *cb) {
        *cb = needed;
        return finish(call, ERROR_BUFFER_TOO_SMALL);
    }
    for (std::size_t i = 0; i < history.size(); ++i) {
        unsigned char* e = static_cast<unsigned char*>(array) + i * kCallSize;
        const FakeCall& h = history[i];
        // Clears the whole element, its size field included, which is why the size is written
        // again next.
        std::memset(e, 0, kCallSize);
        putDword(e, 0, kCallSize);
        putDword(e, 4, h.code);
        putQword(e, 8, fileTime(h.startedMs));
        putDword(e, 16, h.durationSeconds);
        putText(e, 20, 257, h.entryName);
        putText(e, 277, 129, h.phoneNumber);
        putText(e, 406, 129, h.deviceName);
        putText(e, 535, 256, h.failureDetail);
        putText(e, 791, 64, h.transcriptId);
    }
    *cb = needed;
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasGetTranscriptA(HRASCONN handle, const char* transcriptId, char* text,
                                        DWORD* cb, DWORD* final) {
    RasCall& call = begin("RasGetTranscriptA", nullptr, 0);
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    // Either a handle or an id is required; when both are given, the handle decides.
    if (!cb || !final || (handle == 0 && !transcriptId)) return finish(call, ERROR_INVALID_PARAMETER);
    char key[32];
    // Transcripts of live connections are filed under the handle in lower-case hexadecimal without
    // a prefix, so handle 26 is looked up as "1a".
    std::snprintf(key, sizeof key, "%lx", static_cast<unsigned long>(handle));
    const auto it = transcripts.find(handle != 0 ? std::string(key) : std::string(transcriptId));
    if (it == transcripts.end()) return finish(call, ERROR_FILE_NOT_FOUND);
    const DWORD needed = static_cast<DWORD>(it->second.size() + 1);
    // A null `text` is a way to ask for the size, terminator included; `final` is not written in
    // that case.
    if (*cb < needed || !text) {
        *cb = needed;
        return finish(call, ERROR_BUFFER_TOO_SMALL);
    }
    // The length includes the terminator. A transcript that is found is reported as final, so
    // callers see no growing text from this fake.
    std::memcpy(text, it->second.c_str(), needed);
    *cb = needed;
    *final = 1;
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasClearCallHistory() {
    RasCall& call = begin("RasClearCallHistory", nullptr, 0);
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    // Only the list of calls is emptied; the transcripts stay readable by their ids.
    history.clear();
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasGetEntryMobileA(const char* phonebookName, const char* entryName,
                                         void* info) {
    // Records just the size field of the block, since the rest is output.
    RasCall& call = begin("RasGetEntryMobileA", info, info ? 4 : 0);
    call.phonebookNull = phonebookName == nullptr;
    call.entryName = entryName ? entryName : "";
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    if (!info) return finish(call, ERROR_INVALID_PARAMETER);
    if (getDword(info, 0) != 112) return finish(call, ERROR_INVALID_SIZE);
    FakeEntry* e = findEntry(call.entryName);
    if (!e) return finish(call, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    // An entry that is not mobile still succeeds, with flags of 0 and an empty access point name;
    // the caller tells it apart by the missing RASEM_Mobile.
    std::memset(static_cast<unsigned char*>(info) + 4, 0, 112 - 4);
    if (e->mobile) {
        putDword(info, 4, RASEM_Mobile | e->mobileFlags);
        putText(info, 8, 101, e->apn);
    }
    return finish(call, 0);
}

DWORD ScriptedRasApi::RasSetEntryMobileA(const char* phonebookName, const char* entryName,
                                         const char* pin, DWORD flags) {
    RasCall& call = begin("RasSetEntryMobileA", nullptr, 0);
    call.phonebookNull = phonebookName == nullptr;
    call.entryName = entryName ? entryName : "";
    // The PIN is kept only in the call record. The entry remembers no digits, just the flags that
    // say whether one is kept or was refused.
    call.pin = pin ? pin : "";
    call.flags = flags;
    if (onCall) onCall(call);
    if (const DWORD f = forced(call.function)) return finish(call, f);
    FakeEntry* e = findEntry(call.entryName);
    if (!e) return finish(call, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    // The three steps run in this order when flags are combined. Saving clears an earlier refusal,
    // but marking in the same call sets it again, leaving the PIN both kept and refused.
    // Forgetting comes last and clears both.
    if (flags & RASEMS_SavePin) e->mobileFlags = (e->mobileFlags | RASEM_PinKept) & ~RASEM_PinRefused;
    if (flags & RASEMS_MarkPinRefused) e->mobileFlags |= RASEM_PinRefused;
    if (flags & RASEMS_ForgetPin) e->mobileFlags &= ~(RASEM_PinKept | RASEM_PinRefused);
    return finish(call, 0);
}

}  // namespace testing_support
