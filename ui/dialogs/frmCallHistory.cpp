// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/frmCallHistory.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QSaveFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/desktop/Desktop.h"
#include "ras/CallHistory.h"
#include "ui/common/EntryName.h"
#include "ui/dialogs/Figures.h"

namespace ui {

namespace {

// Fills a table from the stored call history and lets the user empty it or write one call's
// transcript to a file. The constructor builds an empty grid; Reload is the path from the store to
// the rows, and cmdClear_Click runs it again after clearing. A row carries its transcript id as
// hidden data on its Time cell, where selectedTranscript finds it both for enabling the Save
// Transcript button and for the save itself. A ras::RaisedError from reading or clearing goes to
// the form's handler where one is set.
constexpr int kSortKey = Qt::UserRole;
// The transcript id of a row, on its Time cell.
constexpr int kTranscriptKey = Qt::UserRole + 1;
// The widest a name or device column grows, in average characters.
constexpr int kNameColumnChars = 28;

// A cell that sorts by its key (a moment, a code, seconds) where it has one, else its text.
class Cell : public QTableWidgetItem {
public:
    // The key lives under kSortKey beside the shown text, so the text can be formatted freely
    // without changing the order.
    explicit Cell(const QString& text, qlonglong key) : QTableWidgetItem(text) {
        setData(kSortKey, key);
        // Leaving out Qt::ItemIsEditable keeps the cell read-only whatever edit triggers the table
        // has.
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    explicit Cell(const QString& text) : QTableWidgetItem(text) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // Both cells need a key for the numeric order; if either lacks one, both texts are compared in
    // the user's locale. With keys, code 90 sorts before 619, while as text "619" would come
    // before "90".
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(kSortKey), b = other.data(kSortKey);
        if (a.isValid() && b.isValid()) return a.toLongLong() < b.toLongLong();
        return text().localeAwareCompare(other.text()) < 0;
    }
};

}  // namespace

// Leaves the table without rows and with sorting off; Reload brings both. Widgets are created with
// a parent, which deletes them.
FrmCallHistory::FrmCallHistory(Form form, QWidget* parent)
    : QDialog(parent), form_(std::move(form)) {
    setObjectName(QStringLiteral("frmCallHistory"));
    setWindowTitle(tr("Call History"));
    auto* layout = new QVBoxLayout(this);
    grdCalls = new QTableWidget(0, ColumnCount, this);
    grdCalls->setObjectName(QStringLiteral("grdCalls"));
    grdCalls->setHorizontalHeaderLabels(
        {tr("Time"), tr("Connection"), tr("Number"), tr("Device"), tr("Outcome"), tr("Duration")});
    grdCalls->verticalHeader()->hide();
    grdCalls->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCalls->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCalls->setWordWrap(false);
    // A long name keeps its start and its end; the whole of it is the cell's tool tip.
    grdCalls->setTextElideMode(Qt::ElideMiddle);
    grdCalls->horizontalHeader()->setStretchLastSection(false);
    // Outcome takes whatever width the other columns leave, which is why Reload does not size it.
    grdCalls->horizontalHeader()->setSectionResizeMode(Outcome, QHeaderView::Stretch);
    layout->addWidget(grdCalls);

    auto* buttons = new QDialogButtonBox(this);
    cmdClear = buttons->addButton(tr("C&lear"), QDialogButtonBox::ActionRole);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdSaveTranscript = buttons->addButton(tr("Save &Transcript…"), QDialogButtonBox::ActionRole);
    cmdSaveTranscript->setObjectName(QStringLiteral("cmdSaveTranscript"));
    cmdSaveTranscript->setToolTip(
        tr("Saves what the modem and pppd said on this call to a file, to attach to a bug "
           "report"));
    // Nothing is selected yet; the selection handler below and Reload keep this state current from
    // here on.
    cmdSaveTranscript->setEnabled(false);
    cmdClose = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    layout->addWidget(buttons);
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmdSaveTranscript, &QPushButton::clicked, this, [this] { cmdSaveTranscript_Click(); });
    connect(grdCalls, &QTableWidget::itemSelectionChanged, this,
            [this] { cmdSaveTranscript->setEnabled(!selectedTranscript().isEmpty()); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    resize(860, 380);
}

// Replaces all the rows with what the store holds now. When reading raises an error, entries stays
// empty, so the table is emptied too and Clear is disabled, and the result is false.
bool FrmCallHistory::Reload() {
    std::vector<ras::CallHistoryEntry> entries;
    bool read = true;
    try {
        entries = ras::ReadCallHistory();
    } catch (const ras::RaisedError& error) {
        if (form_.fcnErrorHandler) form_.fcnErrorHandler(error);
        read = false;
    }
    // Sorting must be off while rows are filled: with it on, setting a cell in the sorted column
    // can move its row at once, and the next setItem with the same row number would land in
    // another call's row.
    grdCalls->setSortingEnabled(false);
    grdCalls->clearContents();
    grdCalls->setRowCount(static_cast<int>(entries.size()));
    int row = 0;
    for (const ras::CallHistoryEntry& e : entries) {
        // Code 0 shows the outcome text alone. Code 619 with the detail "no carrier" gives "619 ",
        // then the text for 619, then " (no carrier)".
        const QString outcome =
            (e.ErrorCode == 0 ? QString() : QString::number(e.ErrorCode) + QLatin1Char(' ')) +
            QString::fromStdString(ras::CallOutcomeText(e.ErrorCode)) +
            (e.FailureDetail.empty()
                 ? QString()
                 : QStringLiteral(" (") + QString::fromStdString(e.FailureDetail) +
                       QLatin1Char(')'));
        // The date with every time: the history spans days.
        auto* timeCell =
            new Cell(localDateTime(e.StartedAtMs), static_cast<qlonglong>(e.StartedAtMs));
        // Kept on the cell, not in a list by row number, so the id moves with its row when the
        // user sorts.
        timeCell->setData(kTranscriptKey, QString::fromStdString(e.TranscriptId));
        grdCalls->setItem(row, Time, timeCell);
        auto* connectionCell = new Cell(displayEntryName(e.EntryName));
        connectionCell->setToolTip(connectionCell->text());
        grdCalls->setItem(row, Connection, connectionCell);
        grdCalls->setItem(row, Number, new Cell(QString::fromStdString(e.PhoneNumber)));
        grdCalls->setItem(row, Device, new Cell(QString::fromStdString(e.DeviceName)));
        // Sorts by the code, not by the sentence shown, so calls that ended the same way stand
        // together.
        auto* outcomeCell = new Cell(outcome, static_cast<qlonglong>(e.ErrorCode));
        outcomeCell->setToolTip(outcome);
        grdCalls->setItem(row, Outcome, outcomeCell);
        grdCalls->setItem(row, Duration,
                          new Cell(clockDuration(e.DurationSeconds), e.DurationSeconds));
        ++row;
    }
    // Turned on again only once every row is complete. The explicit sort then puts the newest call
    // on top after each reload, whatever column the user had sorted by before.
    grdCalls->setSortingEnabled(true);
    grdCalls->sortByColumn(Time, Qt::DescendingOrder);
    // Each column as wide as what it holds; a name or a device only up to a bound, beyond
    // which it is elided, so that the outcome keeps its room.
    const int bound = grdCalls->fontMetrics().averageCharWidth() * kNameColumnChars;
    for (const int column : {int(Time), int(Connection), int(Number), int(Device), int(Duration)}) {
        grdCalls->resizeColumnToContents(column);
        if ((column == Connection || column == Device) && grdCalls->columnWidth(column) > bound)
            grdCalls->setColumnWidth(column, bound);
    }
    cmdClear->setEnabled(!entries.empty());
    // The rows have been replaced, so the button is set from the present selection and does not
    // rely on a selection signal having come.
    cmdSaveTranscript->setEnabled(!selectedTranscript().isEmpty());
    return read;
}

// Needs both a current row and a selected one, since a table can keep a current cell after its
// selection is cleared. A call that kept no transcript gives an empty id, which callers treat like
// no selection.
QString FrmCallHistory::selectedTranscript() const {
    const int row = grdCalls->currentRow();
    if (row < 0 || grdCalls->selectionModel()->selectedRows().isEmpty()) return {};
    const QTableWidgetItem* cell = grdCalls->item(row, Time);
    return cell ? cell->data(kTranscriptKey).toString() : QString();
}

// Each step can end the save with false: no id, a transcript the store no longer has, a cancelled
// file choice, or a failed write. The transcript is read before the user is asked for a path, so
// nobody picks a file for a text that is gone.
bool FrmCallHistory::cmdSaveTranscript_Click() {
    const QString id = selectedTranscript();
    if (id.isEmpty()) return false;
    auto& d = desktop::desktop();
    const auto text = ras::ReadCallTranscript(id.toStdString());
    if (!text) {
        d.MsgBox(tr("The transcript of this call is no longer kept."), desktop::vbOKExclamation,
                 tr("Save Transcript"));
        return false;
    }
    const QString suggested = QStringLiteral("telvane-transcript-%1.txt").arg(id);
    const QString path = form_.askSaveFile
                             ? form_.askSaveFile(suggested)
                             : QFileDialog::getSaveFileName(this, tr("Save Transcript"), suggested,
                                                            tr("Text files (*.txt)"));
    if (path.isEmpty()) return false;
    QSaveFile file(path);
    // What is written is the result of ras::TranscriptForSharing, not the stored text as it was
    // read.
    const QByteArray bytes = QByteArray::fromStdString(ras::TranscriptForSharing(*text));
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed open, a
    // short write or a failed commit leaves an existing file of that name as it was. The order
    // matters: commit is reached only when every byte was accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        d.MsgBox(tr("The transcript could not be saved in %1: %2").arg(path, file.errorString()),
                 desktop::vbOKExclamation, tr("Save Transcript"));
        return false;
    }
    return true;
}

void FrmCallHistory::cmdClear_Click() {
    auto& d = desktop::desktop();
    d.setMousePointer(desktop::vbDefault);
    // Any answer but Yes leaves the history alone, including closing the message.
    if (d.MsgBox(tr("Clear the call history?"), desktop::vbYesNoQuestionNoDefault,
                 tr("Call History")) != desktop::vbYes)
        return;
    try {
        ras::ClearCallHistory();
    } catch (const ras::RaisedError& error) {
        if (form_.fcnErrorHandler) form_.fcnErrorHandler(error);
    }
    // Runs after a failed clear as well, so the table shows what the store really holds and not
    // what was asked for.
    Reload();
}

}  // namespace ui
