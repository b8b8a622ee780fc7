// The main window through its handlers: start-up, the install panel, dragging, the picture
// buttons, every check of the install command with its message, real installations with the
// gauge and the completion report (the failures reported as failures), and the close sequence.
#include "fixture.h"

#include "app/main.h"
#include "components/blendtransition.h"
#include "components/diskinfo.h"
#include "components/formtransitions.h"
#include "components/gauge.h"
#include "components/image.h"
#include "components/imgbtn.h"
#include "components/modplay.h"
#include "components/move.h"
#include "components/shape.h"
#include "components/shelltree.h"
#include "unzip/component.h"

#include <QElapsedTimer>
#include <QScreen>

// Registers DriveKind with Qt's meta-type system; the data columns of InstallChecks_data and
// AcceptedDriveTypes_data hold this type, and QTest can only store and fetch registered types.
Q_DECLARE_METATYPE(platform::DriveKind)

namespace {

// Counts the window's resizes and keeps the heights, for the close sequence.
class TResizeRecorder : public QObject {
public:
    // One height per Resize event, in the order the window received them; CloseSequence expects
    // 301 down to 0.
    std::vector<int> Heights;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Resize)
            Heights.push_back(static_cast<QResizeEvent*>(Event)->size().height());
        // Returning false lets every event go on to the window, so installing the recorder changes
        // nothing about how the window behaves.
        return false;
    }
};

// The positions of the central directory records of a ZIP archive made by zip.
QList<qsizetype> CentralRecords(const QByteArray& Zip) {
    // Finds the end-of-central-directory record by its signature, searching from the end, so the
    // rest relies on the last occurrence of those four bytes being that record, as it is in an
    // archive made by zip without a comment.
    const qsizetype end = Zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(Zip.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(Zip.constData() + at); };
    QList<qsizetype> records;
    // The central directory starts at the offset held 16 bytes into the end record; the entry
    // count read below sits 10 bytes in.
    qsizetype at = u32(end + 16);
    for (int i = 0; i < u16(end + 10); ++i) {
        records << at;
        // Each record is 46 fixed bytes followed by a name, an extra field and a comment whose
        // lengths sit at offsets 28, 30 and 32. A 14-byte name with 24 bytes of extra field and no
        // comment makes an 84-byte record.
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return records;
}

// Returns exactly Size bytes, the same ones on every call, so the packed release and the expected
// tree never change between runs.
QByteArray Mixed(int Size) {
    // Text and noise in turns, so that deflate has work and the output comes in many buffers.
    QByteArray bytes;
    // A fixed seed makes the noise reproducible; the unsigned multiply and add wrap modulo 2^32.
    quint32 state = 12345;
    while (bytes.size() < Size) {
        // The text is 51 bytes and each turn adds 64 bytes of noise, 115 bytes per turn: for
        // 300000 bytes the loop runs 2609 turns, reaching 300035 bytes.
        bytes += "the quick brown freighter docks at the third moon; ";
        for (int i = 0; i < 64; ++i) {
            state = state * 1664525u + 1013904223u;
            // Only the top 8 bits of the state become the byte.
            bytes += char(state >> 24);
        }
    }
    // Cuts the overshoot of the last turn, 35 bytes in the 300000-byte case.
    bytes.truncate(Size);
    return bytes;
}

} // namespace

// Each test runs in a new temporary directory made current by init, builds the window lazily
// through Form, and cleanup destroys the window before leaving and deleting that directory.
class TForm1Test : public QObject {
    Q_OBJECT

    QString FHome;
    // Lives for the whole run; XDG_RUNTIME_DIR points at it from initTestCase on.
    std::unique_ptr<QTemporaryDir> FRuntime;
    std::unique_ptr<QTemporaryDir> FDir;
    // Empty until Form is first called, so a test can plant files such as data.tmp before the
    // window's constructor runs.
    std::unique_ptr<TForm1> FForm;

    QString Here(const QString& Name) const { return FDir->filePath(Name); }
    // Builds the window on first use; later calls in the same test return the same window.
    TForm1& Form() {
        if (!FForm) FForm = std::make_unique<TForm1>();
        return *FForm;
    }

