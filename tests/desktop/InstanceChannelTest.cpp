// SPDX-License-Identifier: GPL-3.0-or-later
// The previous-instance test and the activation over the per-user socket, with two channels
// of one process standing for two instances (the lock counts per holder, not per process).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>
#include <atomic>
#include <string>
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

// At the program's start the holder answers only once one of its windows has painted: until
// then it has nothing to bring forward, and the socket does not delay the first paint.
TEST(InstanceChannel, AHolderThatWaitsForItsFirstPaintAnswersFromThen) {
    testing_support::TempSystemRoot root;
    InstanceChannel first;
    ASSERT_FALSE(first.otherInstanceRuns(InstanceChannel::Answering::AfterFirstPaint));
    InstanceChannel second;
    EXPECT_TRUE(second.otherInstanceRuns()) << "the lock is held from the start";
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(InstanceChannel::serverPath())) << "no window has painted yet";

    QWidget window;
    window.setWindowTitle(QStringLiteral("Telvane - Linkwright"));
    window.show();
    QElapsedTimer t;
    t.start();
    while (!window.isVisible() && t.elapsed() < 5000) QCoreApplication::processEvents();
    window.repaint();
    t.restart();
    while (!QFileInfo::exists(InstanceChannel::serverPath()) && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_TRUE(askWhileServing(QStringLiteral("Telvane - Linkwright")));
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

// What a holder that is gone left in the lock file (an older instance's note, another
// process's id) takes nothing from the next one; a link planted in the lock's place is not
// followed, and the program starts without the lock rather than write through it.
TEST(InstanceChannel, ALeftoverLockFileIsTakenAndALinkInItsPlaceIsNotFollowed) {
    testing_support::TempSystemRoot root;
    const std::string lock = InstanceChannel::lockPath().toStdString();
    testing_support::writeFile(lock, "1\nTelvane\nhost\n");
    InstanceChannel first;
    EXPECT_FALSE(first.otherInstanceRuns());
    InstanceChannel second;
    EXPECT_TRUE(second.otherInstanceRuns());

    testing_support::TempSystemRoot other;
    const std::string planted = InstanceChannel::lockPath().toStdString();
    const std::string target = other.file("target");
    testing_support::writeFile(target, "untouched");
    ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    InstanceChannel linked;
    EXPECT_FALSE(linked.otherInstanceRuns());
    EXPECT_EQ(testing_support::readFile(target), "untouched");
}

}  // namespace
