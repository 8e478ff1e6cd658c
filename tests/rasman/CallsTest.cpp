// SPDX-License-Identifier: GPL-3.0-or-later
// The calls on their line interface, driven on a clock of the test's own: a call on the
// simulated modem moves exactly at its stage deadlines and nowhere between them, a late turn
// catches up in one write of its record, and a call that stands asks for no more turns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/rasman/Calls.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/TempSystemRoot.h"

using namespace rasman;

namespace {

class SimulatedCalls : public ::testing::Test {
protected:
    // aligned_alloc() wants a size that is a multiple of the alignment, so the byte count is
    // rounded up: 130 would become 192. The table is created for the same four records the size
    // was computed for, and exchange.ini is written before Calls is given its path.
    SimulatedCalls()
        : memory_(std::aligned_alloc(64, (ConnectionTable::bytesFor(4) + 63) / 64 * 64),
                  &std::free) {
        root_.write("exchange.ini", "[Timing]\nStage=10\n");
        calls_ = std::make_unique<Calls>(ConnectionTable::create(memory_.get(), 4, 1),
                                         root_.file("exchange.ini"), 100);
    }
    std::uint32_t dial(std::int64_t nowMs) {
        wire::Dial request;
        request.entryName = "Work";
        request.phoneNumber = "555-0199";
        request.protocols = 1;
        const wire::DialReply reply = calls_->dial(request, nowMs);
        EXPECT_EQ(reply.code, 0u);
        return reply.handle;
    }
    std::uint32_t stateOf(std::uint32_t handle) {
        ConnectionRecord r;
        EXPECT_TRUE(calls_->table().writerFind(handle, r));
        return r.state;
    }

    // Keep this order: members are destroyed from the last to the first, so calls_ goes before the
    // memory its table lies in.
    testing_support::TempSystemRoot root_;
    std::unique_ptr<void, decltype(&std::free)> memory_;
    std::unique_ptr<Calls> calls_;
};

TEST_F(SimulatedCalls, MoveExactlyAtTheirStageDeadlines) {
    const std::uint32_t h = dial(1000);
    const std::uint32_t states[] = {
        RASCS_PortOpened,   RASCS_ConnectDevice, RASCS_DeviceConnected, RASCS_AllDevicesConnected,
        RASCS_Authenticate, RASCS_Authenticated, RASCS_Projected,       RASCS_Connected};
    // The state right after dialling, before the first stage is due.
    std::uint32_t before = RASCS_OpenPort;
    for (std::size_t i = 0; i < std::size(states); ++i) {
        SCOPED_TRACE(i);
        // Eight stages of 10 ms from 1000 fall due at 1010, 1020 and so on to 1080.
        const std::int64_t due = 1000 + 10 * static_cast<std::int64_t>(i + 1);
        ASSERT_EQ(calls_->nextDeadline(), due);
        // Taken anew in each round, so the check covers just the turn one millisecond early.
        const std::uint32_t changes = calls_->table().changeCount();
        calls_->advance(due - 1);
        EXPECT_EQ(stateOf(h), before);
        EXPECT_EQ(calls_->table().changeCount(), changes)
            << "a turn before the deadline writes nothing";
        calls_->advance(due);
        EXPECT_EQ(stateOf(h), states[i]);
        before = states[i];
    }
    EXPECT_EQ(calls_->nextDeadline(), std::nullopt) << "a call that stands needs no turn";
    // A standing call has no deadline, but it still counts as a call until it is hung up.
    EXPECT_FALSE(calls_->empty());
    EXPECT_EQ(calls_->hangUp(h, 2000), 0u);
    EXPECT_TRUE(calls_->empty());
}

TEST_F(SimulatedCalls, ALateTurnCatchesUpInOneWrite) {
    const std::uint32_t h = dial(0);
    // Counted after the dialling, so that its own writes are left out. The stages fall due from 10
    // to 80, so the single turn at 10000 passes them all.
    const std::uint32_t changes = calls_->table().changeCount();
    calls_->advance(10000);
    EXPECT_EQ(stateOf(h), RASCS_Connected);
    ConnectionRecord r;
    ASSERT_TRUE(calls_->table().writerFind(h, r));
    EXPECT_EQ(r.connectSpeed, 33600u);
    EXPECT_EQ(r.projected, 1u);
    EXPECT_NE(r.connectedAt, 0u);
    EXPECT_EQ(calls_->table().changeCount(), changes + 1) << "one write for all eight stages";
}

}  // namespace
