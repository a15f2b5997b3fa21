/*
 * Builds the sample database by running one SQL script on the connection that CreateDatabaseFile()
 * returns.
 */
#include "tools/SampleDatabase.h"

#include <string>

#include "platform/engine/SqliteConnection.h"
#include "tools/NewFile.h"

namespace quorrel {

void CreateSampleDatabase(const std::filesystem::path& file) {
  platform::SqliteConnection connection = CreateDatabaseFile(file);
  // The customers get the keys 1 to 4 in the order listed and the orders refer to them by number,
  // so reordering the first insert would move orders to other customers; customer 3 has none. The
  // recursive query counts i from 1 to 48, so Scratch takes 48 times 4000, or 192000, bytes of
  // filler, whose pages the drop then frees.
  connection.Execute(R"sql(
    BEGIN;
    CREATE TABLE Customers (
      CustomerID INTEGER PRIMARY KEY AUTOINCREMENT,
      Name TEXT NOT NULL,
      City TEXT,
      Active YESNO,
      Since DATETIME
    );
    CREATE TABLE Orders (
      OrderID INTEGER PRIMARY KEY AUTOINCREMENT,
      CustomerID INTEGER REFERENCES Customers (CustomerID),
      Amount DOUBLE,
      Ordered DATETIME
    );
    INSERT INTO Customers (Name, City, Active, Since) VALUES
      ('Harbour Books', 'Leith', -1, '2019-03-04 09:30:00'),
      ('Millstone Bakery', 'Ghent', -1, '2020-11-17 14:05:00'),
      ('Northwind Cycles', 'Tromso', 0, '2017-06-01 08:00:00'),
      ('Quayside Print', NULL, -1, '2022-01-09 16:45:00');
    INSERT INTO Orders (CustomerID, Amount, Ordered) VALUES
      (1, 120.5, '2023-02-01 10:00:00'),
      (1, 64.25, '2023-05-12 11:30:00'),
      (2, 310.0, '2023-07-19 15:20:00'),
      (4, 18.75, '2024-01-03 09:10:00');
    CREATE TABLE Scratch (Filler BLOB);
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 48)
      INSERT INTO Scratch (Filler) SELECT zeroblob(4000) FROM n;
    COMMIT;
    DROP TABLE Scratch;
  )sql");
}

}  // namespace quorrel
