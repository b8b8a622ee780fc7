// The folder tree: which mounts it lists, and the folders below them on a tree made for the
// test: hidden folders shown, files left out, children read on expansion and again when the
// folder changes, the path of the selection.
#include "components/shelltree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList ChildNames(const QTreeWidgetItem* Item) {
    QStringList names;
    for (int i = 0; i < Item->childCount(); ++i)
        names << Item->child(i)->text(0);
    return names;
}

} // namespace

class TShellTreeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        // Folders a/b, a hidden folder and a file.
        QVERIFY(QDir(FDir.path()).mkpath("a/b"));
        QVERIFY(QDir(FDir.path()).mkpath(".hidden"));
        QVERIFY(QDir(FDir.path()).mkpath("Zeta"));
        QFile file(FDir.filePath("file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        FRoot = QFileInfo(FDir.path()).canonicalFilePath();
    }

    void ListedMounts() {
        QFile file(FDir.filePath("file.txt"));
        const std::string tmp = FRoot.toStdString();
        const std::vector<platform::MountInfo> mounts = {
            {"/", "ext4", "/dev/sda2", 0},
            {"/proc", "proc", "proc", 0},
            {"/sys", "sysfs", "sysfs", 0},
            {"/sys/fs/cgroup", "cgroup2", "cgroup2", 0},
            {"/dev/pts", "devpts", "devpts", 0},
            {"/dev/mqueue", "mqueue", "mqueue", 0},
            {"/dev", "devtmpfs", "udev", 0},
            {"/dev/shm", "tmpfs", "tmpfs", 0},
            {"/run", "tmpfs", "tmpfs", 0},
            {tmp, "tmpfs", "tmpfs", 0}, // a RAM disk for files
            {FDir.filePath("file.txt").toStdString(), "ext4", "/dev/sda2", 0}, // a bound file
            {tmp + "/missing", "nfs", "server:/share", 0},                     // not there
            {"/", "overlay", "overlay", 0}, // the same point again
        };
        const std::vector<std::string> listed = TShellTree::ListedMounts(mounts);
        QCOMPARE(listed, (std::vector<std::string>{"/", tmp}));
    }

    void FirstItemSelectedWhenFilled() {
        TShellTree tree;
        const std::vector<std::string> listed = TShellTree::ListedMounts(platform::Mounts());
        QVERIFY(!listed.empty());
        QCOMPARE(tree.topLevelItemCount(), int(listed.size()));
        QCOMPARE(tree.Path(), listed.front());
        tree.clearSelection();
        QCOMPARE(tree.Path(), std::string());
    }

    void FoldersBelowAFolder() {
        TShellTree tree;
        QVERIFY(tree.SetPath(FRoot.toStdString()));
        QCOMPARE(QString::fromStdString(tree.Path()), FRoot);
        QTreeWidgetItem* item = tree.currentItem();
        // Read on expansion, not before.
        QCOMPARE(item->childCount(), 0);
        item->setExpanded(true);
        QCOMPARE(ChildNames(item), (QStringList{".hidden", "a", "Zeta"}));

        tree.SetShowHidden(false); // reads the mounts again
        QVERIFY(tree.SetPath(FRoot.toStdString()));
        tree.currentItem()->setExpanded(true);
        QCOMPARE(ChildNames(tree.currentItem()), (QStringList{"a", "Zeta"}));
        QVERIFY(!tree.SetPath((FRoot + "/.hidden").toStdString()));
    }

    void SetPathDeepAndInvalid() {
        TShellTree tree;
        const std::string deep = (FRoot + "/a/b").toStdString();
        QVERIFY(tree.SetPath(deep + "/"));
        QCOMPARE(tree.Path(), deep); // no trailing slash
        QVERIFY(tree.currentItem()->parent()->isExpanded());
        QVERIFY(!tree.SetPath((FRoot + "/nowhere").toStdString()));
        QVERIFY(!tree.SetPath(FDir.filePath("file.txt").toStdString()));
        QCOMPARE(tree.Path(), deep);
        QVERIFY(tree.SetPath("/"));
        QCOMPARE(tree.Path(), std::string("/"));
    }

    void FollowsChangesOnDisk() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("old"));
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        TShellTree tree;
        QVERIFY(tree.SetPath((root + "/old").toStdString()));
        QTreeWidgetItem* parent = tree.currentItem()->parent();
        QVERIFY(parent->isExpanded());
        QTreeWidgetItem* old = tree.currentItem();
        QVERIFY(QDir(root).mkdir("new"));
        QTRY_COMPARE(ChildNames(parent), (QStringList{"new", "old"}));
        // The item of a folder that stayed is kept, with its selection.
        QCOMPARE(tree.currentItem(), old);
        QVERIFY(QDir(root).rmdir("new"));
        QTRY_COMPARE(ChildNames(parent), (QStringList{"old"}));
    }

private:
    QTemporaryDir FDir;
    QString FRoot;
};

QTEST_MAIN(TShellTreeTest)
#include "shelltree_test.moc"
