// The information viewer: the window's settings, the code-page-437 reading of the file, and
// the info button with and without the file.
#include "fixture.h"

#include "app/main.h"
#include "app/nfo.h"
#include "components/imgbtn.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

// Each test runs with the current directory set to a fresh temporary directory, so relative names
// such as velmora.nfo and long.nfo resolve there and never meet files from another test.
class TForm2Test : public QObject {
    Q_OBJECT

    QString FHome;
    // Must live for the whole run, because XDG_RUNTIME_DIR keeps pointing at its path after
    // initTestCase returns.
    std::unique_ptr<QTemporaryDir> FRuntime;
    // Replaced in init for every test and reset in cleanup.
    std::unique_ptr<QTemporaryDir> FDir;

private slots:
    void initTestCase() {
        // Runs once, before any form is built; the InfoButton test later reads the error boxes
        // collected in Boxes().
        InstallRecordingHooks();
        FRuntime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", FRuntime->path().toLocal8Bit());
        // Taken before any test changes directory, so cleanup can always return here.
        FHome = QDir::currentPath();
    }
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(FDir->path()));
        // Emptied so each test compares only the boxes its own steps raised.
        Boxes().clear();
    }
    void cleanup() {
        // The directory is left first, so the temporary directory is not the current one when
        // FDir.reset removes it.
        QDir::setCurrent(FHome);
        FDir.reset();
    }

    void Settings() {
        TForm2 viewer;
        QCOMPARE(viewer.windowTitle(), QString("VORiNTAL NFO"));
        // Equal minimum and maximum fix the window at 660 by 450.
        QCOMPARE(viewer.minimumSize(), QSize(660, 450));
        QCOMPARE(viewer.maximumSize(), QSize(660, 450));
        const Qt::WindowFlags flags = viewer.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(viewer.windowModality(), Qt::NonModal);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.Memo1->geometry(), viewer.rect());
        QVERIFY(viewer.Memo1->isReadOnly());
        QCOMPARE(viewer.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(viewer.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(viewer.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(viewer.Memo1->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(viewer.Memo1->palette().color(QPalette::Text), QColor(0xc0, 0xc0, 0xc0));
        const QString family = QFontInfo(viewer.Memo1->font()).family();
        // Either font is accepted; on failure the family actually chosen is printed.
        QVERIFY2(family == "Unifont" || family == "DejaVu Sans Mono", qPrintable(family));
        // One cell width for letters and the drawing characters alike.
        const QFontMetrics metrics(viewer.Memo1->font());
        // Compared against 'i', a narrow letter, so any proportional width among the drawing
        // characters would show.
        for (QChar c : QString::fromUtf8("W█╬░"))
            QCOMPARE(metrics.horizontalAdvance(c), metrics.horizontalAdvance('i'));
    }

    void OemText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ASCII") << QByteArray("NOX 1.000") << "NOX 1.000";
        // In code page 437, byte 0xDB is U+2588, not the Latin-1 letter at that code.
        QTest::newRow("full block, not a letter") << QByteArray("\xdb") << QString(QChar(0x2588));
        QTest::newRow("box drawing")
            << QByteArray("\xc9\xcd\xbb\xb0\xb1\xb2") << QString::fromUtf8("╔═╗░▒▓");
        // CR LF, a lone CR and a lone LF each become one LF, and "d\r\n\r\ne" keeps its empty line
        // as "d\n\ne".
        QTest::newRow("line breaks of every kind")
            << QByteArray("a\r\nb\rc\nd\r\n\r\ne") << "a\nb\nc\nd\n\ne";
        // The explicit length 7 keeps the zero byte inside the array; everything after it is
        // dropped.
        QTest::newRow("zero byte ends the text") << QByteArray("ab\0cd\r\n", 7) << "ab";
        // 0x01 maps to ☺ and 0x7F to ⌂, while the tab stays a tab.
        QTest::newRow("tab kept, control glyph drawn")
            << QByteArray("\t\x01\x7f") << QString::fromUtf8("\t☺⌂");
    }
    void OemText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TForm2::OemText(bytes.toStdString()), text);
    }

    void LongLinesAndScrolling() {
        TForm2 viewer;
        // 300 bytes of 0xDC form one long first line; the 200 short lines after it make the text
        // taller than the window.
        QByteArray bytes(300, '\xdc');
        for (int i = 0; i < 200; ++i)
            bytes += "\r\nline";
        QVERIFY(WriteAll("long.nfo", bytes));
        viewer.LoadFromFile("long.nfo");
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        const QTextBlock first = viewer.Memo1->document()->firstBlock();
        QCOMPARE(first.text().size(), 300);
        // With NoWrap the 300 characters stay on a single layout line.
        QCOMPARE(first.layout()->lineCount(), 1); // not wrapped
        QVERIFY(viewer.Memo1->verticalScrollBar()->maximum() > 0);
    }

    void InfoButton() {
        TForm1 form;
        TForm2 viewer;
        form.SetForm2(&viewer);
        // This known text shows whether a failed click left the viewer untouched.
        viewer.Memo1->setPlainText("before");

        // Without the file: the message, and the viewer neither shown nor changed.
        form.ImgBtn2Click(*form.ImgBtn2);
        // The message spells Velmora.nfo with a capital V, while the file the test writes is
        // velmora.nfo.
        QCOMPARE(Boxes(),
                 std::vector<TBox>{ErrorBox("Velmora.nfo was not found in current directory.")});
        QVERIFY(!viewer.isVisible());
        QCOMPARE(viewer.Memo1->toPlainText(), QString("before"));

        // With it: read and shown.
        QVERIFY(WriteAll("velmora.nfo", QByteArray("\xc9\xcd\xbb\r\n\xc8\xcd\xbc\r\n")));
        form.ImgBtn2Click(*form.ImgBtn2);
        QVERIFY(viewer.isVisible());
        // The final CR LF becomes a trailing newline.
        QCOMPARE(viewer.Memo1->toPlainText(), QString::fromUtf8("╔═╗\n╚═╝\n"));

        // Changed while shown: the next click shows the new content.
        QVERIFY(WriteAll("velmora.nfo", QByteArray("new")));
        // The file is read again on every click, not only on the first.
        form.ImgBtn2Click(*form.ImgBtn2);
        QCOMPARE(viewer.Memo1->toPlainText(), QString("new"));

        // Gone while shown: the message, and the open viewer stays as it was.
        QVERIFY(QFile::remove("velmora.nfo"));
        // Cleared so the comparison sees only the box from this click.
        Boxes().clear();
        form.ImgBtn2Click(*form.ImgBtn2);
        QCOMPARE(Boxes(),
                 std::vector<TBox>{ErrorBox("Velmora.nfo was not found in current directory.")});
        QVERIFY(viewer.isVisible());
        QCOMPARE(viewer.Memo1->toPlainText(), QString("new"));
    }

    void DemoInformationFile() {
        TForm2 viewer;
        // String-literal concatenation joins the demo directory macro and the file name at compile
        // time.
        viewer.LoadFromFile(NOX_DEMO_DIR "/velmora.nfo");
        const QString text = viewer.Memo1->toPlainText();
        QVERIFY(text.contains(QString::fromUtf8("╔══")));
        QVERIFY(text.contains(QString::fromUtf8("░▒▓█")));
        QVERIFY(text.contains("nox1000.zip"));
        // No carriage return survives the conversion of the demo file's line breaks.
        QVERIFY(!text.contains('\r'));
    }
};

QTEST_MAIN(TForm2Test)
#include "nfo_test.moc"
