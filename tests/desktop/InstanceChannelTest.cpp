// SPDX-License-Identifier: GPL-3.0-or-later
// The previous-instance test and the activation over the per-user socket, with two channels
// of one process standing for two instances (the lock counts per holder, not per process).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "platform/desktop/InstanceChannel.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using desktop::InstanceChannel;

// Asks for activation from another thread while this one serves the socket, as the
// running instance's event loop does.
bool askWhileServing(const QString& title) {
    std::atomic<int> answer{-1};
    std::thread asker([&] { answer = InstanceChannel::askToActivate(title) ? 1 : 0; });
    QElapsedTimer t;
    t.start();
    while (answer < 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    asker.join();
    return answer == 1;
}

TEST(InstanceChannel, FirstHolderRunsAloneAndLaterOnesSeeIt) {
    testing_support::TempSystemRoot root;
    InstanceChannel first;
    EXPECT_FALSE(first.otherInstanceRuns());
    EXPECT_FALSE(first.otherInstanceRuns()) << "asking again must not see itself";
    InstanceChannel second;
    EXPECT_TRUE(second.otherInstanceRuns());
}

TEST(InstanceChannel, RootsDoNotSeeEachOther) {
    auto rootA = std::make_unique<testing_support::TempSystemRoot>();
    InstanceChannel a;
    ASSERT_FALSE(a.otherInstanceRuns());
    testing_support::TempSystemRoot rootB;  // now TELVANE_SYSTEM_ROOT names B
    InstanceChannel b;
    EXPECT_FALSE(b.otherInstanceRuns());
}

TEST(InstanceChannel, ActivationRestoresTheMinimizedWindowAndRaisesIt) {
    testing_support::TempSystemRoot root;
    InstanceChannel first;
    ASSERT_FALSE(first.otherInstanceRuns());
    QWidget window;
    window.setWindowTitle(QStringLiteral("Telvane - Linkwright"));
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());

    EXPECT_TRUE(askWhileServing(QStringLiteral("Telvane - Linkwright")));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(InstanceChannel, NoWindowOfThatTitleOrHiddenAnswersNone) {
    testing_support::TempSystemRoot root;
    InstanceChannel first;
    ASSERT_FALSE(first.otherInstanceRuns());
    QWidget hidden;  // start-up not finished: must stay hidden
    hidden.setWindowTitle(QStringLiteral("Telvane - Linkwright"));
    EXPECT_FALSE(askWhileServing(QStringLiteral("Telvane - Linkwright")));
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_FALSE(askWhileServing(QStringLiteral("Another Program")));
}

TEST(InstanceChannel, NobodyListeningGivesFalseAtOnce) {
    testing_support::TempSystemRoot root;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(InstanceChannel::askToActivate(QStringLiteral("Telvane - Linkwright")));
    EXPECT_LT(t.elapsed(), 2000);
}

TEST(InstanceChannel, LockOfADeadInstanceIsTakenOver) {
    testing_support::TempSystemRoot root;
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceChannel held;
        held.otherInstanceRuns();
        ::_exit(0);  // dies holding the lock and leaving its socket behind
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    InstanceChannel next;
    EXPECT_FALSE(next.otherInstanceRuns());
    InstanceChannel third;
    EXPECT_TRUE(third.otherInstanceRuns());
}

}  // namespace
