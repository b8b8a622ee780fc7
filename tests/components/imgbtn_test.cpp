// The picture button: which picture shows after each step of a mouse gesture, what is painted,
// and when a click runs. The gestures go through the window system layer of Qt (the off-screen
// platform), so the implicit mouse grab and the enter and leave notices are Qt's own.
#include "components/imgbtn.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>

namespace {

QPixmap Solid(Qt::GlobalColor Color) {
    QPixmap p(100, 40);
    p.fill(Color);
    return p;
}

QColor Painted(TImgBtn& Button) {
    return Button.grab().toImage().pixelColor(5, 5);
}

} // namespace

class TImgBtnTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(300, 200);
        FButton = new TImgBtn(FWindow.get());
        FButton->setGeometry(10, 10, 100, 40);
        FButton->SetPic(Solid(Qt::red));
        FButton->SetPicUp(Solid(Qt::green));
        FButton->SetPicDown(Solid(Qt::blue));
        FClicks = 0;
        FButton->OnClick = [this](QObject& Sender) {
            QCOMPARE(&Sender, static_cast<QObject*>(FButton));
            ++FClicks;
        };
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        QTest::mouseMove(FWindow->windowHandle(), QPoint(200, 150)); // start away from the button
    }
    void cleanup() { FWindow.reset(); }

    // Steps: "in" and "out" move the pointer onto and off the button, "press"/"release" use
    // the left button where the pointer is, "rpress"/"rrelease" the right one. After each step
    // the expected picture: P = Pic, U = PicUp, D = PicDown.
    void Gesture_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("clicks");
        QTest::newRow("hover") << QStringList{"in", "out"} << "UP" << 0;
        QTest::newRow("click") << QStringList{"in", "press", "release"} << "UDU" << 1;
        QTest::newRow("press, move off, release: no click")
            << QStringList{"in", "press", "out", "release"} << "UDPP" << 0;
        QTest::newRow("press, off and back on, release: click")
            << QStringList{"in", "press", "out", "in", "release"} << "UDPDU" << 1;
        QTest::newRow("right button changes nothing")
            << QStringList{"in", "rpress", "rrelease"} << "UUU" << 0;
        QTest::newRow("two clicks")
            << QStringList{"in", "press", "release", "press", "release"} << "UDUDU" << 2;
    }
    void Gesture() {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(int, clicks);
        const QPoint on(50, 30), off(200, 150); // in the window's coordinates
        QPoint at = off;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            if (step == "in" || step == "out") {
                at = step == "in" ? on : off;
                QTest::mouseMove(FWindow->windowHandle(), at);
            } else if (step == "press") {
                QTest::mousePress(FWindow->windowHandle(), Qt::LeftButton, {}, at);
            } else if (step == "release") {
                QTest::mouseRelease(FWindow->windowHandle(), Qt::LeftButton, {}, at);
            } else if (step == "rpress") {
                QTest::mousePress(FWindow->windowHandle(), Qt::RightButton, {}, at);
            } else if (step == "rrelease") {
                QTest::mouseRelease(FWindow->windowHandle(), Qt::RightButton, {}, at);
            }
            const QChar expected = shown[i];
            const TImgBtnPicture want = expected == 'P'   ? TImgBtnPicture::Pic
                                        : expected == 'U' ? TImgBtnPicture::PicUp
                                                          : TImgBtnPicture::PicDown;
            const QByteArray where = QString("after step %1 (%2)").arg(i).arg(step).toUtf8();
            QVERIFY2(FButton->Shown() == want, where.constData());
            const QColor color = expected == 'P'   ? QColor(Qt::red)
                                 : expected == 'U' ? QColor(Qt::green)
                                                   : QColor(Qt::blue);
            QVERIFY2(Painted(*FButton) == color, where.constData());
        }
        QCOMPARE(FClicks, clicks);
    }

    // Pictures are drawn at their own size from the top left corner: a wider picture loses its
    // last columns, a smaller one leaves the rest of the button unpainted by it.
    void PictureDrawnAtItsOwnSize() {
        QPixmap wide(101, 40);
        wide.fill(Qt::green);
        QPainter painter(&wide);
        painter.fillRect(QRect(100, 0, 1, 40), Qt::yellow);
        painter.end();
        FButton->SetPic(wide);
        const QImage shot = FButton->grab().toImage();
        QCOMPARE(shot.width(), 100);
        QCOMPARE(shot.pixelColor(99, 20), QColor(Qt::green));
    }

private:
    std::unique_ptr<QWidget> FWindow;
    TImgBtn* FButton = nullptr;
    int FClicks = 0;
};

QTEST_MAIN(TImgBtnTest)
#include "imgbtn_test.moc"
