#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Database.h"
#include "platform/engine/Recordset.h"
#include "platform/engine/RecordsetType.h"

namespace platform {

// The data control: names a database and a record source, opens a cursor on them at
// Refresh(), and shares that cursor with the grids bound to it and with the program's code.
// A hidden control has no visible part; it keeps a place and a name like any control.
//
// The cursor's changes, whoever makes them (the program through Recordset(), a bound grid),
// are re-announced as the signals below, so that bound grids follow.
class DataControl : public QWidget {
  Q_OBJECT
 public:
  explicit DataControl(QWidget* parent = nullptr);
  ~DataControl() override;

  void SetDatabaseName(std::string drivePath) { databaseName_ = std::move(drivePath); }
  const std::string& DatabaseName() const { return databaseName_; }
  void SetRecordSource(std::string name) { recordSource_ = std::move(name); }
  const std::string& RecordSource() const { return recordSource_; }
  // Dynaset (updatable, the default) or Snapshot (read-only copy taken at Refresh).
  void SetRecordsetType(RecordsetType type) { type_ = type; }
  RecordsetType GetRecordsetType() const { return type_; }

  // Opens the record source afresh and makes it the control's cursor, standing on its first
  // row; the previous cursor is closed. The database is opened through the default workspace
  // (DBEngine().Workspaces(0)) when the control has none open yet or its DatabaseName has
  // changed since; otherwise the record source is opened again on the control's own
  // connection, as the platform's data control does. On failure throws platform::Error and keeps
  // the previous cursor, open or closed, as it was. A reference to the previous cursor that code
  // still holds stays valid: the closed cursor is kept for the control's life, so that using it
  // raises 3420 instead of reaching freed memory.
  void Refresh();

  // The control's cursor. Raises 91 when the control was never refreshed; a cursor that
  // was closed stays the control's cursor (and raises 3420 on use) until the next Refresh.
  platform::Recordset& Recordset();
  bool HasRecordset() const { return recordset_ != nullptr; }

 signals:
  // A new cursor replaced the old one (Refresh).
  void Reopened();
  void CurrentChanged();
  void RowChanged(int position);
  void RowsChanged();
  void Closed();

 private:
  class Relay;
  std::string databaseName_;
  std::string recordSource_;
  RecordsetType type_ = RecordsetType::Dynaset;
  std::optional<Database> database_;  // opened with databaseOpened_
  std::string databaseOpened_;
  std::unique_ptr<platform::Recordset> recordset_;
  std::vector<std::unique_ptr<platform::Recordset>> retired_;  // closed, see Refresh()
  std::unique_ptr<Relay> relay_;
};

}  // namespace platform
