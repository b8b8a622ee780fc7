/*
 * Answers file-system questions through stat, lstat and the other POSIX calls, and maps a path to
 * the mounted file system that holds it. Mounts parses /proc/self/mountinfo into MountInfo records
 * and is reread on each call. MountOf resolves a path and picks the longest mount point that
 * contains it. DriveKindOf and VolumeLabelOf then classify that mount by file-system type, device
 * kind, the /sys removable flag and the /dev/disk/by-label links. File times go through the DOS
 * date-time conversions.
 */
#include "platform/filesystem.h"

#include "platform/dostime.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

bool FileExists(const std::string& Name) {
    struct stat st {};
    // An empty name is refused before stat. stat follows symbolic links, so a link to a directory
    // does not count as a file.
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Name) {
    struct stat st {};
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& Name) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return !Name.empty() && ::lstat(Name.c_str(), &st) == 0;
}

bool CreateDir(const std::string& Name) {
    return ::mkdir(Name.c_str(), 0777) == 0;
}
bool DeleteFile(const std::string& Name) {
    return ::unlink(Name.c_str()) == 0;
}
bool RemoveDir(const std::string& Name) {
    return ::rmdir(Name.c_str()) == 0;
}

std::string GetCurrentDir() {
    char buffer[PATH_MAX];
    // Any getcwd failure, including a path longer than the buffer, gives an empty string.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

bool GetFileMode(const std::string& Name, uint32_t& Mode) {
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0) return false;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    Mode = st.st_mode & 07777;
    return true;
}

bool SetFileMode(const std::string& Name, uint32_t Mode) {
    return ::chmod(Name.c_str(), static_cast<mode_t>(Mode & 07777)) == 0;
}

bool GetFileDosDateTime(const std::string& Name, uint32_t& DosDateTime) {
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0) return false;
    // Only whole seconds are passed on; nanoseconds are dropped before the DOS encoding.
    DosDateTime = TimeToDosDateTime(st.st_mtim.tv_sec);
    return true;
}

bool SetFileDosDateTime(const std::string& Name, uint32_t DosDateTime) {
    std::time_t t;
    if (!DosDateTimeToTime(DosDateTime, t)) return false;
    // times[0] is the access time, left unchanged by UTIME_OMIT; times[1] sets the modification
    // time with zero nanoseconds. Flag 0 makes a symbolic link's target receive the time.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = t;
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, Name.c_str(), times, 0) == 0;
}

