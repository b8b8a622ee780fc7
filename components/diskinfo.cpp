/*
 * Turns a path into a drive-type text: DriveType asks the resolver for the kind of FDrive, and
 * DriveTypeText maps that kind to one of seven fixed strings.
 */
#include "components/diskinfo.h"

TDiskInfo::TDiskInfo(QObject* Owner) : QObject(Owner), FKindResolver(platform::DriveKindOf) {}

void TDiskInfo::SetKindResolver(TDriveKindResolver Value) {
    // An empty function falls back to platform::DriveKindOf, so DriveType never calls an empty
    // resolver.
    FKindResolver = Value ? std::move(Value) : TDriveKindResolver(platform::DriveKindOf);
}

std::string TDiskInfo::DriveType() const {
    return DriveTypeText(FKindResolver(FDrive));
}

std::string TDiskInfo::DriveTypeText(platform::DriveKind Kind) {
    using platform::DriveKind;
    switch (Kind) {
    case DriveKind::Unknown:
        return "No Type Information";
    case DriveKind::NoRootDir:
        return "Root Directory does not exist";
    case DriveKind::Removable:
        return "Removable";
    case DriveKind::Fixed:
        return "Fixed";
    case DriveKind::Remote:
        return "Remote";
    case DriveKind::CDROM:
        return "CDROM";
    case DriveKind::RamDisk:
        return "RamDisk";
    }
    return "No Type Information";
}
