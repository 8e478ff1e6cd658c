// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/StatusLine.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/CallHistory.h"
#include "ras/StateText.h"
#include "ui/common/EntryName.h"
#include "ui/dialogs/Figures.h"

namespace ui {

namespace {

const QString kDash = QStringLiteral(" \u2014 ");
// The line is a text of our own and speaks the user's language; the connection states and
// the system's texts for a failure in it stay as they stand.

bool failed(const ras::ActiveLine& l) { return l.statusRead && l.error != 0 && l.error != PENDING; }
// A line whose status could not be read is neither standing nor failed; PENDING does not count as
// a failure, so such a line can still stand once its state is connected.
bool standing(const ras::ActiveLine& l) {
    return l.statusRead && !failed(l) && l.state == RASCS_Connected;
}

QString nameOf(const ras::ActiveLine& l) { return displayEntryName(l.entryName); }

// The order matters: the state text is reached only with a status that was read and holds no
// failure, so a failed call shows its outcome and not its last state.
QString stateOf(const ras::ActiveLine& l) {
    if (!l.statusRead) return QCoreApplication::translate("ui::StatusLine", "state unknown");
    if (failed(l)) return QString::fromStdString(ras::CallOutcomeText(l.error));
    return QString::fromLatin1(ras::connectStateText(l.state));
}

}  // namespace

// Returns -1 both for no standing line and for several, so a caller that must tell these apart has
// to count for itself. Failed and dialling lines are passed over: failed, connected, dialling
// gives 1.
int singleConnected(const std::vector<ras::ActiveLine>& lines) {
    int found = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!standing(lines[i])) continue;
        if (found >= 0) return -1;
        found = static_cast<int>(i);
    }
    return found;
}

LineStatusText lineStatusText(const std::vector<ras::ActiveLine>& lines, DWORD enumError,
                              const ras::ConnectionDetails* single) {
    LineStatusText out;
    // Tested before the empty list, so that a failed enumeration does not read as "Not connected."
    if (enumError != 0) {
        out.text = QCoreApplication::translate("ui::StatusLine", "Connection state unknown.");
        out.toolTip = QString::fromStdString(ras::CallOutcomeText(enumError));
        return out;
    }
    if (lines.empty()) {
        out.text = QCoreApplication::translate("ui::StatusLine", "Not connected.");
        return out;
    }
    QStringList tips;
    // Every case below keeps this tool tip, so it names all connections even where the line itself
    // names one or only a count.
    for (const ras::ActiveLine& l : lines) tips << nameOf(l) + QStringLiteral(": ") + stateOf(l);
    out.toolTip = tips.join(QLatin1Char('\n'));

    int up = 0;
    for (const ras::ActiveLine& l : lines) up += standing(l) ? 1 : 0;
    if (up > 1) {
        out.text = QCoreApplication::translate("ui::StatusLine", "Connected: %n connections.",
                                               nullptr, up);
        return out;
    }
    if (up == 1) {
        // With exactly one line standing the index cannot be -1, which the cast would turn into a
        // huge subscript.
        const ras::ActiveLine& l = lines[static_cast<std::size_t>(singleConnected(lines))];
        out.text =
            single && single->ConnectedAtMs
                ? QCoreApplication::translate("ui::StatusLine", "Connected to %1 since %2")
                      .arg(nameOf(l), localMoment(single->ConnectedAtMs, false))
                : QCoreApplication::translate("ui::StatusLine", "Connected to %1").arg(nameOf(l));
        if (single && single->Mobile) {
            // A mobile-broadband call: the network and the signal in place of the speed.
            if (const QString mobile = mobileSummary(*single); !mobile.isEmpty())
                out.text += kDash + mobile;
            if (!single->IPAddress.empty())
                out.text += kDash + QString::fromStdString(single->IPAddress);
        } else if (single) {
            // A speed of zero is left out, as is an empty address below, so no dash stands without
            // a figure after it.
            if (single->ConnectSpeed)
                out.text += kDash + simulatedFigure(QCoreApplication::translate(
                                                        "ui::StatusLine", "%1 bps")
                                                        .arg(groupedNumber(single->ConnectSpeed)),
                                                    single->Simulated);
            if (!single->IPAddress.empty())
                out.text += kDash + QString::fromStdString(single->IPAddress);
        }
        return out;
    }
    QStringList dialling;
    // Failed calls are left out while another is under way: with A failed and B dialling the line
    // reads "Connecting to B…", and A's outcome is in the tool tip only.
    for (const ras::ActiveLine& l : lines)
        if (!failed(l)) dialling << nameOf(l);
    if (!dialling.isEmpty()) {
        out.text = QCoreApplication::translate("ui::StatusLine", "Connecting to %1…")
                       .arg(dialling.join(QStringLiteral(", ")));
        return out;
    }
    // Only calls that failed or dropped and have not been hung up yet.
    const ras::ActiveLine& first = lines.front();
    out.text = nameOf(first) + QStringLiteral(": ") + stateOf(first);
    // Here the figures belong to the first line, which is the one tick() reads when every call has
    // failed.
    if (single && !single->FailureDetail.empty())
        out.toolTip += QLatin1Char('\n') + QString::fromStdString(single->FailureDetail);
    return out;
}

// The label is borrowed and must outlive this object; the callback may be empty.
StatusLine::StatusLine(QLabel* label, std::function<void(bool)> onActive)
    : label_(label), onActive_(std::move(onActive)) {}

void StatusLine::tick() {
    if (!watch_.poll()) return;
    const std::vector<ras::ActiveLine>& lines = watch_.lines();
    // The figures of the one call the line names: the one that stands, or a failed one's
    // sentence.
    int named = singleConnected(lines);
    // Matches the last case of lineStatusText. A standing line also clears the choice: a failed
    // first line followed by two connected ones leaves -1, since the text is then a count.
    if (named < 0 && !lines.empty() && failed(lines.front())) {
        bool anyDialling = false;
        for (const ras::ActiveLine& l : lines) anyDialling |= !failed(l);
        if (!anyDialling) named = 0;
    }
    ras::ConnectionDetails details;
    const bool haveDetails =
        named >= 0 &&
        ras::ReadConnectionDetails(lines[static_cast<std::size_t>(named)].handle, details) == 0;
    LineStatusText now =
        lineStatusText(lines, watch_.lastError(), haveDetails ? &details : nullptr);
    // Runs before the comparison below, so the callback hears of each read even when the text
    // stays the same. A failed call not yet hung up counts as active.
    if (onActive_) onActive_(!lines.empty());
    // The full texts are compared, not the shortened one on the label; the count lets the first
    // draw through.
    if (now.text == shown_.text && now.toolTip == shown_.toolTip && redraws_ > 0) return;
    shown_ = std::move(now);
    ++redraws_;
    // One line: a text longer than the window ends in an ellipsis; the tool tip has it all.
    const QFontMetrics metrics(label_->font());
    label_->setText(metrics.elidedText(shown_.text, Qt::ElideRight, label_->width()));
    label_->setToolTip(shown_.toolTip.isEmpty() ? shown_.text
                                                : shown_.text + QLatin1Char('\n') + shown_.toolTip);
}

}  // namespace ui