    // The demo release with a 300,000-byte file added, packed into Archive (in the current
    // directory unless a path is given); returns the folder packed.
    QString MakeRelease(const QString& Archive = "nox1000.zip", bool Stored = false) {
        // The release folder is copied only when it does not exist yet, so a second MakeRelease in
        // one test repacks the same files.
        const QString source = Here("release");
        if (!QDir(source).exists()) {
            const QString demo = NOX_SOURCE_DIR "/demo/release";
            QDirIterator it(demo, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString from = it.next();
                // Keeps each file's place relative to the demo folder; the mkpath creates the
                // subfolders QFile::copy will not.
                const QString to = source + "/" + QDir(demo).relativeFilePath(from);
                QDir().mkpath(QFileInfo(to).path());
                QFile::copy(from, to);
            }
            // The 300,000 bytes of Mixed data make deflate produce many output pieces, which is
            // what gives FullInstallation its intermediate gauge values.
            WriteAll(source + "/NOX/data/big.bin", Mixed(300000));
        }
        // A relative name lands in the test directory; an absolute one, like the copy beside the
        // program in InstallChecks, is used as given.
        const QString target = QFileInfo(Archive).isAbsolute() ? Archive : Here(Archive);
        // zip adds to an archive that already exists, so the old one is removed to pack only the
        // current folder.
        QFile::remove(target);
        // -r recurses into folders, -X leaves out extra file attributes and -q silences output; -0
        // stores entries uncompressed, which FailuresAreReported and RunEndingError need to find
        // and alter file data in place.
        QStringList args{"-r", "-X", "-q"};
        if (Stored) args << "-0";
        // Packing "." from inside the source folder makes the names inside the archive relative,
        // such as NOX/readme.txt.
        args << target << ".";
        // A failed zip only warns; the comparisons of the test then fail on the missing or old
        // archive.
        if (!Zip(source, args)) qWarning("zip failed");
        return source;
    }

    // Shows the install panel and selects the folder Name of the test directory.
    QString SelectTarget(const QString& Name = "target") {
        // The canonical path is the exact string InstallChecks expects the kind resolver to
        // receive for the selection.
        const QString target = QFileInfo(Here("")).canonicalFilePath() + "/" + Name;
        QDir().mkpath(target);
        TForm1& f = Form();
        // ImgBtn1Click toggles the panel, so it is clicked only when the ellipse is hidden; a
        // click on an open panel would hide it.
        if (f.Shape1->isHidden()) f.ImgBtn1Click(*f.ImgBtn1);
        if (!f.ShellTree1->SetPath(target.toStdString())) qWarning("cannot select the target");
        return target;
    }

