/*
 * Keeps Progress within MinValue to MaxValue and paints it as a bar filled from the left. Each
 * setter stores its value and repaints. The range setters first pull the other bound along and
 * then clamp Progress again. paintEvent and PercentDone both scale the offset of Progress from
 * MinValue.
 */
#include "components/gauge.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

TGauge::TGauge(QWidget* Parent) : QWidget(Parent) {}

void TGauge::SetMinValue(int Value) {
    FMinValue = Value;
    // Raising MinValue above MaxValue carries MaxValue with it, so the range is never inverted: a
    // minimum of 150 with a maximum of 100 gives 150 to 150.
    FMaxValue = std::max(FMaxValue, FMinValue);
    SetProgress(FProgress);
    update();
}

void TGauge::SetMaxValue(int Value) {
    FMaxValue = Value;
    FMinValue = std::min(FMinValue, FMaxValue);
    SetProgress(FProgress);
    update();
}

void TGauge::SetProgress(int Value) {
    const int clamped = std::clamp(Value, FMinValue, FMaxValue);
    if (clamped == FProgress) return;
    FProgress = clamped;
    update();
}

int TGauge::PercentDone() const {
    if (FMaxValue == FMinValue) return 0;
    // The offset is widened to 64 bits before multiplying by 100, and the result is truncated:
    // progress 25 in 0 to 200 gives 2500 / 200 = 12.
    return static_cast<int>(static_cast<int64_t>(FProgress - FMinValue) * 100 /
                            (static_cast<int64_t>(FMaxValue) - FMinValue));
}

void TGauge::SetShowText(bool Value) {
    FShowText = Value;
    update();
}

void TGauge::SetForeColor(const QColor& Value) {
    FForeColor = Value;
    update();
}

void TGauge::SetBackColor(const QColor& Value) {
    FBackColor = Value;
    update();
}

void TGauge::SetBorderStyle(TGaugeBorder Value) {
    FBorderStyle = Value;
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect inner = rect();
    if (FBorderStyle == TGaugeBorder::Single) {
        // The frame is a dimmed bar colour, so it stays visible on any background.
        painter.setPen(FForeColor.darker(180));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inner.adjusted(0, 0, -1, -1));
        inner.adjust(1, 1, -1, -1);
    }
    painter.fillRect(inner, FBackColor);
    const int span = FMaxValue - FMinValue;
    // An empty range paints no fill. With an inner width of 200 and progress 30 in 0 to 60, the
    // fill is 200 * 30 / 60 = 100 pixels.
    const int filled = span == 0 ? 0
                                 : static_cast<int>(static_cast<int64_t>(inner.width()) *
                                                    (FProgress - FMinValue) / span);
    painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), FForeColor);
    if (FShowText) {
        painter.setPen(FBackColor == Qt::black ? QColor(Qt::white) : QColor(Qt::black));
        painter.drawText(inner, Qt::AlignCenter, QString::number(PercentDone()) + "%");
    }
}
