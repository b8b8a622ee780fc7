#include "components/blendtransition.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// The layer that lies over the whole window during the blend: it draws the screen's old
// content with an opacity falling from 1 to 0 and removes itself when the time is up. It
// lets the mouse through, so the window is usable from its first frame.
class TBlendOverlay : public QWidget {
public:
    TBlendOverlay(QWidget& Form, const QPixmap& Background, int Duration)
        : QWidget(&Form), FBackground(Background), FDuration(Duration) {
        setObjectName(TBlendTransition::OverlayName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(Form.rect());
        FClock.start();
        // About 60 frames a second; the opacity follows the clock, not the frame count, so a
        // busy machine drops frames but keeps the duration.
        connect(&FTimer, &QTimer::timeout, this, [this] {
            if (FClock.elapsed() >= FDuration)
                deleteLater();
            else
                update();
        });
        FTimer.start(16);
        raise();
        show();
    }

    double Opacity() const {
        const double t = static_cast<double>(FClock.elapsed()) / FDuration;
        return t >= 1.0 ? 0.0 : 1.0 - t;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(Opacity());
        painter.drawPixmap(0, 0, FBackground);
    }

private:
    QPixmap FBackground;
    int FDuration;
    QElapsedTimer FClock;
    QTimer FTimer;
};

} // namespace

void TBlendTransition::Play(QWidget& Form) {
    if (FDuration <= 0) return;
    QScreen* screen = Form.screen() != nullptr ? Form.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // The screen's coordinates are those of the window's geometry; the grab is empty where
    // the platform does not allow reading the screen (Wayland), and then the window just shows.
    const QRect area = Form.geometry();
    const QPixmap under =
        screen->grabWindow(0, area.x() - screen->geometry().x(), area.y() - screen->geometry().y(),
                           area.width(), area.height());
    if (under.isNull()) return;
    for (QWidget* old : Form.findChildren<QWidget*>(OverlayName, Qt::FindDirectChildrenOnly))
        delete old;
    new TBlendOverlay(Form, under, FDuration); // owned by Form, deletes itself at the end
}