    // The state after a run that reached its completion report: the gauge back at 0 and all four
    // panel controls hidden.
    void VerifyPanelHiddenAfterRun() {
        TForm1& f = Form();
        QCOMPARE(f.Gauge1->Progress(), 0);
        QVERIFY(f.Shape1->isHidden());
        QVERIFY(f.ShellTree1->isHidden());
        QVERIFY(f.Gauge1->isHidden());
        QVERIFY(f.ImgBtn4->isHidden());
    }

private slots:
    void initTestCase() {
        InstallRecordingHooks();
        // The music player makes its private directory below the runtime directory.
        FRuntime = std::make_unique<QTemporaryDir>();
        // The runtime directory is restricted to its owner before anything is placed below it.
        QVERIFY(QFile::setPermissions(FRuntime->path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Set before any window exists, so the music player made by the first Form call uses it.
        qputenv("XDG_RUNTIME_DIR", FRuntime->path().toLocal8Bit());
        // The starting directory is kept so cleanup can leave the per-test directory before it is
        // deleted.
        FHome = QDir::currentPath();
    }

    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        // Relative names used by the window and the tests, such as data.tmp and nox1000.zip,
        // resolve inside this directory.
        QVERIFY(QDir::setCurrent(FDir->path()));
        // The recorder is shared by all tests, so each starts with no boxes.
        Boxes().clear();
    }

    void cleanup() {
        // The window goes first, while its directory is still current, then the process leaves the
        // directory, and only then is the directory removed.
        FForm.reset();
        QDir::setCurrent(FHome);
        FDir.reset();
    }

    void StartUp() {
        TForm1& f = Form();
        QCOMPARE(f.windowTitle(), QString("[ NOX iNSTALLER ]"));
        QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
        // The window is 402 by 302 although the skin is 400 by 300, placed at (1, 1).
        QCOMPARE(f.size(), QSize(402, 302));
        QCOMPARE(f.palette().color(QPalette::Window), QColor(Qt::black));
        const QRect screen = f.screen()->geometry();
        // Centred on the screen to within 2 pixels, measured as the sum of the horizontal and
        // vertical distances.
        QVERIFY((f.geometry().center() - screen.center()).manhattanLength() <= 2);

        struct Control {
            QWidget* widget;
            QRect place;
            bool shown;
        };
        // Expected place and visibility of each control, listed from the bottom of the stack to
        // the top.
        const Control controls[] = {{f.Image1, QRect(1, 1, 400, 300), true},
                                    {f.ImgBtn1, QRect(1, 68, 108, 40), true},
                                    {f.ImgBtn2, QRect(1, 108, 99, 39), true},
                                    {f.ImgBtn3, QRect(1, 146, 99, 40), true},
                                    {f.ImgBtn4, QRect(1, 188, 108, 40), false},
                                    {f.Shape1, QRect(136, 18, 248, 264), false},
                                    {f.Gauge1, QRect(182, 239, 152, 10), false},
                                    {f.ShellTree1, QRect(168, 64, 185, 169), false}};
        // Drawing order: each control lies above the one before it.
        QList<QWidget*> stack;
        // The widget children in list order; raising or lowering a widget moves it in this list,
        // so the order follows the stacking, last on top.
        for (QObject* child : f.children())
            if (auto* w = qobject_cast<QWidget*>(child)) stack << w;
        qsizetype previous = -1;
        for (const Control& c : controls) {
            QCOMPARE(c.widget->geometry(), c.place);
            QCOMPARE(!c.widget->isHidden(), c.shown);
            // Strictly increasing positions mean each control lies above the previous one; a
            // control that is not a direct child gives -1 and fails even as the first entry, since
            // previous starts at -1.
            QVERIFY(stack.indexOf(c.widget) > previous);
            previous = stack.indexOf(c.widget);
        }

        QCOMPARE(f.Image1->Picture().size(), QSize(400, 300));
        const std::pair<TImgBtn*, QSize> pictures[] = {{f.ImgBtn1, QSize(109, 40)},
                                                       {f.ImgBtn2, QSize(99, 39)},
                                                       {f.ImgBtn3, QSize(99, 40)},
                                                       {f.ImgBtn4, QSize(108, 40)}};
        for (const auto& [button, size] : pictures) {
            QCOMPARE(button->Pic().size(), size);
            QCOMPARE(button->PicUp().size(), size);
            // The pressed picture is the plain one and the hover picture differs from it.
            QCOMPARE(button->PicDown().toImage(), button->Pic().toImage());
            QVERIFY(button->PicUp().toImage() != button->Pic().toImage());
        }
        QCOMPARE(f.Shape1->Shape(), TShapeType::Ellipse);
        QCOMPARE(f.Shape1->BrushColor(), QColor(Qt::black));
        QCOMPARE(f.Gauge1->Progress(), 0);
        QCOMPARE(f.Gauge1->MaxValue(), 100);
        QVERIFY(!f.Gauge1->ShowText());
        QVERIFY(f.ShellTree1->ShowHidden());
        QVERIFY(!f.ShellTree1->Path().empty()); // the first drive, selected when it filled

        QCOMPARE(f.ZipExtractor1->ZipName(), std::string("nox1000.zip"));
        QVERIFY(f.ZipExtractor1->RecreateDirs());
        QVERIFY(f.ZipExtractor1->OverwriteMode() == TUZOverwriteMode::Always);
        QVERIFY(f.ZipExtractor1->DoAll());
        QVERIFY(f.ZipExtractor1->DoProcessMessages());
        QVERIFY(f.ZipExtractor1->DestDir().empty());

        // FormCreate: the fade-in and the music.
        QVERIFY(f.FormTransitions1->Enabled());
        auto* blend = dynamic_cast<TBlendTransition*>(f.FormTransitions1->Transition());
        QVERIFY(blend != nullptr);
        QCOMPARE(blend->Duration(), 1500);
        // The module file is written from the resource during construction; the next check makes
        // sure the two are not merely both empty, which is what ReadAll returns for a missing
        // file.
        QCOMPARE(ReadAll("data.tmp"), ReadAll(kModuleResource));
        QVERIFY(!ReadAll("data.tmp").isEmpty());
        QCOMPARE(f.ModPlay1->ModFile(), std::string("data.tmp"));
        QVERIFY(f.ModPlay1->LoopPlay());
        QVERIFY(f.ModPlay1->LibraryLoaded());
        // A normal start shows no message box.
        QCOMPARE(Boxes(), std::vector<TBox>{});

        // The fade-in covers the window from its first frame.
        f.show();
        // The overlay of the blend exists right after show, so the first frame is already covered.
        QVERIFY(f.findChild<QWidget*>(TBlendTransition::OverlayName) != nullptr);
    }

    void FormCreateErrorIsShownAndTheWindowMadeAnyway() {
        // With a directory named data.tmp, writing the module file must fail.
        QVERIFY(QDir().mkdir("data.tmp")); // nothing can replace a directory
        TForm1& f = Form();
        // Exactly one box, with the application title rather than the "Error" caption used by the
        // install messages.
        QCOMPARE(Boxes().size(), size_t(1));
        QCOMPARE(Boxes()[0].Caption, std::string(ApplicationTitle));
        QVERIFY(Boxes()[0].Icon == platform::MsgIcon::Error);
        QVERIFY(
            QString::fromStdString(Boxes()[0].Text).startsWith("Cannot create file \"data.tmp\"."));
        // Loading the player comes after the module file, so an unloaded library shows the
        // remaining steps were skipped, while the transition made before still exists.
        QVERIFY(!f.ModPlay1->LibraryLoaded()); // the rest of FormCreate was skipped
        QVERIFY(f.FormTransitions1->Transition() != nullptr);
        QCOMPARE(f.size(), QSize(402, 302));
    }

    void ModuleFileReplacesAPlantedLink() {
        QVERIFY(WriteAll("victim.txt", "keep me"));
        // data.tmp is a symbolic link to victim.txt before the window is built.
        QVERIFY(QFile::link(Here("victim.txt"), Here("data.tmp")));
        Form();
        // Writing the module file must not follow the link: the target keeps its text and data.tmp
        // becomes a regular file holding the resource.
        QCOMPARE(ReadAll("victim.txt"), QByteArray("keep me"));
        QVERIFY(!QFileInfo("data.tmp").isSymLink());
        QCOMPARE(ReadAll("data.tmp"), ReadAll(kModuleResource));
    }

    void PanelToggle() {
        TForm1& f = Form();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QWidget* const panel[] = {f.Shape1, f.ShellTree1, f.Gauge1, f.ImgBtn4};
        // The order in which the four change, from their show and hide events.
        QStringList order;
        // Records "+" or "-" and the object name of each show or hide event of the four panel
        // controls.
        struct TOrder : QObject {
            QStringList& order;
            explicit TOrder(QStringList& o) : order(o) {}
            bool eventFilter(QObject* w, QEvent* e) override {
                if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
                    order << (e->type() == QEvent::Show ? "+" : "-") + w->objectName();
                return false;
            }
        } recorder(order);
        const char* names[] = {"Shape1", "ShellTree1", "Gauge1", "ImgBtn4"};
        for (int i = 0; i < 4; ++i) {
            // The names are set here so the recorded entries can be compared.
            panel[i]->setObjectName(names[i]);
            panel[i]->installEventFilter(&recorder);
        }
        f.ImgBtn1Click(*f.ImgBtn1);
        QCOMPARE(order, (QStringList{"+Shape1", "+ShellTree1", "+Gauge1", "+ImgBtn4"}));
        f.Gauge1->SetProgress(40);
        order.clear();
        f.ImgBtn1Click(*f.ImgBtn1);
        QCOMPARE(order, (QStringList{"-Shape1", "-ShellTree1", "-Gauge1", "-ImgBtn4"}));
        // Hiding the panel leaves the gauge value untouched.
        QCOMPARE(f.Gauge1->Progress(), 40); // the gauge keeps its progress

        // Only the ellipse decides: shown with the others hidden, one click hides all four;
        // hidden with ok shown, one click shows all four.
        f.Shape1->show();
        f.ImgBtn1Click(*f.ImgBtn1);
        for (QWidget* w : panel)
            QVERIFY(w->isHidden());
        // Only ok is shown here, with the ellipse hidden.
        f.ImgBtn4->show();
        f.ImgBtn1Click(*f.ImgBtn1);
        for (QWidget* w : panel)
            QVERIFY(!w->isHidden());
    }

    void Dragging_data() {
        QTest::addColumn<bool>("byShape");
        QTest::addColumn<int>("button");
        // The press is always at (10, 10) of the control; each move and the release shift the
        // window by their point minus that press point.
        QTest::addColumn<QList<QPoint>>("moves"); // the last one is the release
        QTest::addColumn<QPoint>("offset");
        // Skin: (40, 20) adds (30, 10), (45, 25) adds (35, 15), and the release at (45, 25) adds
        // (35, 15) again, 100 by 40 in all.
        QTest::newRow("skin") << false << int(Qt::LeftButton)
                              << QList<QPoint>{{40, 20}, {45, 25}, {45, 25}} << QPoint(100, 40);
        // Ellipse: (0, 0) moves the window by (-10, -10) and the release at (10, 10) adds nothing.
        QTest::newRow("ellipse") << true << int(Qt::LeftButton) << QList<QPoint>{{0, 0}, {10, 10}}
                                 << QPoint(-10, -10);
        // A right-button press starts no drag, so neither the move nor the release shifts the
        // window.
        QTest::newRow("right button")
            << false << int(Qt::RightButton) << QList<QPoint>{{90, 90}, {90, 90}} << QPoint(0, 0);
        // Nothing clamps the window to the screen: the move to (-4000, 10) shifts it by (-4010,
        // 0).
        QTest::newRow("off the screen") << false << int(Qt::LeftButton)
                                        << QList<QPoint>{{-4000, 10}, {10, 10}} << QPoint(-4010, 0);
    }
    void Dragging() {
        QFETCH(bool, byShape);
        QFETCH(int, button);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, offset);
        TForm1& f = Form();
        const QPoint start = f.pos();
        // The handlers get the pressed control as sender, as the event would give it.
        QObject& sender = byShape ? static_cast<QObject&>(*f.Shape1) : *f.Image1;
        const auto b = Qt::MouseButton(button);
        // The press at (10, 10) of the control.
        if (byShape)
            f.Shape1MouseDown(sender, b, {}, 10, 10);
        else
            f.Image1MouseDown(sender, b, {}, 10, 10);
        // Every point but the last is a move; the last is the release.
        for (qsizetype i = 0; i + 1 < moves.size(); ++i) {
            if (byShape)
                f.Shape1MouseMove(sender, {}, moves[i].x(), moves[i].y());
            else
                f.Image1MouseMove(sender, {}, moves[i].x(), moves[i].y());
        }
        if (byShape)
            f.Shape1MouseUp(sender, b, {}, moves.last().x(), moves.last().y());
        else
            f.Image1MouseUp(sender, b, {}, moves.last().x(), moves.last().y());
        QCOMPARE(f.pos() - start, offset);
        // After the press, the mover's control is the one pressed, the ellipse or the skin.
        QCOMPARE(f.Move1->Control(),
                 static_cast<QWidget*>(byShape ? static_cast<QWidget*>(f.Shape1)
                                               : static_cast<QWidget*>(f.Image1)));
    }

