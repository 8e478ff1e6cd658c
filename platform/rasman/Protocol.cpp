// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Protocol.h"

#include <cstring>
#include <type_traits>

#include "platform/win32/Wipe.h"
#include "platform/modem/EntryKeys.h"

namespace rasman::wire {

namespace {

// Writes a message into `out`, or (without `out`) only counts its bytes.
class Writer {
public:
    // With a null `out` nothing is stored but size() still grows, which lets the same encoding
    // code measure a message and then write it.
    explicit Writer(std::vector<std::uint8_t>* out) : out_(out) {}
    // Low byte first, whatever the machine's own order: 0x1234 goes out as 34 12.
    void u16(std::uint16_t v) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        bytes(b, 2);
    }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        bytes(b, 4);
    }
    // A text longer than `max` is cut without notice, and the length written is that of the cut
    // text, so the fields after it stay in step. `max` has to fit the 16-bit length, and must not
    // exceed the limit the decoder uses for the same field, or Reader::str() refuses the message.
    void str(const std::string& s, std::size_t max = kMaxString) {
        const std::size_t n = s.size() < max ? s.size() : max;
        u16(static_cast<std::uint16_t>(n));
        bytes(reinterpret_cast<const std::uint8_t*>(s.data()), n);
    }
    // The record travels as its bytes in memory, so both ends need the same layout of
    // ConnectionRecord, padding and byte order included.
    void record(const ConnectionRecord& r) {
        bytes(reinterpret_cast<const std::uint8_t*>(&r), sizeof r);
    }
    // A long text: a u32 length and its bytes.
    void text(const std::string& s, std::size_t max) {
        const std::size_t n = s.size() < max ? s.size() : max;
        u32(static_cast<std::uint32_t>(n));
        bytes(reinterpret_cast<const std::uint8_t*>(s.data()), n);
    }
    std::size_t size() const { return size_; }

private:
    // The single way out for every field; a write that went round it would make the measured size
    // and the written size differ.
    void bytes(const std::uint8_t* p, std::size_t n) {
        if (out_) out_->insert(out_->end(), p, p + n);
        size_ += n;
    }
    std::vector<std::uint8_t>* out_;
    std::size_t size_ = 0;
};

// A cursor over a payload it does not own, which has to outlive it. Each read checks the bytes
// left before touching them and returns false when they fall short. A failed text may already have
// used up its length, so after a false the rest cannot be read in step and the message is given
// up.
class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool u16(std::uint16_t& v) {
        if (!need(2)) return false;
        v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
        advance(2);
        return true;
    }
    bool u32(std::uint32_t& v) {
        if (!need(4)) return false;
        v = 0;
        // Widened before the shift: a byte alone is promoted to a signed int, and a top byte of
        // 0x80 or more would be shifted into its sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
        advance(4);
        return true;
    }
    bool str(std::string& s, std::size_t max = kMaxString) {
        std::uint16_t n = 0;
        // The announced length is held against the field's limit and against the bytes really left
        // before anything is copied, so a false length neither reads past the payload nor
        // allocates for bytes that never came.
        if (!u16(n) || n > max || !need(n)) return false;
        s.assign(reinterpret_cast<const char*>(p_), n);
        advance(n);
        return true;
    }
    bool record(ConnectionRecord& r) {
        if (!need(sizeof r)) return false;
        // Copied rather than cast, as nothing aligns a record inside a payload. It arrives as raw
        // bytes, so terminateTexts() runs before a caller sees it.
        std::memcpy(&r, p_, sizeof r);
        r.terminateTexts();
        advance(sizeof r);
        return true;
    }
    bool text(std::string& s, std::size_t max) {
        std::uint32_t n = 0;
        if (!u32(n) || n > max || !need(n)) return false;
        s.assign(reinterpret_cast<const char*>(p_), n);
        advance(n);
        return true;
    }
    // The decoders ask this last, to refuse a message with bytes left over.
    bool done() const { return n_ == 0; }
    std::size_t left() const { return n_; }

private:
    bool need(std::size_t k) const { return n_ >= k; }
    void advance(std::size_t k) {
        p_ += k;
        n_ -= k;
    }
    const std::uint8_t* p_;
    std::size_t n_;
};

