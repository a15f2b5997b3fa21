/*
 * Runs a modal open dialog and gives its answer back as a drive path. ShowOpen checks that a
 * widget application exists, builds the filters, applies the suggested name and folder, and then
 * runs the dialog. Cancelling gives no value rather than an error.
 */
#include "platform/toolkit/QtFileDialogProvider.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <filesystem>

#include "platform/core/Error.h"
#include "platform/core/ErrorNumber.h"
#include "platform/files/FileServices.h"
#include "platform/toolkit/FrontWindow.h"

namespace platform {

QStringList QtFileDialogProvider::NameFilters(const std::string& filter) {
  QStringList filters;
  if (filter.empty())
    return filters;
  const QStringList parts = QString::fromStdString(filter).split('|');
  // Takes description and pattern in pairs: "Text|*.txt;*.log|All" gives "Text (*.txt *.log)" and
  // then "All (*)", as the last part has no pattern after it.
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QString pattern = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString("*");
    if (pattern.isEmpty())
      pattern = "*";
    pattern.replace(';', ' ');
    // Both values go into one arg call, so a "%2" inside a description stays text instead of being
    // replaced by the pattern.
    filters << QString("%1 (%2)").arg(description.isEmpty() ? pattern : description, pattern);
  }
  return filters;
}

std::optional<std::string> QtFileDialogProvider::ShowOpen(const std::string& title,
                                                          const std::string& filter,
                                                          const std::string& initialFileName,
                                                          const std::string& initialDirectory) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Error(err::kInvalidProcedureCall, "There is no window system to show a dialog on");
  }
  QFileDialog dialog(FrontWindow(), QString::fromStdString(title));
  dialog.setObjectName("OpenFileDialog");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The description says what the filter matches already ("All Files(*.mdb)").
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  const QStringList filters = NameFilters(filter);
  if (!filters.isEmpty())
    dialog.setNameFilters(filters);

  // The last name is offered again where the drives still map it; a name they no longer
  // map (a drive since removed) is simply not offered. The folder asked for wins over the
  // name's own, where it exists.
  if (!initialFileName.empty()) {
    try {
      const QFileInfo initial(QString::fromStdString(Files().HostPath(initialFileName).string()));
      if (initial.dir().exists())
        dialog.setDirectory(initial.dir());
      dialog.selectFile(initial.fileName());
    } catch (const Error&) {
    }
  }
  // This comes after the name's own folder has been set, which is how the requested folder wins.
  if (!initialDirectory.empty()) {
    try {
      const QDir folder(QString::fromStdString(Files().HostPath(initialDirectory).string()));
      if (folder.exists())
        dialog.setDirectory(folder);
    } catch (const Error&) {
    }
  }

  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty())
    return std::nullopt;
  // Unlike the two suggestions above, the chosen path is mapped outside a try block, so a mapping
  // error reaches the caller.
  return Files().DrivePath(std::filesystem::path(chosen.front().toStdString()));
}

}  // namespace platform
