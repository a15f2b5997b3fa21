#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorrel::test {

// Database files in the states a maintenance meets, each with a table t of `rows` committed
// rows (id, v), made on the host directly:
//
//   MakeRollbackDatabase(dir / "a.mdb", 50);   // a.mdb alone
//   MakeWalDatabase(dir / "w.mdb", 50);        // w.mdb-wal holds committed frames
//   MakeHotJournalDatabase(dir / "h.mdb", 50); // h.mdb-journal is hot: an uncommitted
//                                              // change already reached h.mdb
//
// The WAL and the hot journal are left by a child process that ends without closing its
// connection, as a crash leaves them.
void MakeRollbackDatabase(const std::filesystem::path& file, int rows);
void MakeWalDatabase(const std::filesystem::path& file, int rows);
void MakeHotJournalDatabase(const std::filesystem::path& file, int rows);

// The rows of t in the database `file` when it opens (read-write, so that a hot journal is
// rolled back and a WAL replayed) and passes quick_check; -1 otherwise. Changes the file as
// any connection would: call it on copies where the state matters.
std::int64_t SoundRows(const std::filesystem::path& file);
// What t holds in the database `file`, as a short digest of every row (count, ids, values),
// when it opens and passes integrity_check; empty otherwise. Changes the file as SoundRows.
std::string SoundContent(const std::filesystem::path& file);

}  // namespace quorrel::test
