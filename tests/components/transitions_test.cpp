// The fade-in: a blend layer over the window from the moment it shows until the duration has
// passed, played each time the window turns visible, and the effects owned by the component.
#include "components/blendtransition.h"
#include "components/formtransitions.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtTest>

namespace {

// An effect that counts how often it is played and tells when it is freed.
class TCountingEffect : public TTransitionEffect {
public:
    TCountingEffect(int& Plays, bool& Freed) : FPlays(Plays), FFreed(Freed) {}
    ~TCountingEffect() override { FFreed = true; }
    void Play(QWidget&) override { ++FPlays; }

private:
    int& FPlays;
    bool& FFreed;
};

QWidget* Overlay(QWidget& Form) {
    return Form.findChild<QWidget*>(TBlendTransition::OverlayName, Qt::FindDirectChildrenOnly);
}

} // namespace

class TFormTransitionsTest : public QObject {
    Q_OBJECT

private slots:
    void BlendRunsForItsDuration() {
        QWidget form;
        form.setGeometry(50, 50, 200, 100);
        form.setStyleSheet("background: red");
        auto* transitions = new TFormTransitions(&form);
        transitions->SetTransition(std::make_unique<TBlendTransition>(600));
        QElapsedTimer clock;
        clock.start();
        form.show();
        QWidget* overlay = Overlay(form);
        QVERIFY(overlay != nullptr);
        QCOMPARE(overlay->geometry(), form.rect());
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // At the start the screen's old picture covers the window: no red yet.
        QVERIFY(form.grab().toImage().pixelColor(100, 50) != QColor(Qt::red));
        QTRY_VERIFY_WITH_TIMEOUT(Overlay(form) == nullptr, 5000);
        QVERIFY(clock.elapsed() >= 600);
        QCOMPARE(form.grab().toImage().pixelColor(100, 50), QColor(Qt::red));
    }

    void PlayedEachTimeTheWindowTurnsVisible() {
        // The counters outlive the window, whose component frees the effect.
        int plays = 0;
        bool freed = false;
        QWidget form;
        auto* transitions = new TFormTransitions(&form);
        transitions->SetTransition(std::make_unique<TCountingEffect>(plays, freed));
        form.show();
        form.show(); // already visible: nothing turns
        QCOMPARE(plays, 1);
        form.hide();
        QCOMPARE(plays, 1);
        form.show();
        QCOMPARE(plays, 2);
        form.hide();
        transitions->SetEnabled(false);
        form.show();
        QCOMPARE(plays, 2);
    }

    void ReplacedEffectIsFreed() {
        int plays1 = 0, plays2 = 0;
        bool freed1 = false, freed2 = false;
        QWidget form;
        {
            TFormTransitions transitions(&form);
            transitions.SetTransition(std::make_unique<TCountingEffect>(plays1, freed1));
            transitions.SetTransition(std::make_unique<TCountingEffect>(plays2, freed2));
            QVERIFY(freed1);
            QVERIFY(!freed2);
            form.show();
            QCOMPARE(plays1, 0);
            QCOMPARE(plays2, 1);
        }
        QVERIFY(freed2);
    }
};

QTEST_MAIN(TFormTransitionsTest)
#include "transitions_test.moc"
