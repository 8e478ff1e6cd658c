// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Dispatch.h"

#include <type_traits>
#include <variant>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace rasman {

Answer Dispatch::answer(bool& greeted, const std::uint8_t* payload, std::size_t size,
                        std::int64_t nowMs) {
    auto request = wire::decodeRequest(payload, size);
    if (!request) return {wire::ErrorReply{ERROR_INVALID_PARAMETER}, !greeted};
    if (auto* hello = std::get_if<wire::Hello>(&*request)) {
        if (greeted || hello->version != wire::kVersion)
            return {wire::ErrorReply{ERROR_INVALID_PARAMETER}, !greeted};
        greeted = true;
        wire::HelloReply reply;
        reply.pid = pid_;
        reply.tablePath = tablePath_;
        return {reply, false};
    }
    if (!greeted) {
        // Nothing is served before the greeting.
        if (auto* d = std::get_if<wire::Dial>(&*request)) wire::wipeSecrets(*d);
        return {wire::ErrorReply{ERROR_INVALID_PARAMETER}, true};
    }
    return std::visit(
        [&](auto& m) -> Answer {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, wire::Dial>) {
                const wire::DialReply reply = calls_.dial(m, nowMs);
                wire::wipeSecrets(m);
                return {reply, false};
            } else if constexpr (std::is_same_v<T, wire::HangUp>) {
                return {wire::HangUpReply{calls_.hangUp(m.handle, nowMs)}, false};
            } else if constexpr (std::is_same_v<T, wire::Info>) {
                wire::InfoReply reply;
                if (!calls_.table().writerFind(m.handle, reply.record)) {
                    reply.code = ERROR_INVALID_HANDLE;
                    reply.record = ConnectionRecord{};
                }
                return {reply, false};
            } else if constexpr (std::is_same_v<T, wire::Enum>) {
                wire::EnumReply reply;
                const ConnectionTable& t = calls_.table();
                const std::uint32_t n = t.writerCount();
                reply.records.resize(n);
                for (std::uint32_t i = 0; i < n; ++i)
                    t.writerFind(t.writerHandleAt(i), reply.records[i]);
                return {reply, false};
            } else if constexpr (std::is_same_v<T, wire::Transcript>) {
                return {calls_.transcriptOf(m.handle), false};
            } else {
                // Hello was answered above.
                return {wire::ErrorReply{ERROR_INVALID_PARAMETER}, !greeted};
            }
        },
        *request);
}

}  // namespace rasman
