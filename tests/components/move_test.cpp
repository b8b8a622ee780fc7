// The window mover: the distances a drag moves its target by, and the presses it ignores.
#include "components/move.h"

#include <QtTest>

class TMoveTest : public QObject {
    Q_OBJECT

private slots:
    // A drag is a press at (10, 10) on the control, then the moves and the release given as
    // points in the control's coordinates; each row names the settings and the expected
    // offset of the moved widget from where it started.
    void Drag_data() {
        QTest::addColumn<bool>("moveForm");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QPoint>("offset");
        const int left = Qt::LeftButton, right = Qt::RightButton;
        // Each move is relative to the press point in the control, which has moved along, so
        // the offsets add up.
        QTest::newRow("window follows each move")
            << true << true << true << left << QList<QPoint>{{15, 7}, {12, 10}} << QPoint(10, 10)
            << QPoint(7, -3);
        QTest::newRow("the release moves once more")
            << true << true << true << left << QList<QPoint>{} << QPoint(4, 30) << QPoint(-6, 20);
        QTest::newRow("right button does nothing")
            << true << true << true << right << QList<QPoint>{{50, 50}} << QPoint(60, 60)
            << QPoint(0, 0);
        QTest::newRow("no bounds: far off the screen")
            << true << true << true << left << QList<QPoint>{{-3000, -2000}} << QPoint(10, 10)
            << QPoint(-3010, -2010);
        QTest::newRow("only across") << true << true << false << left << QList<QPoint>{{20, 40}}
                                     << QPoint(10, 10) << QPoint(10, 0);
        QTest::newRow("the control inside its window")
            << false << true << true << left << QList<QPoint>{{13, 14}} << QPoint(10, 10)
            << QPoint(3, 4);
    }
    void Drag() {
        QFETCH(bool, moveForm);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        QFETCH(int, button);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, release);
        QFETCH(QPoint, offset);

        QWidget window;
        window.setGeometry(300, 200, 200, 150);
        auto* control = new QWidget(&window);
        control->setGeometry(20, 20, 50, 50);
        TMove move;
        move.SetControl(control);
        move.SetMoveForm(moveForm);
        move.SetHorizontal(horizontal);
        move.SetVertical(vertical);
        QWidget* moved = moveForm ? &window : control;
        const QPoint start = moved->pos();
        const QPoint windowStart = window.pos();

        move.MouseDown(Qt::MouseButton(button), {}, 10, 10);
        for (const QPoint& p : moves)
            move.MouseMove({}, p.x(), p.y());
        move.MouseUp(Qt::MouseButton(button), {}, release.x(), release.y());

        QCOMPARE(moved->pos() - start, offset);
        QVERIFY(!move.Dragging());
        if (!moveForm) QCOMPARE(window.pos(), windowStart);
    }

    void MovesWithoutPressAreIgnored() {
        QWidget window;
        window.move(100, 100);
        TMove move;
        move.SetControl(&window);
        move.MouseMove({}, 50, 50);
        move.MouseUp(Qt::LeftButton, {}, 50, 50);
        QCOMPARE(window.pos(), QPoint(100, 100));
        // A press elsewhere, then the release: the drag ends and later moves do nothing.
        move.MouseDown(Qt::LeftButton, {}, 0, 0);
        move.MouseUp(Qt::LeftButton, {}, 1, 1);
        move.MouseMove({}, 40, 40);
        QCOMPARE(window.pos(), QPoint(101, 101));
    }
};

QTEST_MAIN(TMoveTest)
#include "move_test.moc"
