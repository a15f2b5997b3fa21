#include "platform/engine/page/RecordPlacement.h"

namespace platform::page {
namespace {

bool Allowed(RecordValue::Kind kind, TableShape::Affinity affinity) {
  using K = RecordValue::Kind;
  using A = TableShape::Affinity;
  if (kind == K::Null)
    return true;
  switch (affinity) {
    case A::Integer:
    case A::Real:
    case A::Numeric:
      // A number column holds numbers; text or a blob that it could not convert is possible
      // but rare, and is not enough to tell a table by.
      return kind == K::Integer || kind == K::Real;
    case A::Text:
      return kind == K::Text || kind == K::Blob;
    case A::Blob:
      return true;
  }
  return false;
}

}  // namespace

RecordPlacement::RecordPlacement(std::vector<TableShape> tables, std::set<std::uint32_t> indexRoots,
                                 std::set<std::size_t> indexWidths)
    : tables_(std::move(tables)),
      indexRoots_(std::move(indexRoots)),
      indexWidths_(std::move(indexWidths)) {}

bool RecordPlacement::Fits(const FoundRecord& record, const TableShape& table) {
  return record.values.size() == table.recordColumns.size() && FitsAsFar(record, table);
}

bool RecordPlacement::FitsAsFar(const FoundRecord& record, const TableShape& table) {
  if (record.table == table.withoutRowid)
    return false;
  if (record.values.size() > table.recordColumns.size())
    return false;
  for (std::size_t i = 0; i < record.values.size(); ++i) {
    const RecordValue::Kind kind = record.values[i].kind;
    if (static_cast<int>(i) == table.rowidAlias) {
      if (kind != RecordValue::Kind::Null)
        return false;
      continue;
    }
    if (!Allowed(kind, table.recordColumns[i].affinity))
      return false;
  }
  return true;
}

RecordPlacement::Decision RecordPlacement::Place(const FoundRecord& record) const {
  Decision decision;
  if (record.top == 1) {
    decision.kind = Decision::Kind::Schema;
    return decision;
  }
  if (record.top != 0 && indexRoots_.count(record.top) != 0) {
    decision.kind = Decision::Kind::IndexEntry;
    return decision;
  }
  if (record.top != 0) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
      const TableShape& table = tables_[i];
      if (table.root != record.top)
        continue;
      // The tree says whose it is; the record must still be one that table could hold (a
      // damaged child pointer can hang another tree's leaf below this root).
      if (FitsAsFar(record, table)) {
        decision.kind = Decision::Kind::Table;
        decision.table = i;
      }
      return decision;
    }
  }
  std::size_t matches = 0;
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (Fits(record, tables_[i])) {
      ++matches;
      decision.table = i;
    }
  }
  if (matches == 1) {
    decision.kind = Decision::Kind::Table;
    return decision;
  }
  if (!record.table && matches == 0 && indexWidths_.count(record.values.size()) != 0) {
    decision.kind = Decision::Kind::IndexEntry;
  }
  return decision;
}

}  // namespace platform::page