// The order of the writes is the wire format: decodeRequest() reads the same fields in the same
// order with the same limits, so a change here needs its twin there. The type goes first, since
// the decoder picks the message by it. A new alternative in Request does not compile until it has
// a branch, but a new field left out of its branch goes unnoticed. A new Dial field also belongs
// in the static_assert sum below, which does not follow by itself.
void encodeBody(Writer& w, const Request& r) {
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Hello>) {
                w.u16(static_cast<std::uint16_t>(Type::Hello));
                w.u32(m.version);
            } else if constexpr (std::is_same_v<T, Dial>) {
                w.u16(static_cast<std::uint16_t>(Type::Dial));
                w.str(m.entryName);
                w.str(m.phoneNumber);
                w.str(m.deviceName);
                w.str(m.userName);
                w.str(m.password);
                w.str(m.domain);
                w.str(m.callbackNumber);
                w.u32(m.protocols);
                w.u32(m.entryMissing);
                w.str(m.device, kMaxSettingString);
                w.str(m.speed, kMaxSettingWord);
                w.str(m.flowControl, kMaxSettingWord);
                w.str(m.initString, kMaxSettingString);
                w.str(m.resetString, kMaxSettingCommand);
                // The order of this list is part of the format too; the decoder reads these six
                // words one by one in the same sequence.
                for (const std::string* word : {&m.responseTimeout, &m.speaker, &m.speakerVolume,
                                                &m.idleDisconnect, &m.maxConnectTime, &m.allTraffic})
                    w.str(*word, kMaxSettingWord);
                w.str(m.dialMode, kMaxSettingWord);
                w.str(m.transcript, kMaxSettingWord);
                w.str(m.mobileBroadband, kMaxSettingWord);
                w.str(m.apn, kMaxSettingString);
                w.str(m.allowRoaming, kMaxSettingWord);
                w.str(m.statusPort, kMaxSettingString);
                w.str(m.registrationTimeout, kMaxSettingWord);
                w.str(m.simPin, kMaxSettingWord);
                w.u32(m.pinFresh);
                w.u32(m.roamingAgreed);
            } else if constexpr (std::is_same_v<T, HangUp>) {
                w.u16(static_cast<std::uint16_t>(Type::HangUp));
                w.u32(m.handle);
            } else if constexpr (std::is_same_v<T, Info>) {
                w.u16(static_cast<std::uint16_t>(Type::Info));
                w.u32(m.handle);
            } else if constexpr (std::is_same_v<T, Enum>) {
                w.u16(static_cast<std::uint16_t>(Type::Enum));
            } else if constexpr (std::is_same_v<T, Transcript>) {
                w.u16(static_cast<std::uint16_t>(Type::Transcript));
                w.u32(m.handle);
            } else {
                static_assert(sizeof(T) == 0, "every message type has its encoding");
            }
        },
        r);
}

// Built like the encoding of requests, with decodeReply() as its counterpart.
void encodeBody(Writer& w, const Reply& r) {
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, HelloReply>) {
                w.u16(static_cast<std::uint16_t>(Type::HelloReply));
                w.u32(m.version);
                w.u32(m.pid);
                w.str(m.tablePath);
            } else if constexpr (std::is_same_v<T, DialReply>) {
                w.u16(static_cast<std::uint16_t>(Type::DialReply));
                w.u32(m.code);
                w.u32(m.handle);
            } else if constexpr (std::is_same_v<T, HangUpReply>) {
                w.u16(static_cast<std::uint16_t>(Type::HangUpReply));
                w.u32(m.code);
            } else if constexpr (std::is_same_v<T, InfoReply>) {
                w.u16(static_cast<std::uint16_t>(Type::InfoReply));
                w.u32(m.code);
                w.record(m.record);
            } else if constexpr (std::is_same_v<T, EnumReply>) {
                w.u16(static_cast<std::uint16_t>(Type::EnumReply));
                w.u32(m.code);
                // Records past kMaxRecords are left out, because decodeReply() refuses a larger
                // count; the count sent is that of the records that follow.
                const std::size_t n =
                    m.records.size() < kMaxRecords ? m.records.size() : kMaxRecords;
                w.u32(static_cast<std::uint32_t>(n));
                for (std::size_t i = 0; i < n; ++i) w.record(m.records[i]);
            } else if constexpr (std::is_same_v<T, ErrorReply>) {
                w.u16(static_cast<std::uint16_t>(Type::ErrorReply));
                w.u32(m.code);
            } else if constexpr (std::is_same_v<T, TranscriptReply>) {
                w.u16(static_cast<std::uint16_t>(Type::TranscriptReply));
                w.u32(m.code);
                w.u32(m.final);
                w.text(m.text, kMaxTranscript);
            } else {
                static_assert(sizeof(T) == 0, "every message type has its encoding");
            }
        },
        r);
}

}  // namespace