int64_t FileModTimeNs(int Handle) {
    struct stat st {};
    if (::fstat(Handle, &st) != 0) return 0;
    // For example, tv_sec 2 and tv_nsec 500 give 2000000500; a failed fstat gives 0.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

namespace {

// Undoes the octal escapes (\040 and the like) of /proc/self/mountinfo.
std::string UnescapeOctal(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash is decoded only when three octal digits follow it; \040 gives 0*64 + 4*8 + 0
        // = 32, a space. Anything else is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out +=
                static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            // Together with the loop's increment, this skips all four characters of the escape.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Undoes the \xNN escapes of udev's /dev/disk/by-label names.
std::string UnescapeHex(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // i + 3 < size checks that both hex digits are present; \x20 decodes to a space.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            const std::string hex = s.substr(i + 2, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            // strtol must consume exactly two characters. Otherwise the backslash is copied and
            // the rest follows as plain text.
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool IsRemoteFileSystem(const std::string& fs) {
    // Types are matched exactly, so a FUSE type missing from this list is not treated as remote.
    static const char* remote[] = {"nfs",         "nfs4",        "cifs",      "smb3",
                                   "smbfs",       "ncpfs",       "afs",       "9p",
                                   "ceph",        "glusterfs",   "davfs",     "fuse.sshfs",
                                   "fuse.rclone", "fuse.davfs2", "fuse.s3fs", "fuse.gvfsd-fuse"};
    for (const char* r : remote)
        if (fs == r) return true;
    return false;
}

// The /sys/block entry whose removable flag describes a device number; partitions answer for
// their whole disk.
bool IsRemovableDevice(uint64_t dev) {
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    // The first readable flag decides. When neither file can be read, the device counts as not
    // removable.
    for (const std::string& candidate : {base + "/removable", base + "/../removable"}) {
        std::ifstream in(candidate);
        int flag = 0;
        if (in >> flag) return flag != 0;
    }
    return false;
}

} // namespace

std::vector<MountInfo> Mounts() {
    std::vector<MountInfo> result;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superopts
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint, options, word;
        // Fields are split on whitespace. Escaped spaces in a mount point stay inside one field,
        // which is why unescaping comes after the split.
        fields >> id >> parent >> devno >> root >> mountPoint >> options;
        // Skips the optional fields up to the lone "-" separator; the type and the source follow
        // it.
        while (fields >> word && word != "-") {
        }
        MountInfo info;
        fields >> info.FileSystem >> info.Device;
        info.MountPoint = UnescapeOctal(mountPoint);
        info.Device = UnescapeOctal(info.Device);
        const auto colon = devno.find(':');
        // Without a colon in the field, DeviceId stays 0.
        if (colon != std::string::npos)
            info.DeviceId = makedev(std::strtoul(devno.c_str(), nullptr, 10),
                                    std::strtoul(devno.c_str() + colon + 1, nullptr, 10));
        result.push_back(info);
    }
    return result;
}

bool MountOf(const std::string& Path, MountInfo& Mount) {
    char resolved[PATH_MAX];
    // realpath resolves links and dot components, so a path reached through a symbolic link is
    // matched by where it really lives. An empty path means the current directory.
    if (::realpath(Path.empty() ? "." : Path.c_str(), resolved) == nullptr) return false;
    const std::string path = resolved;
    size_t best = 0;
    bool found = false;
    for (const MountInfo& m : Mounts()) {
        const std::string& mp = m.MountPoint;
        // The root mount point contains every path. Other mount points must match whole
        // components, so /mnt/a holds /mnt/a/b but not /mnt/ab.
        const bool inside = path == mp || mp == "/" ||
                            (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 &&
                             path[mp.size()] == '/');
        // Later entries with the same mount point hide earlier ones, so >= keeps the last.
        if (inside && mp.size() >= best) {
            best = mp.size();
            Mount = m;
            found = true;
        }
    }
    return found;
}

DriveKind DriveKindOf(const std::string& Path) {
    // Tested before MountOf, which would also fail here, so that a missing path is reported as
    // NoRootDir rather than Unknown.
    if (!PathExists(Path)) return DriveKind::NoRootDir;
    MountInfo m;
    if (!MountOf(Path, m)) return DriveKind::Unknown;
    const std::string& fs = m.FileSystem;
    // Optical file systems, or a source under /dev/sr, count as CD-ROM before any other test.
    if (fs == "iso9660" || fs == "udf" || m.Device.rfind("/dev/sr", 0) == 0)
        return DriveKind::CDROM;
    if (fs == "tmpfs" || fs == "ramfs") return DriveKind::RamDisk;
    if (IsRemoteFileSystem(fs)) return DriveKind::Remote;
    // When the source is a block device node, its own device number is asked. Otherwise the
    // mount's number from mountinfo is used.
    if (m.Device.rfind("/dev/", 0) == 0) {
        struct stat st {};
        if (::stat(m.Device.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            return IsRemovableDevice(st.st_rdev) ? DriveKind::Removable : DriveKind::Fixed;
        return IsRemovableDevice(m.DeviceId) ? DriveKind::Removable : DriveKind::Fixed;
    }
    // Virtual file systems (overlay, proc, sysfs...) and local FUSE ones hold local data.
    if (fs == "overlay" || fs.rfind("fuse", 0) == 0 || fs == "btrfs" || fs == "zfs" ||
        fs == "xfs" || fs.rfind("ext", 0) == 0)
        return DriveKind::Fixed;
    // Any other combination stays Unknown, for example a type not named above whose source lies
    // outside /dev.
    return DriveKind::Unknown;
}

std::string VolumeLabelOf(const std::string& Path) {
    MountInfo m;
    if (!MountOf(Path, m)) return {};
    struct stat devst {};
    // Only a mount whose source is a block device under /dev can match a label link.
    if (m.Device.rfind("/dev/", 0) != 0 || ::stat(m.Device.c_str(), &devst) != 0 ||
        !S_ISBLK(devst.st_mode))
        return {};
    const char* byLabel = "/dev/disk/by-label";
    DIR* dir = ::opendir(byLabel);
    if (dir == nullptr) return {};
    std::string label;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        const std::string link = std::string(byLabel) + "/" + e->d_name;
        // stat follows each label link to its device node; the matching link is the one whose
        // device number equals the mount source's.
        if (::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == devst.st_rdev) {
            label = UnescapeHex(e->d_name);
            break;
        }
    }
    ::closedir(dir);
    // Empty when the directory holds no link to this device.
    return label;
}

} // namespace platform
