// The search for the suite's configuration file, shared by the settings component and the crash
// reporter, which differ only in how they spell the names and word the messages.
#pragma once

#include "platform/FileSystem.h"
#include "platform/MountTable.h"

#include <QString>
#include <memory>

namespace config {

// Where the search looks.
struct SearchEnvironment {
    std::shared_ptr<const platform::FileSystem> fileSystem;
    std::shared_ptr<const platform::MountTable> mountTable;
    QString programFolder; // the running program's folder, ending in "/"

    // The running system, and the folder of the running program.
    static SearchEnvironment system();
};

// The names the search builds (matched without regard to case) and the messages it raises.
struct ConfigFileNames {
    QString mobileFile; // beside the program on a mobile installation
    QString appFolderMarker; // the suite's program folder; its configuration folder sits beside it
    QString configFolder;
    QString configFile;
    QString mobileFileMissing;
    QString configFileMissing;

    // "Fielder.ini", "Orvane.Cfg/Orvane.ini"; "Orvane.ini not found."
    static ConfigFileNames settings();
    // "FIELDER.INI", "ORVANE.CFG/ORVANE.INI"; "ORVANE.INI not found."
    static ConfigFileNames crashReport();
};

// True when the mobile file lies in the program folder.
bool isMobileInstallation(const SearchEnvironment& environment, const ConfigFileNames& names);

// The real path of the configuration file. In order: the mobile file in the program folder; the
// configuration folder beside the part of the program folder before the marker (any letter case),
// or, without the marker, the configuration folder under the current folder; the configuration
// folder at the root of the file system that holds the program; the same at the root of every
// fixed and network file system in mount order. Raises EIniFileException with the names' messages.
QString locateConfigFile(const SearchEnvironment& environment, const ConfigFileNames& names);

} // namespace config
