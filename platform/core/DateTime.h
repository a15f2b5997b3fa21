#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A local calendar date and time to the second, as the engine stores it (ISO 8601, local
// time, no zone). A value at midnight has no time part; its general form is the date alone.
struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;

  // "YYYY-MM-DD HH:MM:SS".
  std::string ToIso() const;
  // Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS"; nullopt for anything
  // else, including dates that do not exist.
  static std::optional<DateTime> FromIso(std::string_view text);
  // The current local time, to the second.
  static DateTime Now();

  bool HasTimePart() const { return hour != 0 || minute != 0 || second != 0; }

  auto operator<=>(const DateTime&) const = default;
};

}  // namespace platform
