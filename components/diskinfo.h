// TDiskInfo: facts about a "drive", which on Linux is the mounted file system that holds a
// path. DriveType gives the same seven short texts as the Windows drive types: a path on a
// CD-ROM or DVD reads "CDROM", one on a device with the removable flag reads "Removable".
#pragma once

#include "platform/filesystem.h"

#include <QObject>

#include <functional>
#include <string>

class TDiskInfo : public QObject {
public:
    // Tells the kind of the file system that holds a path.
    using TDriveKindResolver = std::function<platform::DriveKind(const std::string& Path)>;

    explicit TDiskInfo(QObject* Owner = nullptr);

    // A path, or a mount point, on the drive in question.
    const std::string& Drive() const { return FDrive; }
    void SetDrive(const std::string& Value) { FDrive = Value; }
    // "No Type Information", "Root Directory does not exist", "Removable", "Fixed", "Remote",
    // "CDROM" or "RamDisk".
    std::string DriveType() const;

    // The resolver asked by DriveType; platform::DriveKindOf unless replaced, for instance by
    // a test that needs a CD-ROM.
    const TDriveKindResolver& KindResolver() const { return FKindResolver; }
    void SetKindResolver(TDriveKindResolver Value);

    static std::string DriveTypeText(platform::DriveKind Kind);

private:
    std::string FDrive;
    TDriveKindResolver FKindResolver;
};