// Looks for one frame at the start of `data`: a four-byte length, low byte first, then the
// payload. While bytes are missing it returns the view as constructed, and the caller tries again
// with more. With the header 05 00 00 00, 7 bytes hold only 3 of the payload and are not enough; 9
// bytes complete it, and consumed is 9. The payload is not copied, so the view holds only until
// the buffer is moved or wiped.
FrameView decodeFrame(const std::uint8_t* data, std::size_t size, std::size_t maxPayload) {
    FrameView f;
    if (size < kHeaderSize) return f;
    const std::size_t len = static_cast<std::size_t>(data[0]) | (std::size_t(data[1]) << 8) |
                            (std::size_t(data[2]) << 16) | (std::size_t(data[3]) << 24);
    // Judged from the header alone, before waiting for the payload: an overlong frame is refused
    // at once instead of filling the reader's buffer. kMaxPayload holds even when the caller
    // passes a larger limit.
    if (len > maxPayload || len > kMaxPayload) {
        f.status = FrameView::TooLong;
        return f;
    }
    // Subtracting is sound because the header is known to be there; adding to `len` could wrap
    // where size_t has 32 bits.
    if (size - kHeaderSize < len) return f;
    f.status = FrameView::Complete;
    f.consumed = kHeaderSize + len;
    f.payload = data + kHeaderSize;
    f.payloadSize = len;
    return f;
}

