#include "tools/run/CheckRun.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <iostream>
#include <optional>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseInspection.h"
#include "platform/files/FileServices.h"
#include "tools/run/ListedFiles.h"

namespace quorrel {
namespace {

QJsonValue JsonNumber(const std::optional<std::int64_t>& value) {
  return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

void WriteJson(std::ostream& out, const QJsonObject& object) {
  out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
}

}  // namespace

CheckRun::CheckRun(std::ostream& out, bool json) : out_(out), json_(json) {}

int CheckRun::Execute(const std::string& controlDatabase) {
  std::vector<ListedFile> files;
  try {
    files = ReadListedFiles(controlDatabase);
  } catch (const platform::Error& error) {
    std::cerr << "quorrel-run: the control database cannot be read: " << error.Description()
              << " (error " << error.Number() << ")\n";
    return 2;
  }
  // The private copies go where the user keeps temporary files ($TMPDIR, else /tmp).
  const std::filesystem::path temporaryRoot = QDir::tempPath().toStdString();

  int sound = 0, damaged = 0, missing = 0, unreadable = 0;
  bool allIncludedSound = true;
  std::int64_t reclaimable = 0;
  for (const ListedFile& file : files) {
    platform::DatabaseInspection::Report report;
    std::optional<std::string> problem;
    try {
      if (file.nameIsNull)
        throw platform::Error(platform::err::kInvalidUseOfNull,
                              "Invalid use of Null: the listed name is empty");
      report = platform::DatabaseInspection::Inspect(platform::Files().HostPath(file.name),
                                                     temporaryRoot);
    } catch (const platform::Error& error) {
      problem = error.Description();
    }
    if (problem)
      ++unreadable;
    else if (!report.exists)
      ++missing;
    else if (report.sound)
      ++sound;
    else
      ++damaged;
    if (file.included && (problem || !report.exists || !report.sound))
      allIncludedSound = false;
    if (report.reclaimableBytes)
      reclaimable += *report.reclaimableBytes;

    if (json_) {
      QJsonObject object{
          {"type", "file"},
          {"ordinal", file.ordinal},
          {"file", file.nameIsNull ? QJsonValue(QJsonValue::Null)
                                   : QJsonValue(QString::fromStdString(file.name))},
          {"included", file.included},
          {"exists", report.exists},
      };
      if (problem) {
        object.insert("error", QString::fromStdString(*problem));
      } else if (report.exists) {
        object.insert("inUse", report.inUse);
        object.insert("size", static_cast<double>(report.sizeWithJournals));
        object.insert("sound", report.sound);
        object.insert("verdict", QString::fromStdString(report.verdict));
        object.insert("changedWhileRead", report.changedWhileRead);
        object.insert("pageSize", static_cast<double>(report.pageSize));
        object.insert("freePages", static_cast<double>(report.freePages));
        object.insert("freeBytes", static_cast<double>(report.freePages * report.pageSize));
        object.insert("unusedBytes", JsonNumber(report.unusedBytes));
        object.insert("reclaimable", JsonNumber(report.reclaimableBytes));
        if (!report.compactionProblem.empty())
          object.insert("reclaimableProblem", QString::fromStdString(report.compactionProblem));
      }
      WriteJson(out_, object);
    } else {
      out_ << (file.nameIsNull ? std::string("(no name)") : file.name)
           << (file.included ? "" : " (not included)") << "\n";
      if (problem) {
        out_ << "  cannot be looked at: " << *problem << "\n";
      } else if (!report.exists) {
        out_ << "  missing\n";
      } else {
        out_ << "  " << report.sizeWithJournals << " bytes with journals"
             << (report.inUse ? ", in use by another program" : ", not in use") << "\n";
        if (report.changedWhileRead)
          out_ << "  changed while it was read: the figures below may be out of date\n";
        out_ << "  quick_check: " << report.verdict << (report.sound ? "" : " (damaged)") << "\n";
        if (report.reclaimableBytes) {
          out_ << "  reclaimable: " << *report.reclaimableBytes << " bytes (" << report.freePages
               << " free pages of " << report.pageSize << " bytes";
          if (report.unusedBytes)
            out_ << "; " << *report.unusedBytes << " unused bytes in used pages";
          out_ << ")\n";
        } else if (!report.compactionProblem.empty()) {
          out_ << "  reclaimable: unknown (" << report.compactionProblem << ")\n";
        }
      }
    }
  }
  const int status = allIncludedSound ? 0 : 1;
  if (json_) {
    WriteJson(out_, QJsonObject{{"type", "summary"},
                                {"listed", static_cast<int>(files.size())},
                                {"sound", sound},
                                {"damaged", damaged},
                                {"missing", missing},
                                {"unreadable", unreadable},
                                {"reclaimable", static_cast<double>(reclaimable)},
                                {"exitStatus", status}});
  } else {
    out_ << "Files listed: " << files.size() << "; sound: " << sound << ", damaged: " << damaged
         << ", missing: " << missing;
    if (unreadable > 0)
      out_ << ", cannot be looked at: " << unreadable;
    out_ << ". Reclaimable: " << reclaimable << " bytes.\n";
  }
  out_.flush();
  return status;
}

}  // namespace quorrel
