#pragma once

#include <string>

namespace platform {

class SqliteConnection;

// Whether a CREATE VIRTUAL TABLE statement taken from a damaged file is run. Creating a
// virtual table runs its module's own code (and statements of its own, such as the shadow
// tables'), which a salvage through SQL wants and a recovery from raw pages does not.
enum class VirtualTables { kCreate, kRefuse };

// Runs one CREATE statement taken from a damaged file's schema on `destination`. True when
// the object was made. False, with nothing changed, when `sql` is not exactly one statement
// that creates a table, index, view or trigger (or, with VirtualTables::kCreate, a virtual
// table) in the main database and writes nothing but its schema entry, or when the file
// refuses it as an error of the statement (a constraint, a name taken). Failures of the file
// itself throw platform::Error.
bool CreateSchemaObject(const SqliteConnection& destination, const std::string& sql,
                        VirtualTables virtualTables);

}  // namespace platform
