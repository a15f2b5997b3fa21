// libFuzzer target: the fuzzer's bytes as a database file, repaired in place and compacted
// into a new file, as a run does. Every input must end with sound files or with one of the
// errors a hostile file may give (3343 no database, 3000 no sound salvage, 3027 read only);
// anything else aborts, so that libFuzzer keeps the input.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/Compaction.h"
#include "platform/engine/DatabaseRepair.h"
#include "platform/engine/MaintenanceLock.h"
#include "platform/engine/RepairReport.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for the life of the process.
const fs::path& WorkDirectory() {
  static const fs::path directory = [] {
    std::string pattern = (fs::temp_directory_path() / "quorrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      ::abort();
    return fs::path(pattern);
  }();
  return directory;
}

void Clear(const fs::path& directory) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored))
    fs::remove_all(entry.path(), ignored);
}

// The first row of integrity_check on `file`, through a connection of its own.
std::string IntegrityOf(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string answer = "<cannot open>";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    answer = "<cannot check>";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      answer = text ? text : "<null>";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close_v2(db);
  return answer;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_repair: %s\n", what.c_str());
  ::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& directory = WorkDirectory();
  Clear(directory);
  const fs::path file = directory / "fuzz.mdb";
  const fs::path compacted = directory / "fuzz.APB";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    platform::RepairReport report;
    std::unique_ptr<platform::MaintenanceLock> lock =
        platform::DatabaseRepair::Run(file, "F:\\fuzz.mdb", report);
    platform::Compaction::FromLock(*lock, file, "F:\\fuzz.mdb", compacted, "F:\\fuzz.APB");
    lock.reset();
    for (const fs::path& result : {file, compacted}) {
      const std::string check = IntegrityOf(result);
      if (check != "ok")
        Fail(result.filename().string() + " fails integrity_check: " + check);
    }
  } catch (const platform::Error& error) {
    const int number = error.Number();
    if (number != platform::err::kUnrecognizedFormat && number != platform::err::kEngineFailure &&
        number != platform::err::kReadOnly) {
      Fail("error " + std::to_string(number) + ": " + error.Description());
    }
  }
  Clear(directory);
  return 0;
}
