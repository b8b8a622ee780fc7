// Drive information: the text for each kind of drive, the path the resolver is asked about,
// and the answers for real paths that are the same on every machine.
#include "components/diskinfo.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(platform::DriveKind)

class TDiskInfoTest : public QObject {
    Q_OBJECT

private slots:
    void Texts_data() {
        using platform::DriveKind;
        QTest::addColumn<platform::DriveKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << DriveKind::Unknown << "No Type Information";
        QTest::newRow("no root") << DriveKind::NoRootDir << "Root Directory does not exist";
        QTest::newRow("removable") << DriveKind::Removable << "Removable";
        QTest::newRow("fixed") << DriveKind::Fixed << "Fixed";
        QTest::newRow("remote") << DriveKind::Remote << "Remote";
        QTest::newRow("cd-rom") << DriveKind::CDROM << "CDROM";
        QTest::newRow("ram disk") << DriveKind::RamDisk << "RamDisk";
    }
    void Texts() {
        QFETCH(platform::DriveKind, kind);
        QFETCH(QString, text);
        TDiskInfo info;
        std::string asked;
        info.SetKindResolver([&](const std::string& Path) {
            asked = Path;
            return kind;
        });
        info.SetDrive("/media/disc/setup");
        QCOMPARE(QString::fromStdString(info.DriveType()), text);
        QCOMPARE(asked, std::string("/media/disc/setup"));
        QVERIFY(info.DriveType().size() <= 30);
    }

    void RealPaths() {
        TDiskInfo info;
        QTemporaryDir dir;
        info.SetDrive(dir.filePath("missing").toStdString());
        QCOMPARE(info.DriveType(), std::string("Root Directory does not exist"));
        info.SetDrive("");
        QCOMPARE(info.DriveType(), std::string("Root Directory does not exist"));
        info.SetDrive("/proc/self"); // a kernel file system: no drive type
        QCOMPARE(info.DriveType(), std::string("No Type Information"));
        // Clearing the resolver brings the file-system query back.
        info.SetKindResolver([](const std::string&) { return platform::DriveKind::CDROM; });
        info.SetKindResolver(nullptr);
        QCOMPARE(info.DriveType(), std::string("No Type Information"));
    }
};

QTEST_MAIN(TDiskInfoTest)
#include "diskinfo_test.moc"