bool appendFrame(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& payload) {
    // Checked before `out` is touched, so a refused payload leaves the frames already queued as
    // they were.
    if (payload.size() > kMaxPayload) return false;
    const auto n = static_cast<std::uint32_t>(payload.size());
    // A fresh frame gets its room at once; a stream of many frames grows as vectors do.
    if (out.empty()) out.reserve(kHeaderSize + payload.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return true;
}

// Runs the encoding twice, first to count and then to write into a vector reserved at that size.
// The vector therefore never grows while it is filled, and no outgrown block with part of a
// password goes back to the heap. The bytes returned still hold the password of a Dial, and wiping
// them is left to the caller.
template <class Message>
std::vector<std::uint8_t> encodeReserved(const Message& m) {
    Writer counter(nullptr);
    encodeBody(counter, m);
    std::vector<std::uint8_t> out;
    out.reserve(counter.size());
    Writer w(&out);
    encodeBody(w, m);
    return out;
}

// Every Dial fits the frame the service reads, whatever its texts.
static_assert(2 + 7 * (2 + kMaxString) + 4 * 4 + 4 * (2 + kMaxSettingString) +
                  (2 + kMaxSettingCommand) + 14 * (2 + kMaxSettingWord) <=
              kMaxRequestPayload);

// Covers the two secrets of a Dial; another secret field has to be added here, as decodeRequest()
// relies on this when it gives a message up.
void wipeSecrets(Dial& d) {
    win32::wipe(d.password);
    win32::wipe(d.simPin);
}

// Pairs each setting's key with its field, so a caller can fill or read them all in one loop. The
// pointers lead into `d` and last only as long as it does. The device and the SIM PIN are not in
// the list and need handling of their own.
std::vector<std::pair<const char*, std::string*>> modemSettings(Dial& d) {
    namespace k = modem::keys;
    return {{k::Speed, &d.speed},
            {k::FlowControl, &d.flowControl},
            {k::InitString, &d.initString},
            {k::ResetString, &d.resetString},
            {k::ResponseTimeout, &d.responseTimeout},
            {k::Speaker, &d.speaker},
            {k::SpeakerVolume, &d.speakerVolume},
            {k::IdleDisconnect, &d.idleDisconnect},
            {k::MaxConnectTime, &d.maxConnectTime},
            {k::AllTraffic, &d.allTraffic},
            {k::DialMode, &d.dialMode},
            {k::Transcript, &d.transcript},
            {k::MobileBroadband, &d.mobileBroadband},
            {k::Apn, &d.apn},
            {k::AllowRoaming, &d.allowRoaming},
            {k::StatusPort, &d.statusPort},
            {k::RegistrationTimeout, &d.registrationTimeout}};
}

std::vector<std::uint8_t> encode(const Request& r) { return encodeReserved(r); }
std::vector<std::uint8_t> encode(const Reply& r) { return encodeReserved(r); }

// Gives a message only when its type is a request, every field could be read and no byte is left
// over; otherwise the result is empty, with no hint as to which check failed.
std::optional<Request> decodeRequest(const std::uint8_t* payload, std::size_t size) {
    Reader r(payload, size);
    std::uint16_t type = 0;
    if (!r.u16(type)) return std::nullopt;
    std::optional<Request> out;
    switch (static_cast<Type>(type)) {
        case Type::Hello: {
            Hello m;
            if (r.u32(m.version)) out = m;
            break;
        }
        case Type::Dial: {
            // Built inside `out` and read in place, so the password is not left in a second, local
            // Dial as it would be with the pattern of the other cases.
            Dial& m = std::get<Dial>(out.emplace(std::in_place_type<Dial>));
            // The chain stops at the first field that fails, and its order has to mirror
            // encodeBody().
            if (!(r.str(m.entryName) && r.str(m.phoneNumber) && r.str(m.deviceName) &&
                  r.str(m.userName) && r.str(m.password) && r.str(m.domain) &&
                  r.str(m.callbackNumber) && r.u32(m.protocols) && r.u32(m.entryMissing) &&
                  r.str(m.device, kMaxSettingString) && r.str(m.speed, kMaxSettingWord) &&
                  r.str(m.flowControl, kMaxSettingWord) && r.str(m.initString, kMaxSettingString) &&
                  r.str(m.resetString, kMaxSettingCommand) &&
                  r.str(m.responseTimeout, kMaxSettingWord) && r.str(m.speaker, kMaxSettingWord) &&
                  r.str(m.speakerVolume, kMaxSettingWord) &&
                  r.str(m.idleDisconnect, kMaxSettingWord) &&
                  r.str(m.maxConnectTime, kMaxSettingWord) &&
                  r.str(m.allTraffic, kMaxSettingWord) && r.str(m.dialMode, kMaxSettingWord) &&
                  r.str(m.transcript, kMaxSettingWord) &&
                  r.str(m.mobileBroadband, kMaxSettingWord) && r.str(m.apn, kMaxSettingString) &&
                  r.str(m.allowRoaming, kMaxSettingWord) &&
                  r.str(m.statusPort, kMaxSettingString) &&
                  r.str(m.registrationTimeout, kMaxSettingWord) &&
                  r.str(m.simPin, kMaxSettingWord) && r.u32(m.pinFresh) &&
                  r.u32(m.roamingAgreed))) {
                // The failure may come after the password was read, and destroying a string does
                // not clear its bytes, so the wipe precedes the reset.
                wipeSecrets(m);
                out.reset();
            }
            break;
        }
        case Type::HangUp: {
            HangUp m;
            if (r.u32(m.handle)) out = m;
            break;
        }
        case Type::Info: {
            Info m;
            if (r.u32(m.handle)) out = m;
            break;
        }
        case Type::Enum:
            out = Enum{};
            break;
        case Type::Transcript: {
            Transcript m;
            if (r.u32(m.handle)) out = m;
            break;
        }
        default:
            break;
    }
    // A HangUp is 6 bytes, 2 of type and 4 of handle; a seventh makes it invalid. A Dial refused
    // here was read in full, so its secrets are wiped first.
    if (out && !r.done()) {
        if (auto* d = std::get_if<Dial>(&*out)) wipeSecrets(*d);
        return std::nullopt;
    }
    return out;
}

// The mirror of decodeRequest() for the client's end: request types fall to the default and give
// an empty result.
std::optional<Reply> decodeReply(const std::uint8_t* payload, std::size_t size) {
    Reader r(payload, size);
    std::uint16_t type = 0;
    if (!r.u16(type)) return std::nullopt;
    std::optional<Reply> out;
    switch (static_cast<Type>(type)) {
        case Type::HelloReply: {
            HelloReply m;
            if (r.u32(m.version) && r.u32(m.pid) && r.str(m.tablePath)) out = std::move(m);
            break;
        }
        case Type::DialReply: {
            DialReply m;
            if (r.u32(m.code) && r.u32(m.handle)) out = m;
            break;
        }
        case Type::HangUpReply: {
            HangUpReply m;
            if (r.u32(m.code)) out = m;
            break;
        }
        case Type::InfoReply: {
            InfoReply m;
            if (r.u32(m.code) && r.record(m.record)) out = m;
            break;
        }
        case Type::EnumReply: {
            EnumReply m;
            std::uint32_t n = 0;
            // The count has to account for exactly the bytes left before the vector is sized by
            // it, so a false count cannot cause a large allocation. The product is formed in
            // size_t, after the count has been held to kMaxRecords.
            if (!r.u32(m.code) || !r.u32(n) || n > kMaxRecords ||
                r.left() != std::size_t(n) * sizeof(ConnectionRecord)) {
                break;
            }
            m.records.resize(n);
            bool ok = true;
            for (auto& rec : m.records) ok = ok && r.record(rec);
            if (ok) out = std::move(m);
            break;
        }
        case Type::ErrorReply: {
            ErrorReply m;
            if (r.u32(m.code)) out = m;
            break;
        }
        case Type::TranscriptReply: {
            TranscriptReply m;
            // `final` is a flag sent as 32 bits, and a value other than 0 or 1 makes the whole
            // reply invalid.
            if (r.u32(m.code) && r.u32(m.final) && m.final <= 1 && r.text(m.text, kMaxTranscript))
                out = std::move(m);
            break;
        }
        default:
            break;
    }
    if (out && !r.done()) return std::nullopt;
    return out;
}

}  // namespace rasman::wire
