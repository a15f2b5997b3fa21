#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What DatabaseEngine::RepairDatabase did to a file: nothing (a sound file), or a rebuild, and
// then how much of the damaged file the rebuild could not carry over.
struct RepairReport {
  // The file was salvaged into a new file that took its place.
  bool rebuilt = false;
  std::int64_t rowsCopied = 0;
  // Places in the schema or in a table where reading failed and rows were skipped.
  std::int64_t unreadableRanges = 0;
  // Rows read but refused by the new file (damage can leave two rows under one key).
  std::int64_t rowsRefused = 0;
  // Schema entries the new file refused, by kind; a table's rows are lost with it, an index,
  // view or trigger is merely missing.
  std::int64_t tablesSkipped = 0;
  std::int64_t indexesSkipped = 0;
  std::int64_t viewsSkipped = 0;
  std::int64_t triggersSkipped = 0;

  // After a walk that could not read everything, what the recovery from the file's pages
  // found (PageRecovery): rows put back into their tables, records kept aside in the recovery
  // database (whose name, in the caller's form, is `recoveryDatabase`), pages whose content
  // is lost, and schema objects rebuilt from schema records found in the pages.
  std::int64_t rowsFromPages = 0;
  std::int64_t rowsKeptAside = 0;
  std::string recoveryDatabase;
  std::int64_t pagesUnreadable = 0;
  std::int64_t tablesRestored = 0;

  std::int64_t ObjectsSkipped() const {
    return tablesSkipped + indexesSkipped + viewsSkipped + triggersSkipped;
  }

  // True for a sound file and for a rebuild that carried over everything it found (a rebuilt
  // header, a damaged page that held nothing). A rebuild can only count what it saw fail:
  // rows on pages that no damaged tree leads to any more are not known to be missing.
  bool Complete() const {
    return unreadableRanges == 0 && rowsRefused == 0 && ObjectsSkipped() == 0;
  }

  // What could not be carried over, in a short English sentence for a log row ("2 damaged
  // ranges of rows could not be read; 3 rows were refused; 1 index was not rebuilt; 120 rows
  // were recovered from the pages; 2 pages could not be read; 4 records were kept in
  // Q:\Data.REC"); empty when Complete().
  std::string Shortfall() const {
    std::string text;
    const auto add = [&text](std::int64_t count, const char* one, const char* many,
                             const char* rest) {
      if (count == 0)
        return;
      if (!text.empty())
        text += "; ";
      text += std::to_string(count) + " " + (count == 1 ? one : many) + rest;
    };
    add(unreadableRanges, "damaged range of rows", "damaged ranges of rows", " could not be read");
    add(rowsRefused, "row was refused", "rows were refused", "");
    add(tablesSkipped, "table was", "tables were", " not rebuilt");
    add(indexesSkipped, "index was", "indexes were", " not rebuilt");
    add(viewsSkipped, "view was", "views were", " not rebuilt");
    add(triggersSkipped, "trigger was", "triggers were", " not rebuilt");
    if (text.empty())
      return text;
    add(rowsFromPages, "row was", "rows were", " recovered from the pages");
    add(pagesUnreadable, "page", "pages", " could not be read");
    if (!recoveryDatabase.empty()) {
      add(rowsKeptAside, "record was", "records were", (" kept in " + recoveryDatabase).c_str());
    }
    return text;
  }
};

}  // namespace platform
