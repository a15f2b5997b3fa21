/*
 * Converts local date-times to and from fixed-width ISO text and reads the clock. Parsing checks
 * the layout by position first, then whether the numbers form a real date and time.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {
namespace {

// Accepts digits only, no sign or space, and leaves out untouched on failure; "07" gives 0, then 0
// * 10 + 7 = 7.
bool ReadNumber(std::string_view text, std::size_t at, std::size_t width, int& out) {
  if (at + width > text.size())
    return false;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::string DateTime::ToIso() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

std::optional<DateTime> DateTime::FromIso(std::string_view text) {
  DateTime value;
  if (!ReadNumber(text, 0, 4, value.year) || text.size() < 10 || text[4] != '-' ||
      !ReadNumber(text, 5, 2, value.month) || text[7] != '-' ||
      !ReadNumber(text, 8, 2, value.day)) {
    return std::nullopt;
  }
  // Ten characters are a date alone, and the time fields keep their default of 0; longer text must
  // be exactly 19.
  if (text.size() > 10) {
    if (text.size() != 19 || (text[10] != ' ' && text[10] != 'T') ||
        !ReadNumber(text, 11, 2, value.hour) || text[13] != ':' ||
        !ReadNumber(text, 14, 2, value.minute) || text[16] != ':' ||
        !ReadNumber(text, 17, 2, value.second)) {
      return std::nullopt;
    }
  }
  const std::chrono::year_month_day date{std::chrono::year(value.year),
                                         std::chrono::month(unsigned(value.month)),
                                         std::chrono::day(unsigned(value.day))};
  // ok() knows month lengths and leap years, so 2023-02-29 fails here. No lower bounds are needed
  // for the time, as ReadNumber yields no negatives.
  if (!date.ok() || value.hour > 23 || value.minute > 59 || value.second > 59) {
    return std::nullopt;
  }
  return value;
}

DateTime DateTime::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, hence the offsets.
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace platform
