/*
 * Reports on each file of the program's list and turns the result into an exit status. Execute()
 * reads the list, then takes the files one at a time: inspect, count, print; a summary follows the
 * last. A platform::Error from one file is caught and reported as that file's problem, so the
 * others are still looked at. Output is either text or JSON with one object per line, both drawn
 * from the same counts. The status is 0 when the included files are all sound, 1 when one is not,
 * and 2 when the list cannot be read.
 */
#include "tools/run/CheckRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/engine/DatabaseInspection.h"
#include "platform/files/FileServices.h"
#include "tools/run/FillIn.h"
#include "tools/run/ListedFiles.h"

namespace quorrel {
namespace {

// An unknown figure becomes JSON null, which keeps it apart from a known 0. A double holds whole
// numbers exactly up to 2 to the power 53, far above ordinary file sizes.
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
    ReportUnreadableControlDatabase(error);
    // quorrel-run also returns 2 when it cannot start, so a caller can tell this from 1, an
    // included file that is not sound.
    return 2;
  }
  // The private copies go where the user keeps temporary files ($TMPDIR, else /tmp).
  const std::filesystem::path temporaryRoot = QDir::tempPath().toStdString();

  // Each listed file raises exactly one of these, so the four add up to the number listed.
  int sound = 0, damaged = 0, missing = 0, unreadable = 0;
  // Starts true, so an empty list, or one with no included file, gives status 0.
  bool allIncludedSound = true;
  std::int64_t reclaimable = 0;
  for (const ListedFile& file : files) {
    platform::DatabaseInspection::Report report;
    std::optional<std::string> problem;
    try {
      // Thrown into the handler below so that a null name takes the same path as a failed
      // inspection and does not reach HostPath().
      if (file.nameIsNull)
        throw platform::Error(platform::err::kInvalidUseOfNull,
                              QCoreApplication::translate(
                                  "quorrel-run", "Invalid use of Null: the listed name is empty")
                                  .toStdString());
      report = platform::DatabaseInspection::Inspect(platform::Files().HostPath(file.name),
                                                     temporaryRoot);
    } catch (const platform::Error& error) {
      problem = error.Description();
    }
    // The problem is tested first: after an exception `report` still holds its initial values and
    // says nothing about the file.
    if (problem)
      ++unreadable;
    else if (!report.exists)
      ++missing;
    else if (report.sound)
      ++sound;
    else
      ++damaged;
    // Files not included count in the totals but leave the status alone: if the only damaged file
    // is one of them, the summary shows damaged 1 with exit status 0.
    if (file.included && (problem || !report.exists || !report.sound))
      allIncludedSound = false;
    // The total covers files not included as well. A file without a figure adds nothing, so the
    // sum can be lower than the true amount.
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
      // Beyond the common fields, a file with a problem gets only its error and a missing one gets
      // nothing, so a reader must look at error and exists before expecting a size.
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
        // Ten free pages of 4096 bytes give 40960. Unused space inside used pages is not part of
        // this and goes out as unusedBytes.
        object.insert("freeBytes", static_cast<double>(report.freePages * report.pageSize));
        object.insert("unusedBytes", JsonNumber(report.unusedBytes));
        object.insert("reclaimable", JsonNumber(report.reclaimableBytes));
        if (!report.compactionProblem.empty())
          object.insert("reclaimableProblem", QString::fromStdString(report.compactionProblem));
      }
      WriteJson(out_, object);
    } else {
      const std::string name =
          file.nameIsNull ? QCoreApplication::translate("quorrel-run", "(no name)").toStdString()
                          : file.name;
      out_ << FillIn(file.included
                         ? QStringLiteral("%1\n")
                         : QCoreApplication::translate("quorrel-run", "%1 (not included)\n"),
                     {name});
      if (problem) {
        out_ << FillIn(QCoreApplication::translate("quorrel-run", "  cannot be looked at: %1\n"),
                       {*problem});
      } else if (!report.exists) {
        out_ << FillIn(QCoreApplication::translate("quorrel-run", "  missing\n"));
      } else {
        const std::string size = std::to_string(report.sizeWithJournals);
        out_ << FillIn(report.inUse
                           ? QCoreApplication::translate("quorrel-run",
                                                         "  %1 bytes with journals, in use by "
                                                         "another program\n")
                           : QCoreApplication::translate("quorrel-run",
                                                         "  %1 bytes with journals, not in use\n"),
                       {size});
        if (report.changedWhileRead)
          out_ << FillIn(QCoreApplication::translate("quorrel-run",
                                                     "  changed while it was read: the "
                                                     "figures below may be out of date\n"));
        out_ << FillIn(
            report.sound
                ? QCoreApplication::translate("quorrel-run", "  quick_check: %1\n")
                : QCoreApplication::translate("quorrel-run", "  quick_check: %1 (damaged)\n"),
            {report.verdict});
        // A line is printed when both figures are known, when only the reclaimable one is, or when
        // there is none but a reason for that. With neither figure nor reason the line is left
        // out.
        if (report.reclaimableBytes && report.unusedBytes) {
          out_ << FillIn(
              QCoreApplication::translate("quorrel-run",
                                          "  reclaimable: %1 bytes (%2 free pages of %3 "
                                          "bytes; %4 unused bytes in used pages)\n"),
              {std::to_string(*report.reclaimableBytes), std::to_string(report.freePages),
               std::to_string(report.pageSize), std::to_string(*report.unusedBytes)});
        } else if (report.reclaimableBytes) {
          out_ << FillIn(QCoreApplication::translate("quorrel-run",
                                                     "  reclaimable: %1 bytes (%2 free pages of %3 "
                                                     "bytes)\n"),
                         {std::to_string(*report.reclaimableBytes),
                          std::to_string(report.freePages), std::to_string(report.pageSize)});
        } else if (!report.compactionProblem.empty()) {
          out_ << FillIn(
              QCoreApplication::translate("quorrel-run", "  reclaimable: unknown (%1)\n"),
              {report.compactionProblem});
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
    const std::string listed = std::to_string(files.size());
    // The count of files that cannot be looked at is shown only when it is not zero, which moves
    // the reclaimable total from %5 to %6. The arguments must follow the placeholders of the
    // chosen text.
    if (unreadable > 0) {
      out_ << FillIn(
          QCoreApplication::translate("quorrel-run",
                                      "Files listed: %1; sound: %2, damaged: %3, "
                                      "missing: %4, cannot be looked at: %5. "
                                      "Reclaimable: %6 bytes.\n"),
          {listed, std::to_string(sound), std::to_string(damaged), std::to_string(missing),
           std::to_string(unreadable), std::to_string(reclaimable)});
    } else {
      out_ << FillIn(QCoreApplication::translate("quorrel-run",
                                                 "Files listed: %1; sound: %2, damaged: %3, "
                                                 "missing: %4. Reclaimable: %5 bytes.\n"),
                     {listed, std::to_string(sound), std::to_string(damaged),
                      std::to_string(missing), std::to_string(reclaimable)});
    }
  }
  out_.flush();
  return status;
}

}  // namespace quorrel
