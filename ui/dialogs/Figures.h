// SPDX-License-Identifier: GPL-3.0-or-later
// How the windows that show a call write its figures: numbers with thousands grouped
// ("33,600"), a length of time as H:MM:SS, a moment as the local time (with its date where it
// is needed), and a connection's name as the list shows it.
#pragma once

#include <QString>
#include <cstdint>

namespace ui {

QString groupedNumber(std::uint64_t value);
// "0:05:12"
QString clockDuration(std::uint64_t seconds);
// "10:32" (minutes) or "10:32:05" (seconds) when `unixMs` is today, else with its date first
// ("2024-05-01 10:32").
QString localMoment(std::uint64_t unixMs, bool withSeconds);
// "2024-05-01 10:32:05": the local date and time, also for today (a list of many days).
QString localDateTime(std::uint64_t unixMs);
// A figure of a call whose device makes its figures up, said to be so: "33,600 bps
// (simulated)".
QString simulatedFigure(const QString& figure, bool simulated);

}  // namespace ui

namespace ras {
struct ConnectionDetails;
}

namespace ui {

// A mobile-broadband call's network and signal: "Telvane Net (4G, roaming)", "3 of 5
// (-83 dBm)"; "" where the modem did not tell.
QString mobileOperator(const ras::ConnectionDetails& d);
QString mobileSignal(const ras::ConnectionDetails& d);
// What the status line says of them: "Telvane Net, signal 3 of 5"; "" for none.
QString mobileSummary(const ras::ConnectionDetails& d);

}  // namespace ui
