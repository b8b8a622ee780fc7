/*
 * Builds a lazily read folder tree: each item keeps its full path and whether its subfolders have
 * been read in item data roles. Expanding an item reads its folder and watches it, and collapsing
 * drops the watch. A change notice finds the watched item by path and merges the new listing into
 * its children. Refresh and SetShowHidden rebuild from the mount list, so the watcher and the
 * items are reset together. SetPath walks down from the best-matching mount, reading folders on
 * the way.
 */
#include "components/shelltree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStringList>

#include <algorithm>
#include <set>

namespace {

// The item's full folder path; top-level items store the mount point, which is also their text.
constexpr int kPathRole = Qt::UserRole;
// Whether LoadChildren has read this item's folder; once true it is never set back, and ItemOfPath
// only descends through items where it is true.
constexpr int kLoadedRole = Qt::UserRole + 1;

// Kernel and runtime file systems: they hold no folders a user installs into.
bool IsPseudoFileSystem(const std::string& Type) {
    // Matched against the whole type name, so "ext4" or any fuse type not listed here is kept.
    static const std::set<std::string> pseudo = {
        "proc",     "sysfs",       "cgroup",      "cgroup2",         "devpts",
        "devtmpfs", "mqueue",      "debugfs",     "tracefs",         "securityfs",
        "pstore",   "bpf",         "configfs",    "fusectl",         "hugetlbfs",
        "autofs",   "binfmt_misc", "efivarfs",    "selinuxfs",       "rpc_pipefs",
        "nsfs",     "nfsd",        "fuse.portal", "fuse.gvfsd-fuse", "squashfs"};
    return pseudo.count(Type) != 0;
}

// True for Dir itself and for paths inside it, split on a '/' boundary: "/run/user" is below
// "/run", "/running" is not.
bool IsBelow(const std::string& Path, const std::string& Dir) {
    return Path == Dir || (Path.size() > Dir.size() && Path.compare(0, Dir.size(), Dir) == 0 &&
                           Path[Dir.size()] == '/');
}

// The path of Name inside the folder Dir.
QString Join(const QString& Dir, const QString& Name) {
    // Avoids a doubled slash under the root: Join("/", "home") gives "/home", Join("/home", "ann")
    // gives "/home/ann".
    return Dir.endsWith('/') ? Dir + Name : Dir + '/' + Name;
}

} // namespace

std::vector<std::string> TShellTree::ListedMounts(const std::vector<platform::MountInfo>& Mounts) {
    std::vector<std::string> listed;
    for (const platform::MountInfo& m : Mounts) {
        if (IsPseudoFileSystem(m.FileSystem)) continue;
        if (IsBelow(m.MountPoint, "/proc") || IsBelow(m.MountPoint, "/sys")) continue;
        // /dev/shm, /run, /run/user/N and the like are memory for running programs; a
        // removable disk mounted below /run/media is a real drive and stays.
        if ((m.FileSystem == "tmpfs" || m.FileSystem == "ramfs") &&
            (IsBelow(m.MountPoint, "/dev") || IsBelow(m.MountPoint, "/run")))
            continue;
        // Files bind-mounted over files (/etc/hosts in a container) are no drives.
        if (!platform::DirectoryExists(m.MountPoint)) continue;
        // A point mounted more than once is listed once, at its first position.
        if (std::find(listed.begin(), listed.end(), m.MountPoint) != listed.end()) continue;
        listed.push_back(m.MountPoint);
    }
    return listed;
}

TShellTree::TShellTree(QWidget* Parent) : QTreeWidget(Parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // Every expansion reads the folder again, even one read before. An expanded item's folder
    // stays watched until the item is collapsed or the tree is refreshed.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* Item) {
        LoadChildren(Item);
        FWatcher.addPath(Item->data(0, kPathRole).toString());
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* Item) {
        FWatcher.removePath(Item->data(0, kPathRole).toString());
    });
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this](const QString& Path) { FolderChanged(Path); });
    // Fills the tree at once, so a new tree already lists the mounts and has the first one
    // selected.
    Refresh();
}

void TShellTree::SetShowHidden(bool Value) {
    if (FShowHidden == Value) return;
    FShowHidden = Value;
    Refresh();
}

void TShellTree::Refresh() {
    // Watches go first because clear() deletes every item they point to, and later notices for
    // those paths would find nothing.
    if (!FWatcher.directories().isEmpty()) FWatcher.removePaths(FWatcher.directories());
    clear();
    for (const std::string& mountPoint : ListedMounts(platform::Mounts())) {
        const QString path = QString::fromStdString(mountPoint);
        AddFolder(nullptr, path, path);
    }
    if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
}

