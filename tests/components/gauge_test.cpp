// The gauge: progress held inside its range, and the bar painted in proportion to it.
#include "components/gauge.h"

#include <QImage>
#include <QtTest>

class TGaugeTest : public QObject {
    Q_OBJECT

private slots:
    void Progress_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("filledColumns"); // of the 100 inside the frame
        QTest::newRow("empty") << 0 << 0 << 0;
        QTest::newRow("half") << 50 << 50 << 50;
        QTest::newRow("full") << 100 << 100 << 100;
        // Values outside 0 to 100 are clamped: 150 gives 100 and -5 gives 0.
        QTest::newRow("above the range") << 150 << 100 << 100;
        QTest::newRow("below the range") << -5 << 0 << 0;
    }
    void Progress() {
        QFETCH(int, value);
        QFETCH(int, progress);
        QFETCH(int, filledColumns);
        TGauge gauge;
        // At 102 pixels wide, the frame takes x 0 and x 101, leaving x 1 to 100 for the bar.
        gauge.resize(102, 10); // a one-pixel frame leaves 100 columns for the bar
        gauge.SetShowText(false);
        gauge.SetForeColor(QColor(0xc0, 0xc0, 0xc0));
        gauge.SetBackColor(Qt::black);
        gauge.SetProgress(value);
        QCOMPARE(gauge.Progress(), progress);

        const QImage shot = gauge.grab().toImage();
        for (int column = 0; column < 100; ++column) {
            const QColor want =
                column < filledColumns ? QColor(0xc0, 0xc0, 0xc0) : QColor(Qt::black);
            // The +1 skips the frame column, and y 5 is the middle row of the 10-pixel height.
            if (shot.pixelColor(column + 1, 5) != want)
                QFAIL(qPrintable(QString("column %1 of the bar").arg(column)));
        }
        // The frame pixel must differ from the black background, even when nothing is filled.
        QVERIFY(shot.pixelColor(0, 5) != QColor(Qt::black)); // the frame
    }

    void RangeChangeKeepsProgressInside() {
        TGauge gauge;
        gauge.SetProgress(80);
        // Lowering the maximum below the progress of 80 pulls the progress down to 50.
        gauge.SetMaxValue(50);
        QCOMPARE(gauge.Progress(), 50);
        // A minimum of 60, above the maximum of 50, raises the maximum to 60 and pushes the
        // progress up with it.
        gauge.SetMinValue(60);
        QCOMPARE(gauge.MaxValue(), 60);
        QCOMPARE(gauge.Progress(), 60);
    }
};

QTEST_MAIN(TGaugeTest)
#include "gauge_test.moc"