    // Real mouse events through the window: the skin drags, a picture button does not, and a
    // press on quit moved off before the release neither clicks nor closes.
    void MouseOnTheWindow() {
        TForm1& f = Form();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QWindow* window = f.windowHandle();
        const QPoint start = f.pos();
        // (200, 20) is on the skin, right of the picture buttons, which end at x 109.
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 20));
        QTest::mouseMove(window, QPoint(230, 30));
        // QTRY_COMPARE waits because the window system can apply the move later.
        QTRY_COMPARE(f.pos() - start, QPoint(30, 10));
        // The pointer has moved with the window: it is over the same point of the skin.
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(f.pos() - start, QPoint(30, 10));

        const QPoint before = f.pos();
        // (50, 166) lies inside quit, whose rectangle spans y 146 to 186.
        QTest::mouseMove(window, QPoint(50, 166));
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 166));
        QCOMPARE(f.ImgBtn3->Shown(), TImgBtnPicture::PicDown);
        // Leaving the button while it is held brings back the plain picture.
        QTest::mouseMove(window, QPoint(250, 150));
        QCOMPARE(f.ImgBtn3->Shown(), TImgBtnPicture::Pic);
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(250, 150));
        QCOMPARE(f.ImgBtn3->Shown(), TImgBtnPicture::Pic);
        // A release off the button neither closes the window nor, although the skin lies below,
        // moves it.
        QVERIFY(f.isVisible());
        QCOMPARE(f.pos(), before);
        QCOMPARE(Boxes(), std::vector<TBox>{});

        // A whole click on info runs its handler (no information file here).
        QTest::mouseMove(window, QPoint(50, 128));
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 128));
        QCOMPARE(Boxes(),
                 std::vector<TBox>{ErrorBox("Velmora.nfo was not found in current directory.")});
    }

    // The checks of the install command in their order; the first that fails shows its
    // message and nothing else happens.
    void InstallChecks_data() {
        using platform::DriveKind;
        QTest::addColumn<bool>("selected");
        QTest::addColumn<platform::DriveKind>("kind");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<QString>("message");
        // Without a selection the command stops before it asks for the drive type, so asked stays
        // empty.
        QTest::newRow("nothing selected, on a CD-ROM")
            << false << DriveKind::CDROM << false << "Invalid directory selected.";
        QTest::newRow("CD-ROM, no archive")
            << true << DriveKind::CDROM << false << "Invalid directory selected.";
        // A removable drive passes the first check but is refused on space, before the archive is
        // looked for.
        QTest::newRow("removable, no archive")
            << true << DriveKind::Removable << false << "Not enough free space.";
        QTest::newRow("archive missing") << true << DriveKind::Fixed << false
                                         << "nox1000.zip was not found in current directory.";
        // The archive is looked for only in the current directory, not beside the program.
        QTest::newRow("archive only beside the program")
            << true << DriveKind::Fixed << true
            << "nox1000.zip was not found in current directory.";
    }
    void InstallChecks() {
        QFETCH(bool, selected);
        QFETCH(platform::DriveKind, kind);
        QFETCH(bool, besideProgram);
        QFETCH(QString, message);
        TForm1& f = Form();
        const QString target = SelectTarget();
        // Clearing the tree's selection after SelectTarget leaves nothing selected.
        if (!selected) f.ShellTree1->clearSelection();
        std::vector<std::string> asked;
        // The resolver both records the path asked for and fixes the drive type of the row.
        f.DiskInfo1->SetKindResolver([&](const std::string& Path) {
            asked.push_back(Path);
            return kind;
        });
        const QString beside = QCoreApplication::applicationDirPath() + "/nox1000.zip";
        if (besideProgram) MakeRelease(beside);
        // The guard also runs when a failing check returns from the test early, so the copy beside
        // the program never reaches a later test.
        const auto removeBeside = qScopeGuard([&] {
            if (besideProgram) QFile::remove(beside);
        });

        f.ImgBtn4->Click();

        QCOMPARE(Boxes(), std::vector<TBox>{ErrorBox(message.toStdString())});
        // With a selection, the drive type is asked exactly once, for the target.
        QCOMPARE(asked, selected ? std::vector<std::string>{target.toStdString()}
                                 : std::vector<std::string>{});
        QVERIFY(!f.ImgBtn4->isHidden());
        QVERIFY(!f.Shape1->isHidden());
        // A refused command writes nothing into the target.
        QVERIFY(QDir(target).isEmpty());
    }

    // ok right after the panel first shows acts on the first drive of the tree.
    void FirstDriveRightAfterThePanelShows() {
        TForm1& f = Form();
        f.ImgBtn1Click(*f.ImgBtn1);
        std::vector<std::string> asked;
        f.DiskInfo1->SetKindResolver([&](const std::string& Path) {
            asked.push_back(Path);
            return platform::DriveKind::Removable;
        });
        f.ImgBtn4->Click();
        QCOMPARE(asked,
                 std::vector<std::string>{TShellTree::ListedMounts(platform::Mounts()).front()});
        QCOMPARE(Boxes(), std::vector<TBox>{ErrorBox("Not enough free space.")});
    }

    // The drive types that the command accepts: the run goes ahead.
    void AcceptedDriveTypes_data() {
        using platform::DriveKind;
        QTest::addColumn<platform::DriveKind>("kind");
        QTest::newRow("unknown") << DriveKind::Unknown;
        QTest::newRow("no root directory") << DriveKind::NoRootDir;
        QTest::newRow("fixed") << DriveKind::Fixed;
        QTest::newRow("remote") << DriveKind::Remote;
        QTest::newRow("RAM disk") << DriveKind::RamDisk;
    }
    void AcceptedDriveTypes() {
        QFETCH(platform::DriveKind, kind);
        TForm1& f = Form();
        // The prebuilt demo archive, whose contents equal the demo release folder compared below.
        QVERIFY(QFile::copy(NOX_DEMO_DIR "/nox1000.zip", "nox1000.zip"));
        const QString target = SelectTarget();
        f.DiskInfo1->SetKindResolver([&](const std::string&) { return kind; });
        f.ImgBtn4->Click();
        QCOMPARE(Boxes(), std::vector<TBox>{DoneBox()});
        QCOMPARE(Tree(target), Tree(NOX_SOURCE_DIR "/demo/release"));
    }

    void FullInstallation() {
        TForm1& f = Form();
        const QString source = MakeRelease();
        const QString target = SelectTarget();
        // A nonzero start makes the reset to 0 after the run visible.
        f.Gauge1->SetProgress(55);
        // Each percentage that the engine reports, and the gauge right after it.
        QList<QPair<int, int>> progress;
        // The form's handler is kept and called first, so each recorded gauge value is the one it
        // set.
        const auto percentDone = f.ZipExtractor1->OnFilePercentDone;
        f.ZipExtractor1->OnFilePercentDone = [&](TZipExtractor& Sender, int32_t Percent) {
            percentDone(Sender, Percent);
            progress << qMakePair(int(Percent), f.Gauge1->Progress());
        };
        bool boxDuringRun = false;
        const auto unZipComplete = f.ZipExtractor1->OnUnZipComplete;
        f.ZipExtractor1->OnUnZipComplete = [&](TZipExtractor& Sender, int32_t Count) {
            // Checked before the form's completion handler runs: no box may appear while files are
            // still being extracted.
            boxDuringRun = !Boxes().empty();
            unZipComplete(Sender, Count);
        };

        f.ImgBtn4->Click();

        QCOMPARE(Boxes(), std::vector<TBox>{DoneBox()});
        QVERIFY(!boxDuringRun);
        QCOMPARE(Tree(target), Tree(source));
        VerifyPanelHiddenAfterRun();
        // The bar fills once per file, from low values up to 100.
        const int files = Tree(source).size();
        int full = 0, between = 0, previous = 0;
        for (const auto& [percent, gauge] : progress) {
            QCOMPARE(gauge, percent);
            QVERIFY(percent >= 0 && percent <= 100);
            // Within a file the percentages never fall; after a 100 the next file may start again
            // from a low value.
            if (previous != 100) QVERIFY(percent >= previous);
            if (percent == 100) ++full;
            if (percent > 0 && percent < 100) ++between;
            previous = percent;
        }
        // Exactly one 100 per file: a release of five files yields five.
        QCOMPARE(full, files);
        QVERIFY(between >= 5); // the large file fills the bar in steps

        // The install button brings back the whole panel, ok included.
        f.ImgBtn1Click(*f.ImgBtn1);
        for (QWidget* w : {static_cast<QWidget*>(f.Shape1), static_cast<QWidget*>(f.ShellTree1),
                           static_cast<QWidget*>(f.Gauge1), static_cast<QWidget*>(f.ImgBtn4)})
            QVERIFY(!w->isHidden());
    }

    void SecondRunReplacesFiles() {
        TForm1& f = Form();
        const QString source = MakeRelease();
        const QString target = SelectTarget();
        f.ImgBtn4->Click();
        QVERIFY(WriteAll(target + "/NOX/readme.txt", "changed"));
        QVERIFY(QFile::remove(target + "/NOX/docs/license.txt"));
        // The completed run hid the panel, and SelectTarget shows it again and reselects the
        // target.
        SelectTarget();
        f.ImgBtn4->Click();
        QCOMPARE(Boxes(), (std::vector<TBox>{DoneBox(), DoneBox()}));
        // The overwrite mode replaces the changed file and restores the removed one.
        QCOMPARE(Tree(target), Tree(source));
    }

    // Mended: a run in which files were not installed reports how many, not success.
    void FailuresAreReported_data() {
        QTest::addColumn<bool>("blockReadme");
        QTest::addColumn<bool>("badCRC");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file cannot be created")
            << true << false << "1 file could not be installed.";
        QTest::newRow("a file fails its CRC check")
            << false << true << "1 file could not be installed.";
        QTest::newRow("both") << true << true << "2 files could not be installed.";
    }
    void FailuresAreReported() {
        QFETCH(bool, blockReadme);
        QFETCH(bool, badCRC);
        QFETCH(QString, message);
        TForm1& f = Form();
        // Stored entries keep their text verbatim, so the phrase can be found and altered in
        // place.
        MakeRelease("nox1000.zip", true);
        if (badCRC) { // one byte of the stored changes.txt flipped
            QByteArray zip = ReadAll("nox1000.zip");
            const qsizetype at = zip.indexOf("Four moons to trade on");
            QVERIFY(at > 0);
            // One letter changes case, so the length stays the same but the data no longer match
            // their CRC.
            zip[at] = 'f';
            QVERIFY(WriteAll("nox1000.zip", zip));
        }
        const QString target = SelectTarget();
        // A directory in place of readme.txt makes creating that file fail.
        if (blockReadme) QVERIFY(QDir().mkpath(target + "/NOX/readme.txt"));

        f.ImgBtn4->Click();

        QCOMPARE(Boxes(), std::vector<TBox>{ErrorBox(message.toStdString())});
        VerifyPanelHiddenAfterRun();
        // The run goes on after a failure: the other files are still installed.
        QVERIFY(QFileInfo::exists(target + "/NOX/data/big.bin"));
        QCOMPARE(QFileInfo::exists(target + "/NOX/docs/changes.txt"), !badCRC);
    }

    // Mended: an error that ends the run is reported with the number of files not installed,
    // then with its own message; before, the run announced success first.
    void RunEndingError() {
        TForm1& f = Form();
        MakeRelease("nox1000.zip", true);
        // The last central record claims far more stored data than the archive holds.
        QByteArray zip = ReadAll("nox1000.zip");
        // The last central record, checked next to be a file and not a directory.
        const qsizetype last = CentralRecords(zip).last();
        const quint16 nameLength = qFromLittleEndian<quint16>(zip.constData() + last + 28);
        QVERIFY(!zip.mid(last + 46, nameLength).endsWith('/'));
        // Offsets 20 and 24 hold the compressed and uncompressed sizes; as the entry is stored,
        // reading it runs past the end of the archive.
        qToLittleEndian<quint32>(0x00ffffff, zip.data() + last + 20);
        qToLittleEndian<quint32>(0x00ffffff, zip.data() + last + 24);
        QVERIFY(WriteAll("nox1000.zip", zip));
        SelectTarget();

        f.ImgBtn4->Click();

        // The count of files not installed comes first, then the engine's own error in the default
        // dialog.
        QCOMPARE(Boxes(), (std::vector<TBox>{ErrorBox("1 file could not be installed."),
                                             DefaultErrorDialog("Premature end of file reached")}));
        VerifyPanelHiddenAfterRun();
    }

    // Mended: after a damaged directory made the component forget its archive, the command
    // names the release's archive again.
    void ForgottenArchiveName() {
        TForm1& f = Form();
        MakeRelease();
        QByteArray zip = ReadAll("nox1000.zip");
        // Every central and local header signature is spoiled while the end record stays, so the
        // engine rejects the archive.
        zip.replace(QByteArray("PK\x01\x02", 4), "XX\x01\x02");
        zip.replace(QByteArray("PK\x03\x04", 4), "XX\x03\x04");
        QVERIFY(WriteAll("nox1000.zip", zip));
        SelectTarget();

        f.ImgBtn4->Click();
        QCOMPARE(Boxes(), std::vector<TBox>{DefaultErrorDialog("Not a valid zip file!")});
        QCOMPARE(f.ZipExtractor1->ZipName(), std::string()); // the engine forgot it
        // No completion: the panel stays, without ok.
        QVERIFY(!f.Shape1->isHidden());
        QVERIFY(f.ImgBtn4->isHidden());

        QVERIFY(QFile::remove("nox1000.zip"));
        // Two clicks hide the panel and show it again, ok included.
        f.ImgBtn1Click(*f.ImgBtn1);
        f.ImgBtn1Click(*f.ImgBtn1);
        Boxes().clear();
        f.ImgBtn4->Click();
        // The command names nox1000.zip again even though the engine's name is empty.
        QCOMPARE(Boxes(),
                 std::vector<TBox>{ErrorBox("nox1000.zip was not found in current directory.")});

        // And with a good archive back, a run goes through.
        MakeRelease();
        Boxes().clear();
        f.ImgBtn4->Click();
        QCOMPARE(Boxes(), std::vector<TBox>{DoneBox()});
    }

    // ok pressed again while a run is in progress (the install button can bring it back)
    // starts nothing.
    void NoSecondRunWhileRunning() {
        TForm1& f = Form();
        const QString source = MakeRelease();
        const QString target = SelectTarget();
        int starts = 0, pressed = 0;
        const auto startInfo = f.ZipExtractor1->OnStartUnZipInfo;
        f.ZipExtractor1->OnStartUnZipInfo = [&](TZipExtractor& S, int32_t N, int64_t T,
                                                bool& Stop) {
            ++starts;
            startInfo(S, N, T, Stop);
        };
        const auto percentDone = f.ZipExtractor1->OnFilePercentDone;
        f.ZipExtractor1->OnFilePercentDone = [&](TZipExtractor& Sender, int32_t Percent) {
            percentDone(Sender, Percent);
            // Only the first percentage callback acts, while the run is certainly in progress.
            if (pressed++ == 0) {
                QVERIFY(f.Installing());
                // Two clicks bring the panel back with ok, then ok is pressed during the run.
                f.ImgBtn1Click(*f.ImgBtn1);
                f.ImgBtn1Click(*f.ImgBtn1);
                f.ImgBtn4->Click();
            }
        };
        f.ImgBtn4->Click();
        QVERIFY(!f.Installing());
        // The start event fired once: the second press started nothing.
        QCOMPARE(starts, 1);
        QCOMPARE(Boxes(), std::vector<TBox>{DoneBox()});
        QCOMPARE(Tree(target), Tree(source));
    }

    void CloseSequence() {
        TForm1& f = Form();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QVERIFY(f.ModPlay1->LibraryLoaded());
        const QString library = QString::fromStdString(f.ModPlay1->LibraryPath());
        QVERIFY(QFileInfo::exists(library));
        QVERIFY(QFileInfo::exists("data.tmp"));
        const QRect before = f.geometry();
        // Installed after show, so only the resizes of the close sequence are counted.
        TResizeRecorder resizes;
        f.installEventFilter(&resizes);
        QElapsedTimer clock;
        clock.start();

        f.ImgBtn3Click(*f.ImgBtn3);

        // At least 2 ms per step over 302 steps, 604 ms in all.
        QVERIFY(clock.elapsed() >= 302 * 2);
        // One resize per pixel of height lost, from 301 down to 0.
        std::vector<int> heights(302);
        for (int i = 0; i < 302; ++i)
            heights[i] = 301 - i;
        QCOMPARE(resizes.Heights, heights);
        QVERIFY(!f.isVisible());
        QCOMPARE(f.pos(), before.topLeft()); // it shrank towards its top edge
        QCOMPARE(f.width(), before.width());
        QVERIFY(!f.ModPlay1->LibraryLoaded());
        // Closing removes the player's library file and its directory as well as the module file.
        QVERIFY(!QFileInfo::exists(library));
        QVERIFY(!QFileInfo::exists(QFileInfo(library).path()));
        QVERIFY(!QFileInfo::exists("data.tmp"));
        QCOMPARE(Boxes(), std::vector<TBox>{});
    }
};

// Generates the main function that runs the slots; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(TForm1Test)
#include "form1_test.moc"
