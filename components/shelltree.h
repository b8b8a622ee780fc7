// TShellTree: a folder tree of the computer. Its top-level items are the mounted file systems
// that hold user data (no proc, sysfs, cgroup and the like); below them are the folders, read
// when an item is first expanded and read again when the folder changes on disk. Hidden folders
// are shown; files are not. When the tree fills, its first item becomes the selection. Path is
// the selected folder's path ("/" for the root, no trailing slash otherwise), or empty.
#pragma once

#include "platform/filesystem.h"

#include <QFileSystemWatcher>
#include <QTreeWidget>

#include <string>
#include <vector>

class TShellTree : public QTreeWidget {
public:
    explicit TShellTree(QWidget* Parent = nullptr);

    // The selected folder's path; empty when nothing is selected.
    std::string Path() const;
    // Selects the folder Value, expanding the items above it; false (and the selection left
    // as it was) when no listed mount holds it or it is no folder.
    bool SetPath(const std::string& Value);

    bool ShowHidden() const { return FShowHidden; }
    void SetShowHidden(bool Value);

    // Reads the mounts again, forgetting every expanded folder, and selects the first item.
    void Refresh();

    // The mount points worth listing, in the order given, each once: file systems that hold
    // files (not proc, sysfs, cgroup, devpts, mqueue and their kind, not the runtime tmpfs
    // mounts below /dev and /run) mounted on a directory.
    static std::vector<std::string> ListedMounts(const std::vector<platform::MountInfo>& Mounts);

private:
    QTreeWidgetItem* AddFolder(QTreeWidgetItem* Parent, const QString& Name, const QString& Path);
    // Reads the folders below Item's folder and brings its children in line with them,
    // keeping the items (and what is expanded below them) of folders that are still there.
    void LoadChildren(QTreeWidgetItem* Item);
    QTreeWidgetItem* ItemOfPath(const QString& Path) const;
    void FolderChanged(const QString& Path);

    bool FShowHidden = true;
    QFileSystemWatcher FWatcher;
};
