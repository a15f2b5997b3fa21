/*
 * Moves field values between SQLite columns and Variants. ReadFieldValue goes by the type actually
 * stored and lets the field kind refine the result, while ConvertToField forces a value into the
 * field's kind or throws kTypeMismatch. BindFieldValue looks only at the Variant's own kind, so a
 * value has to be converted before it is bound if the column is to hold the field's form. Dates
 * travel as ISO text and yes/no values as integers in both directions.
 */
#include "platform/engine/FieldConversion.h"

#include <sqlite3.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/SqliteStatement.h"

namespace platform {
namespace {

// SQLite integers have 64 bits, but a Long has 32: 2147483647 stays a Long, while 2147483648
// becomes a Double. Beyond 2^53 a Double can no longer hold every integer exactly.
Variant IntegerValue(std::int64_t value) {
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return Variant(static_cast<std::int32_t>(value));
  }
  return Variant(static_cast<double>(value));
}

// The whole of `text`, blanks around it allowed, as a finite number; false when it is none.
bool ParseNumber(const std::string& text, double& number) {
  const char* begin = text.c_str();
  while (*begin == ' ')
    ++begin;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old ERANGE would otherwise
  // reject a good number.
  errno = 0;
  number = std::strtod(begin, &end);
  // An empty or blank text leaves end at begin. strtod also accepts words such as "inf" and "nan",
  // which the finite test turns away.
  if (end == begin || errno == ERANGE || !std::isfinite(number))
    return false;
  while (*end == ' ')
    ++end;
  // Anything left over fails the whole text: "12 " is 12, but "12a" is no number.
  return *end == '\0';
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  // A non-blank character is known to exist here, so the second search cannot fail. For " ab " the
  // positions are 1 and 2, giving length 2.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Text is tried as a word first, in any letter case, then as a number: " yes " and "-1" give true,
// "0" gives false, and "maybe" is a type mismatch. Dates are refused.
Variant ToYesNo(const Variant& value) {
  switch (value.GetKind()) {
    case Variant::Kind::Boolean:
      return value;
    case Variant::Kind::Integer:
    case Variant::Kind::Long:
      return Variant(value.ToLong() != 0);
    case Variant::Kind::Double:
      return Variant(value.ToBoolean());
    case Variant::Kind::String: {
      const std::string word = Trimmed(value.ToText());
      for (const char* yes : {"Yes", "True", "On"}) {
        if (strcasecmp(word.c_str(), yes) == 0)
          return Variant(true);
      }
      for (const char* no : {"No", "False", "Off"}) {
        if (strcasecmp(word.c_str(), no) == 0)
          return Variant(false);
      }
      double number = 0;
      if (ParseNumber(word, number))
        return Variant(number != 0.0);
      break;
    }
    default:
      break;
  }
  throw Error(err::kTypeMismatch);
}

Variant ToDouble(const Variant& value) {
  switch (value.GetKind()) {
    case Variant::Kind::Double:
      return value;
    case Variant::Kind::Boolean:
    case Variant::Kind::Integer:
    case Variant::Kind::Long:
      return Variant(static_cast<double>(value.ToLong()));
    case Variant::Kind::String: {
      double number = 0;
      if (ParseNumber(value.ToText(), number))
        return Variant(number);
      break;
    }
    default:
      break;
  }
  throw Error(err::kTypeMismatch);
}

// Numbers are not taken as dates; only a Date or text that FromIso accepts passes.
Variant ToDate(const Variant& value) {
  if (value.GetKind() == Variant::Kind::Date)
    return value;
  if (value.GetKind() == Variant::Kind::String) {
    if (const auto date = DateTime::FromIso(Trimmed(value.ToText())))
      return Variant(*date);
  }
  throw Error(err::kTypeMismatch);
}

}  // namespace

// A SQLite column can hold a type other than the declared one, so the stored type decides first.
// Nothing here throws for a value that does not suit the kind; it is returned in the form it was
// stored in.
Variant ReadFieldValue(const SqliteStatement& statement, int column, FieldKind kind) {
  switch (statement.ColumnType(column)) {
    case SQLITE_NULL:
      return Variant();
    case SQLITE_INTEGER: {
      const std::int64_t value = statement.ColumnInt64(column);
      if (kind == FieldKind::YesNo)
        return Variant(value != 0);
      // SQLite may store 3.0 as the integer 3 in a column of numeric affinity; the conversion
      // keeps the field a Double for the reader.
      if (kind == FieldKind::Double)
        return Variant(static_cast<double>(value));
      return IntegerValue(value);
    }
    case SQLITE_FLOAT: {
      const double value = statement.ColumnDouble(column);
      if (kind == FieldKind::YesNo)
        return Variant(value != 0.0);
      return Variant(value);
    }
    default: {
      std::string text = statement.ColumnText(column);
      if (kind == FieldKind::Date) {
        // Text that is no ISO date falls through and is returned as text, so the row stays
        // readable.
        if (const auto date = DateTime::FromIso(text))
          return Variant(*date);
      }
      return Variant(std::move(text));
    }
  }
}

Variant ConvertToField(const Variant& value, FieldKind kind) {
  // Null passes for every kind, so the helpers never receive it from here; whether a field may be
  // null is not decided at this point.
  if (value.IsNull())
    return value;
  switch (kind) {
    case FieldKind::Text:
      return Variant(value.ToText());
    case FieldKind::YesNo:
      return ToYesNo(value);
    case FieldKind::Counter:
    case FieldKind::Long:
      return Variant(value.ToLong());
    case FieldKind::Double:
      return ToDouble(value);
    case FieldKind::Date:
      return ToDate(value);
    case FieldKind::Other:
      return value;
  }
  return value;
}

void BindFieldValue(SqliteStatement& statement, int index, const Variant& value) {
  switch (value.GetKind()) {
    case Variant::Kind::Null:
      statement.BindNull(index);
      break;
    case Variant::Kind::Boolean:
    case Variant::Kind::Integer:
    case Variant::Kind::Long:
      // The reader takes any nonzero integer as true for a YesNo field, so the exact number stored
      // for true does not matter to it.
      statement.BindInt64(index, value.ToLong());
      break;
    case Variant::Kind::Double:
      statement.BindDouble(index, value.ToDouble());
      break;
    case Variant::Kind::Date:
      // Written in the form that ReadFieldValue parses back with FromIso.
      statement.BindText(index, value.ToDate().ToIso());
      break;
    case Variant::Kind::String:
      statement.BindText(index, value.ToText());
      break;
  }
}

}  // namespace platform
