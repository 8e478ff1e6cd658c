// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/Figures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "ras/ConnectionDetails.h"
#include "translations/Translations.h"

namespace ui {

// Turns raw counts, times and mobile-broadband readings into short texts for display. The
// functions keep no state between calls, so their order does not matter; results depend on the
// arguments and, in places, on the text language or the local clock. The mobile texts leave out a
// missing reading, down to an empty string when nothing is known.
QString groupedNumber(std::uint64_t value) {
    // Grouped as the language of the texts around it groups: "33,600" in English, "33.600" in
    // German, whatever the user's other locale settings.
    return i18n::textLocale().toString(static_cast<qulonglong>(value));
}

// Hours are neither padded nor carried into days: 93784 seconds gives "26:03:04".
QString clockDuration(std::uint64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString localMoment(std::uint64_t unixMs, bool withSeconds) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixMs));
    const QString time =
        when.toString(withSeconds ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    // Compared with the local date at the time of the call, so the same moment gains its date once
    // midnight has passed.
    if (when.date() == QDate::currentDate()) return time;
    return when.toString(QStringLiteral("yyyy-MM-dd ")) + time;
}

QString localDateTime(std::uint64_t unixMs) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixMs))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace ui

namespace ui {

QString simulatedFigure(const QString& figure, bool simulated) {
    // An empty figure stays empty, so the suffix never stands alone.
    if (figure.isEmpty() || !simulated) return figure;
    return QCoreApplication::translate("ui::Figures", "%1 (simulated)").arg(figure);
}

}  // namespace ui

namespace ui {

namespace {
constexpr i18n::Said<QString> said{"ui::Figures"};
}  // namespace

QString mobileOperator(const ras::ConnectionDetails& d) {
    QStringList notes;
    if (const char* g = ras::RadioGeneration(d.AccessTech); *g) notes << QString::fromLatin1(g);
    if (d.Roaming) notes << said(QT_TRANSLATE_NOOP("ui::Figures", "roaming"));
    QString out = QString::fromStdString(d.OperatorName);
    // With a name the notes go in brackets, "Name (roaming)"; without one they stand bare,
    // "roaming".
    if (notes.isEmpty()) return out;
    const QString joined = notes.join(QStringLiteral(", "));
    return out.isEmpty() ? joined : out + QStringLiteral(" (") + joined + QLatin1Char(')');
}

QString mobileSignal(const ras::ConnectionDetails& d) {
    const int bars = ras::SignalBars(d.SignalQuality);
    // Below zero means no bars to show; zero itself still reads "0 of 5".
    if (bars < 0) return {};
    QString out = said(QT_TRANSLATE_NOOP("ui::Figures", "%1 of 5")).arg(bars);
    if (const auto dbm = ras::SignalDbm(d.SignalQuality))
        out += QStringLiteral(" (%1 dBm)").arg(i18n::textLocale().toString(*dbm));
    return out;
}

QString mobileSummary(const ras::ConnectionDetails& d) {
    QStringList parts;
    QString op = QString::fromStdString(d.OperatorName);
    // Roaming is tied to the name here, unlike in mobileOperator: a nameless roaming connection
    // with 3 bars gives just "signal 3 of 5".
    if (!op.isEmpty() && d.Roaming) op += QStringLiteral(" (") + said(QT_TRANSLATE_NOOP("ui::Figures", "roaming")) + QLatin1Char(')');
    if (!op.isEmpty()) parts << op;
    const int bars = ras::SignalBars(d.SignalQuality);
    if (bars >= 0) parts << said(QT_TRANSLATE_NOOP("ui::Figures", "signal %1 of 5")).arg(bars);
    return parts.join(QStringLiteral(", "));
}

}  // namespace ui
