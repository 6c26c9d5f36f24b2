#pragma once
#include <QString>

namespace orvi {
// The folder that holds the settings file, the error-trace database, the report files and the
// COM<N> port links. Beside the executable for a portable build; the per-user data folder for
// an installed program; tests point it at a temporary folder.
[[nodiscard]] QString programFolder();
void setProgramFolder(const QString& path);
// programFolder() + "/" + name
[[nodiscard]] QString programFile(const QString& name);

// Where an installed program finds what it ships (the report template): <prefix>/share/orvi
// beside <prefix>/bin.
[[nodiscard]] QString installedShareFolder(const QString& executableFolder);

struct ProgramFolderChoice {
    QString folder;      // where the program writes
    QString shareFolder; // what to copy from when a file is missing there; empty when portable
};

// An installed program (a share folder beside its bin folder, or an executable folder it may not
// write to) writes into userDataFolder; a portable build keeps everything beside the executable.
[[nodiscard]] ProgramFolderChoice chooseProgramFolder(const QString& executableFolder,
                                                      const QString& userDataFolder);

// Creates the chosen folder and copies into it every shipped file it lacks (the template first
// of all), never overwriting one the user already has. False with error when that fails.
[[nodiscard]] bool prepareProgramFolder(const ProgramFolderChoice& choice, QString* error = nullptr);

// Start-up: chooses the folder for this executable and this user, prepares it and makes it the
// program folder. On failure the folder is still set (saving then reports its own errors).
[[nodiscard]] bool setupProgramFolder(QString* error = nullptr);
} // namespace orvi
