/*
 * Sorts the lines of the queue entries into rows by destination text and prints them as a table.
 * printStatus looks at a line's set-aside reason first, then its holdup, then the state of its
 * targets. Printing starts only after the last entry is counted, because lines of different
 * entries can share a row. The time helpers keep no state.
 */
#include "bso/status.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "message/address_text.h"

namespace marlowen::bso {
namespace {

// The counts of one table row. A line with several targets is counted once for each of them, in
// the row of that target.
struct Row {
  int waiting = 0;
  int handed = 0;
  int sent = 0;
  std::optional<std::int64_t> oldest;

  void since(std::int64_t time) { oldest = oldest ? std::min(*oldest, time) : time; }
};

std::string destinationText(const NetAddress& address) {
  std::string text = formatAddress(address);
  if (address.point == 0) {
    // Cuts the last two characters, which relies on formatAddress ending in ".0" for point 0:
    // "2:5020/100.0" becomes "2:5020/100".
    text.resize(text.size() - 2);
  }
  return text;
}

// A time in the future counts as age 0. Units are cut, not rounded: 7199 s is 119 minutes and
// gives "1 h". Hours run up to 47, so days start at 2 and the plural fits.
std::string ageText(std::int64_t seconds) {
  const std::int64_t minutes = std::max<std::int64_t>(0, seconds) / 60;
  if (minutes < 60) {
    return std::to_string(minutes) + " min";
  }
  if (minutes < std::int64_t{48} * 60) {
    return std::to_string(minutes / 60) + " h";
  }
  return std::to_string(minutes / (std::int64_t{24} * 60)) + " days";
}

}  // namespace

std::string formatTime(std::int64_t seconds) {
  // Days since 1970 to a civil date (proleptic Gregorian calendar).
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  // As days is rounded down, this stays within 0..86399 before 1970 too: second -1 is day -1 and
  // 86399, shown as 23:59.
  const std::int64_t inDay = seconds - days * 86400;
  // Counts days from 1 March of year 0, which puts the leap day at the end of a year. Day 0
  // becomes 719468: era 4, day 135080 of it, year 369, day 306, month index 10, and so 1970-01-01.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  // January and February close the year that began in March, so they belong to the next calendar
  // year.
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  std::array<char, 40> text{};
  static_cast<void>(std::snprintf(
      text.data(), text.size(), "%04lld-%02lld-%02lld %02lld:%02lld UTC",
      static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
      static_cast<long long>(inDay / 3600), static_cast<long long>(inDay / 60 % 60)));
  return text.data();
}

void printStatus(const std::vector<EntryWork>& entries, std::int64_t now, std::ostream& out) {
  std::map<std::string, Row> rows;
  int leftOut = 0;
  for (const EntryWork& entry : entries) {
    const std::int64_t entryTime =
        entry.modified
            ? std::chrono::duration_cast<std::chrono::seconds>(entry.modified->time_since_epoch())
                  .count()
            : now;
    for (const LineWork& work : entry.work) {
      if (!work.setAside.empty()) {
        ++leftOut;
        continue;
      }
      if (work.holdup == Holdup::bossUnknown) {
        Row& row =
            rows["point " + std::to_string(entry.destination.address.point) + " (boss not known)"];
        ++row.waiting;
        row.since(entryTime);
        continue;
      }
      // A line with a missing file that still has targets is counted through them below.
      if (work.holdup == Holdup::fileMissing && work.targets.empty()) {
        Row& row = rows[destinationText(entry.destination.address)];
        ++row.waiting;
        row.since(work.missingSince);
        continue;
      }
      for (const LineTarget& target : work.targets) {
        Row& row = rows[target.node.folder.empty() ? target.flowFile
                                                   : destinationText(target.node.address)];
        if (!target.handedBefore) {
          ++row.waiting;
          row.since(entryTime);
        } else if (target.seen == LineTarget::Seen::gone) {
          ++row.sent;
        } else {
          // A target not looked at, as after a failed visit to its node, also counts as handed,
          // since nothing shows it was sent.
          ++row.handed;
          row.since(target.handedAt);
        }
      }
    }
  }
  if (rows.empty() && leftOut == 0) {
    out << "Nothing queued.\n";
    return;
  }
  std::array<char, 160> line{};
  static_cast<void>(std::snprintf(line.data(), line.size(), "%-24s %8s %8s %8s  %s\n",
                                  "destination", "waiting", "handed", "sent", "oldest not sent"));
  out << line.data();
  for (const auto& [destination, row] : rows) {
    const std::string oldest =
        row.oldest ? formatTime(*row.oldest) + " (" + ageText(now - *row.oldest) + ")" : "-";
    static_cast<void>(std::snprintf(line.data(), line.size(), "%-24s %8d %8d %8d  %s\n",
                                    destination.c_str(), row.waiting, row.handed, row.sent,
                                    (row.waiting + row.handed > 0 ? oldest : "-").c_str()));
    out << line.data();
  }
  if (leftOut > 0) {
    out << leftOut << " line(s) left out (torn, not queue lines, or files long missing); "
        << "a plain run lists them\n";
  }
}

}  // namespace marlowen::bso