QTreeWidgetItem* TShellTree::AddFolder(QTreeWidgetItem* Parent, const QString& Name,
                                       const QString& Path) {
    auto* item = Parent != nullptr ? new QTreeWidgetItem(Parent, QStringList(Name))
                                   : new QTreeWidgetItem(this, QStringList(Name));
    item->setData(0, kPathRole, Path);
    item->setData(0, kLoadedRole, false);
    // Until the folder is read, assume it has subfolders, so that it can be expanded.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TShellTree::LoadChildren(QTreeWidgetItem* Item) {
    const QString path = Item->data(0, kPathRole).toString();
    // Only folders are listed; "." and ".." are left out so that no item points back up the tree.
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (FShowHidden) filters |= QDir::Hidden;
    // Sorted case-insensitively; the merge below walks the children in this same order.
    const QStringList names = QDir(path).entryList(filters, QDir::Name | QDir::IgnoreCase);

    // Drop the items of folders that are gone, keep the others, add the new ones in order.
    for (int i = Item->childCount() - 1; i >= 0; --i)
        if (!names.contains(Item->child(i)->text(0))) delete Item->takeChild(i);
    // Walks names and the remaining children together and inserts each name not found at position
    // i. Example: children [a, c], names [a, b, c]: a matches at 0, c at 1 differs from b, so b is
    // inserted at 1, then c matches at 2.
    for (int i = 0; i < names.size(); ++i) {
        if (i < Item->childCount() && Item->child(i)->text(0) == names[i]) continue;
        auto* child = new QTreeWidgetItem(QStringList(names[i]));
        child->setData(0, kPathRole, Join(path, names[i]));
        child->setData(0, kLoadedRole, false);
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        Item->insertChild(i, child);
    }
    Item->setData(0, kLoadedRole, true);
    // Once the folder is read, the expand arrow follows the real children: a folder without
    // subfolders loses it.
    Item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TShellTree::FolderChanged(const QString& Path) {
    QTreeWidgetItem* item = ItemOfPath(Path);
    if (item == nullptr) return;
    // The watched folder was deleted or replaced by a file; its watch is dropped and its item
    // stays until its parent is read again.
    if (!QFileInfo(Path).isDir()) {
        FWatcher.removePath(Path);
        return;
    }
    LoadChildren(item);
}

QTreeWidgetItem* TShellTree::ItemOfPath(const QString& Path) const {
    // Only loaded items are watched, so a walk over the loaded part of the tree finds it.
    std::vector<QTreeWidgetItem*> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending.push_back(topLevelItem(i));
    // Depth first with an explicit stack; the first item whose path matches is returned.
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        if (item->data(0, kPathRole).toString() == Path) return item;
        if (!item->data(0, kLoadedRole).toBool()) continue;
        for (int i = 0; i < item->childCount(); ++i)
            pending.push_back(item->child(i));
    }
    return nullptr;
}

std::string TShellTree::Path() const {
    const QTreeWidgetItem* item = currentItem();
    // A current item that is not selected, as after the selection is cleared, gives an empty path.
    if (item == nullptr || !item->isSelected()) return {};
    return item->data(0, kPathRole).toString().toStdString();
}

bool TShellTree::SetPath(const std::string& Value) {
    // cleanPath removes a trailing slash, doubled slashes and "." and ".." parts, so
    // "/home//ann/." becomes "/home/ann".
    const QString target = QDir::cleanPath(QString::fromStdString(Value));
    if (!QFileInfo(target).isDir()) return false;
    // The mount with the longest mount point that holds the folder is its drive.
    QTreeWidgetItem* item = nullptr;
    qsizetype best = -1;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QString mount = topLevelItem(i)->data(0, kPathRole).toString();
        // "/" needs its own case because mount + '/' would be "//". Example: target "/home/ann"
        // with mounts "/" and "/home": both hold it, and "/home" is longer, so it wins.
        const bool holds = target == mount || mount == "/" || target.startsWith(mount + '/');
        if (holds && mount.size() > best) {
            best = mount.size();
            item = topLevelItem(i);
        }
    }
    if (item == nullptr) return false;
    const QString mount = item->data(0, kPathRole).toString();
    // The part below the mount, as folder names: "/home/ann/docs" under "/home" gives ["ann",
    // "docs"]. A target equal to its mount gives none, and the mount item is selected.
    const QStringList parts = target.mid(mount.size()).split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Reading before the search lets the walk reach folders never expanded; setExpanded then
        // opens the step and, through itemExpanded, reads and watches it.
        if (!item->data(0, kLoadedRole).toBool()) LoadChildren(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && next == nullptr; ++i)
            if (item->child(i)->text(0) == part) next = item->child(i);
        if (next == nullptr) return false; // a hidden folder while ShowHidden is off
        // Items are expanded one part at a time, so the items opened before a missing part stay
        // open.
        item->setExpanded(true);
        item = next;
    }
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}
