/*
 * Turns stored values into cell text and typed text back into values. Both directions take their
 * date and time patterns from the current locale and share one long time format, so a date shown
 * with its time can be typed back in the same form.
 */
#include "platform/toolkit/GridFormat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

namespace platform {

namespace {

constexpr const char* kYesNo = "Yes/No";
constexpr const char* kGeneralDate = "General Date";

// The locale's long time format less its time-zone fields ("t"): stored times are local
// times without a zone, so a zone name would claim what the data does not say.
QString LongTimeFormat() {
  const QString format = QLocale().timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    // Quoted parts of a format are literal text, so a t inside quotes stays. For example,
    // "HH:mm:ss t" becomes "HH:mm:ss", with simplified() dropping the space left at the end.
    if (c == '\'')
      quoted = !quoted;
    if (!quoted && c == 't')
      continue;
    out += c;
  }
  return out.simplified();
}

// A short date with a two-digit year reads 00 to 29 as 2000 to 2029 and 30 to 99 as 1930 to
// 1999, as the platform does; Qt alone would read every two-digit year as 19xx.
QDate WithCenturyWindow(QDate date, const QString& format) {
  // With a four-digit year in the format, the year was typed in full and stays. Otherwise 05, read
  // as 1905, becomes 2005, while 30, read as 1930, is kept.
  if (!date.isValid() || format.contains("yyyy") || date.year() >= 1930)
    return date;
  return date.addYears(100);
}

bool IsNoDate(const DateTime& value) {
  return value.year == 1899 && value.month == 12 && value.day == 30;
}

}  // namespace

QString GeneralDate(const DateTime& value) {
  const QDate date(value.year, value.month, value.day);
  const QTime time(value.hour, value.minute, value.second);
  const QLocale locale;
  // Tested before the time part, so midnight on the no-date day shows as a time, not as a date in
  // 1899.
  if (IsNoDate(value))
    return locale.toString(time, LongTimeFormat());
  if (!value.HasTimePart())
    return locale.toString(date, QLocale::ShortFormat);
  return locale.toString(date, QLocale::ShortFormat) + ' ' +
         locale.toString(time, LongTimeFormat());
}

QString FormatCell(const Variant& value, const GridColumn& column) {
  switch (value.GetKind()) {
    case Variant::Kind::Null:
      return {};
    case Variant::Kind::Date:
      return GeneralDate(value.ToDate());
    case Variant::Kind::Boolean:
    case Variant::Kind::Integer:
    case Variant::Kind::Long:
    case Variant::Kind::Double:
      if (column.numberFormat == kYesNo)
        return value.ToBoolean() ? "Yes" : "No";
      return QString::fromStdString(value.ToText());
    case Variant::Kind::String:
      return QString::fromStdString(value.ToText());
  }
  return {};
}

Variant ParseCell(const QString& text, const GridColumn& column) {
  // Only an empty text is Null; a single space matches none of the forms below and is stored as
  // typed.
  if (text.isEmpty())
    return Variant::Null();
  if (column.numberFormat == kYesNo) {
    const QString word = text.trimmed().toLower();
    if (word == "yes" || word == "true" || word == "on" || word == "-1")
      return Variant(true);
    if (word == "no" || word == "false" || word == "off" || word == "0")
      return Variant(false);
  }
  if (column.numberFormat == kGeneralDate) {
    const QLocale locale;
    const QString trimmed = text.trimmed();
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // The longer form is tried first; a date alone fails it and is read below with midnight as its
    // time.
    QDateTime both = locale.toDateTime(trimmed, shortDate + ' ' + LongTimeFormat());
    if (both.isValid()) {
      const QDate d = WithCenturyWindow(both.date(), shortDate);
      const QTime t = both.time();
      return Variant(DateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
    }
    const QDate date = WithCenturyWindow(locale.toDate(trimmed, shortDate), shortDate);
    if (date.isValid())
      return Variant(DateTime{date.year(), date.month(), date.day(), 0, 0, 0});
  }
  return Variant(text.toStdString());
}

}  // namespace platform
