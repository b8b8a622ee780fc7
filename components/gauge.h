// TGauge: a horizontal bar showing Progress between MinValue and MaxValue, filled from the
// left in ForeColor over BackColor, with an optional thin frame and percentage text.
#pragma once

#include <QColor>
#include <QWidget>

enum class TGaugeBorder { None, Single };

class TGauge : public QWidget {
public:
    explicit TGauge(QWidget* Parent = nullptr);

    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value);
    // Values outside MinValue to MaxValue are held at the nearer end.
    int Progress() const { return FProgress; }
    void SetProgress(int Value);
    // The share of the range that Progress has reached, 0 to 100.
    int PercentDone() const;
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    const QColor& ForeColor() const { return FForeColor; }
    void SetForeColor(const QColor& Value);
    const QColor& BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& Value);
    TGaugeBorder BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TGaugeBorder Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int FMinValue = 0;
    int FMaxValue = 100;
    int FProgress = 0;
    bool FShowText = true;
    QColor FForeColor = Qt::black;
    QColor FBackColor = Qt::white;
    TGaugeBorder FBorderStyle = TGaugeBorder::Single;
};
