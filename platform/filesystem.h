// File-system queries and operations: existence, directories, deletion, modes, times, and the
// "drive" of a path, which on Linux is the mounted file system that holds it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

bool FileExists(const std::string& Name);      // exists and is not a directory
bool DirectoryExists(const std::string& Name); // exists and is a directory (links followed)
bool PathExists(const std::string& Name);      // anything at that name, links not followed
bool CreateDir(const std::string& Name);       // one level, mode 0777 less the umask
bool DeleteFile(const std::string& Name);      // unlinks a file (or a link)
bool RemoveDir(const std::string& Name);
std::string GetCurrentDir();

// Permission bits of a file (the 07777 part of st_mode); false when it cannot be read.
bool GetFileMode(const std::string& Name, uint32_t& Mode);
bool SetFileMode(const std::string& Name, uint32_t Mode);

// Modification time of a file as a DOS date-time (local time, 2-second resolution) and back.
bool GetFileDosDateTime(const std::string& Name, uint32_t& DosDateTime);
bool SetFileDosDateTime(const std::string& Name, uint32_t DosDateTime);
// Modification time of an open file in nanoseconds since the epoch; 0 when unknown.
int64_t FileModTimeNs(int Handle);

// The kinds of "drive" that the drive-type query reports.
enum class DriveKind { Unknown, NoRootDir, Removable, Fixed, Remote, CDROM, RamDisk };

struct MountInfo {
    std::string MountPoint;
    std::string FileSystem; // type, as in /proc/self/mountinfo
    std::string Device;     // mount source
    uint64_t DeviceId = 0;  // st_dev of the mount
};

// Mounted file systems, in the order the kernel lists them.
std::vector<MountInfo> Mounts();
// The mount that holds Path (the one with the longest matching mount point); false when the
// path does not exist.
bool MountOf(const std::string& Path, MountInfo& Mount);
DriveKind DriveKindOf(const std::string& Path);
// The label of the file system that holds Path (from /dev/disk/by-label); empty when none.
std::string VolumeLabelOf(const std::string& Path);

} // namespace platform
