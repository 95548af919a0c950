/*
 * Decides where the program keeps the files it writes, and finds shipped files.
 * `DecideProgramFolders` turns the desktop convention's variables into a per-user path and passes
 * it to `DecideProgramFoldersWith`. That function takes the program's folder itself when it
 * carries no installer mark and is writable; otherwise it creates and checks the per-user folder,
 * throwing `EDataDirError` when that fails. `LocateProgramFile` and `ProgramFileFolder` look in
 * the program's folder before the data folder.
 */
#include "platform/ProgramFolders.h"

#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"

namespace ratemill::platform {

std::string PerUserDataDir(const std::string& xdgConfigHome, const std::string& home) {
  // Only a value starting with `PathDelim` counts; a relative one is treated as unset and `home`
  // decides instead.
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == PathDelim) {
    return IncludeTrailingPathDelimiter(xdgConfigHome) + "ratemill" + PathDelim;
  }
  // An empty result means there is no per-user folder; `DecideProgramFoldersWith` then throws with
  // its `unsetReason`.
  if (home.empty()) return {};
  return IncludeTrailingPathDelimiter(home) + ".config" + PathDelim + "ratemill" + PathDelim;
}

std::string AppDataDir(const std::string& appData) {
  // Empty in, empty out, so a missing variable reaches the same unset-reason error.
  if (appData.empty()) return {};
  return IncludeTrailingPathDelimiter(appData) + "Ratemill" + PathDelim;
}

TProgramFolders DecideProgramFolders(const std::string& appDir, const std::string& xdgConfigHome,
                                     const std::string& home) {
  return DecideProgramFoldersWith(
      appDir, PerUserDataDir(xdgConfigHome, home),
      "Der Ordner für Einstellungen kann nicht bestimmt werden: weder XDG_CONFIG_HOME noch HOME ist gesetzt.");
}

TProgramFolders DecideProgramFoldersWith(const std::string& appDir, const std::string& perUserDir,
                                         const std::string& unsetReason) {
  TProgramFolders folders;
  folders.AppDir = IncludeTrailingPathDelimiter(appDir);
  // Both tests must pass: an unmarked folder that cannot be written to, such as a read-only copy,
  // still falls through to the per-user folder.
  if (!FileExists(folders.AppDir + kInstalledMark) && IsFolderWritable(folders.AppDir)) {
    folders.DataDir = folders.AppDir;
    folders.Portable = true;
    return folders;
  }

  folders.DataDir = perUserDir;
  // This throws before anything is created, so an unset variable leaves the file system untouched.
  if (folders.DataDir.empty()) throw EDataDirError(unsetReason);
  // `create_directories` leaves existing folders and files alone and stops at
  // the first part that is in the way, so a failure here changes nothing.
  std::error_code error;
  std::filesystem::create_directories(folders.DataDir, error);
  // `DirectoryExists` also catches a path that has no folder even though no error was reported;
  // the reason is then "kein Ordner".
  if (error || !DirectoryExists(folders.DataDir)) {
    const std::string reason = error ? error.message() : "kein Ordner";
    throw EDataDirError("Der Ordner für Einstellungen " + folders.DataDir + " kann nicht angelegt werden: " + reason);
  }
  // A folder that already existed may still refuse new files, so writability is probed separately.
  if (!IsFolderWritable(folders.DataDir)) {
    throw EDataDirError("In den Ordner für Einstellungen " + folders.DataDir + " kann nicht geschrieben werden.");
  }
  return folders;
}

std::string LocateProgramFile(const std::string& appDir, const std::string& dataDir, const std::string& name) {
  // The program's folder wins even when both folders hold the file; the data folder is skipped
  // when it is empty or the same folder, which avoids a second identical probe.
  if (FileExists(appDir + name)) return appDir + name;
  if (!dataDir.empty() && dataDir != appDir && FileExists(dataDir + name)) return dataDir + name;
  return {};
}

std::string ProgramFileFolder(const std::string& appDir, const std::string& dataDir, const std::string& name) {
  const std::string path = LocateProgramFile(appDir, dataDir, name);
  // For example, a file found only in the data folder gives the data folder; a file found nowhere
  // gives `appDir`.
  return path.empty() ? appDir : ExtractFilePath(path);
}

}  // namespace ratemill::platform
