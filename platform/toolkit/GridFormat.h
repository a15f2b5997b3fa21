#pragma once

#include <QString>

#include "platform/core/Variant.h"
#include "platform/toolkit/GridColumn.h"

namespace platform {

// How a bound grid shows a value and reads one back from a cell.
//
// Shown: Null as nothing; with "Yes/No" a Boolean (or a number, 0 being No) as Yes or No; a
// Date in the general date form (below), with "General Date" or without a format; any other
// value as its text.
QString FormatCell(const Variant& value, const GridColumn& column);

// The general date form: the locale's short date and long time (the time without a time
// zone), the date alone when there is no time part, the time alone on 1899-12-30 (the day
// that stands for "no date").
QString GeneralDate(const DateTime& value);

// The value to store for what was typed into a cell: an empty text is Null; under "Yes/No"
// the words Yes/No, True/False, On/Off (any case) and -1/0 are Booleans; under "General
// Date" a date (and time) in the locale's short date and long time form is a Date. Anything
// else is stored as the text, which the database converts to the field's kind or refuses.
Variant ParseCell(const QString& text, const GridColumn& column);

}  // namespace platform
