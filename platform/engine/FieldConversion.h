#pragma once

#include "platform/core/Variant.h"
#include "platform/engine/FieldInfo.h"

namespace platform {

class SqliteStatement;

// Reads result column `column` of the statement's current row as a value of `kind`. A
// stored value that does not fit the kind (text in a number column, say) is returned as
// what it is, never dropped: an integer as Long (or Double beyond 32 bits), a real as
// Double, text as String, a blob as a String of its bytes, NULL as Null.
Variant ReadFieldValue(const SqliteStatement& statement, int column, FieldKind kind);

// Converts a value written to a field of `kind` into that kind: Null stays Null; a Yes/No
// field takes Booleans, numbers (not 0 is Yes) and the words Yes/No/True/False/On/Off in any
// case; number fields take numbers, Booleans (-1/0) and numeric text; a date field takes
// Dates and ISO 8601 text; a text field takes anything's text form. Raises 13 when the value
// cannot be converted and 6 when a number is out of range.
Variant ConvertToField(const Variant& value, FieldKind kind);

// Binds a converted value in its stored form: Boolean as -1 / 0, Date as ISO 8601 text.
void BindFieldValue(SqliteStatement& statement, int index, const Variant& value);

}  // namespace platform
