// SPDX-License-Identifier: GPL-3.0-or-later
// Connections, Call History on real widgets over a real calls.log: every time shows with its
// date (today's too), and each connection's name shows whole where it fits and, where it does
// not, elided in the middle with the whole name as the cell's tool tip.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <string>
#include <sys/stat.h>

#include "tests/support/ScriptedDesktop.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"
#include "ui/dialogs/frmCallHistory.h"

namespace {

using ui::FrmCallHistory;

// One line of the history, started at `when` (UTC) and ended busy.
std::string busyLine(const QDateTime& when, const std::string& name) {
    return when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " +0000\t" +
           name + "\t555-0101\tModem\t676\tThe line is busy.\t0:00:00\t\n";
}

class CallHistory : public ::testing::Test {
protected:
    testing_support::StateReset reset_{testing_support::resetUiState};
    testing_support::TempSystemRoot root;
};

TEST_F(CallHistory, ShowsEveryDateAndWholeNamesOrNamesElidedInTheMiddle) {
    const std::string longName =
        "Northwind Online Business Line Frankfurt am Main, second ISDN channel";
    const QDateTime today = QDateTime::currentDateTime();
    root.write(
        "calls.log",
        busyLine(QDateTime(QDate(2024, 5, 1), QTime(10, 32, 5), Qt::UTC), "Northwind Online") +
            busyLine(today.addSecs(-60), longName) + busyLine(today.addSecs(-30), "Work"));
    FrmCallHistory f({});
    ASSERT_TRUE(f.Reload());
    f.show();
    QTableWidget* g = f.grdCalls;
    ASSERT_EQ(g->rowCount(), 3);

    // Newest first; a call of today shows today's date, one of 2024 its own.
    const QRegularExpression dateAndTime(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(dateAndTime.match(g->item(r, FrmCallHistory::Time)->text()).hasMatch())
            << g->item(r, FrmCallHistory::Time)->text().toStdString();
    // (Each recent call's own date: a minute ago may be yesterday just after midnight.)
    const auto dateOf = [](const QDateTime& t) {
        return t.date().toString(QStringLiteral("yyyy-MM-dd "));
    };
    EXPECT_TRUE(g->item(0, FrmCallHistory::Time)->text().startsWith(dateOf(today.addSecs(-30))));
    EXPECT_TRUE(g->item(1, FrmCallHistory::Time)->text().startsWith(dateOf(today.addSecs(-60))));
    EXPECT_TRUE(g->item(2, FrmCallHistory::Time)->text().startsWith(QStringLiteral("2024-05-0")));

    // The short names fit whole; the long one is cut in the middle and whole in its tool tip.
    const QFontMetrics metrics(g->font());
    const auto room = [g](int row) {
        return g->visualItemRect(g->item(row, FrmCallHistory::Connection)).width();
    };
    QTableWidgetItem* longCell = g->item(1, FrmCallHistory::Connection);
    EXPECT_EQ(longCell->text().toStdString(), longName);
    EXPECT_EQ(longCell->toolTip().toStdString(), longName);
    EXPECT_LT(room(1), metrics.horizontalAdvance(longCell->text())) << "it does not fit";
    EXPECT_EQ(g->textElideMode(), Qt::ElideMiddle);
    EXPECT_GT(room(2), metrics.horizontalAdvance(QStringLiteral("Northwind Online")));
    EXPECT_EQ(g->item(2, FrmCallHistory::Connection)->toolTip(),
              QStringLiteral("Northwind Online"));
    // The outcome keeps room of its own beside the bounded name.
    EXPECT_GT(g->columnWidth(FrmCallHistory::Outcome),
              metrics.horizontalAdvance(QStringLiteral("676 The line is busy.")));
}

// Save Transcript: for a call whose history line names a kept transcript, the file the user
// names gets it whole, behind a few comment lines; for any other call it is not offered, and
// a transcript removed since says so.
TEST_F(CallHistory, SaveTranscriptWritesTheChosenCallsTranscriptToTheFileNamed) {
    const QDateTime when(QDate(2024, 5, 1), QTime(10, 32, 5), Qt::UTC);
    const std::string id = "20240501-103205-4242-7", gone = "20240501-103206-4242-8";
    std::string withId = busyLine(when, "Line");
    withId.insert(withId.size() - 1, "\t" + id);
    std::string withGone = busyLine(when.addSecs(60), "Gone");
    withGone.insert(withGone.size() - 1, "\t" + gone);
    root.write("calls.log", withId + busyLine(when.addSecs(30), "Work") + withGone);
    ::mkdir(root.file("transcripts").c_str(), 0700);
    const std::string transcript =
        "telvane-transcript 1\ndevice /dev/ttyUSB0\n0.001 > ATZ\\r\n0.020 < OK\\r\\n\n"
        "outcome 676\nend\n";
    root.write("transcripts/" + id + ".txt", transcript);
    ::chmod(root.file("transcripts/" + id + ".txt").c_str(), 0600);

    QString offered;
    const std::string saved = root.file("saved.txt");
    FrmCallHistory f({{}, [&](const QString& suggested) {
                          offered = suggested;
                          return QString::fromStdString(saved);
                      }});
    ASSERT_TRUE(f.Reload());
    f.show();
    QTableWidget* g = f.grdCalls;
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_FALSE(f.cmdSaveTranscript->isEnabled()) << "nothing chosen yet";
    const auto rowOf = [&](const char* name) {
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, FrmCallHistory::Connection)->text() == QLatin1String(name)) return r;
        return -1;
    };
    g->selectRow(rowOf("Work"));
    EXPECT_FALSE(f.cmdSaveTranscript->isEnabled()) << "a call without a transcript";
    g->selectRow(rowOf("Line"));
    ASSERT_TRUE(f.cmdSaveTranscript->isEnabled());
    f.cmdSaveTranscript->click();
    EXPECT_EQ(offered, QString::fromStdString("telvane-transcript-" + id + ".txt"));
    const std::string written = testing_support::readFile(saved);
    EXPECT_EQ(written.rfind("# Telvane line transcript", 0), 0u) << written;
    EXPECT_NE(written.find("\n" + transcript), std::string::npos) << written;

    // A transcript no longer kept: said, and nothing written.
    testing_support::ScriptedDesktop desktop;
    desktop.answerMsgBox(desktop::vbOK);
    g->selectRow(rowOf("Gone"));
    ASSERT_TRUE(f.cmdSaveTranscript->isEnabled());
    EXPECT_FALSE(f.cmdSaveTranscript_Click());
    ASSERT_EQ(desktop.boxes().size(), 1u);
    EXPECT_EQ(desktop.boxes()[0].prompt, QStringLiteral("The transcript of this call is no longer kept."));
}

}  // namespace
