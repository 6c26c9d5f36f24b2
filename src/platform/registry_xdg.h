#pragma once
// The registry stand-in for freedesktop desktops. The only keys the program reads are the
// "App Paths" entries of the web browser and the spreadsheet program; this answers them from the
// desktop's own choice of default applications (mimeapps.list, then the desktop entries that
// declare the file type), in the shape the registry gives them: the default value is the
// program's full path, the value at index 1 ("Path") is its folder followed by ";".
#include "platform/registry.h"

#include <QStringList>

namespace orvi {

// Where the desktop keeps its settings and applications; read from the environment, or set by
// a test to a folder of its own.
struct XdgDirs {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    QStringList currentDesktops; // lower case, from XDG_CURRENT_DESKTOP
    QStringList path;            // folders searched for a program named without a folder
    [[nodiscard]] static XdgDirs fromEnvironment();
};

class XdgAppRegistry final : public Registry {
  public:
    explicit XdgAppRegistry(XdgDirs dirs = XdgDirs::fromEnvironment());
    [[nodiscard]] std::unique_ptr<RegistryKey> openKey(RegistryRoot root, const QString& path) const override;

    // Full path of the program that opens the first of these types the desktop has a program
    // for, or empty.
    [[nodiscard]] QString programFor(const QStringList& mimeTypes) const;
    [[nodiscard]] static QStringList browserTypes();
    [[nodiscard]] static QStringList spreadsheetTypes();

  private:
    [[nodiscard]] QStringList mimeAppsLists() const;
    [[nodiscard]] QStringList applicationDirs() const;
    [[nodiscard]] QString desktopEntryFile(const QString& desktopId) const;
    [[nodiscard]] QString programOfEntry(const QString& desktopId) const;

    XdgDirs m_dirs;
};

} // namespace orvi
