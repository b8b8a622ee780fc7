#include "components/imgbtn.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

TImgBtn::TImgBtn(QWidget* Parent) : QWidget(Parent) {
    // Moves while no button is held tell whether the pointer is still over the button when
    // the window system's enter and leave notices come late or not at all.
    setMouseTracking(true);
}

void TImgBtn::SetPic(const QPixmap& Value) {
    FPic = Value;
    update();
}

void TImgBtn::SetPicUp(const QPixmap& Value) {
    FPicUp = Value;
    update();
}

void TImgBtn::SetPicDown(const QPixmap& Value) {
    FPicDown = Value;
    update();
}

TImgBtnPicture TImgBtn::Shown() const {
    if (!FOver) return TImgBtnPicture::Pic;
    return FPressed ? TImgBtnPicture::PicDown : TImgBtnPicture::PicUp;
}

void TImgBtn::Click() {
    if (OnClick) OnClick(*this);
}

void TImgBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    switch (Shown()) {
    case TImgBtnPicture::Pic:
        painter.drawPixmap(0, 0, FPic);
        break;
    case TImgBtnPicture::PicUp:
        painter.drawPixmap(0, 0, FPicUp);
        break;
    case TImgBtnPicture::PicDown:
        painter.drawPixmap(0, 0, FPicDown);
        break;
    }
}

void TImgBtn::SetOver(bool Value) {
    if (FOver == Value) return;
    FOver = Value;
    update();
}

void TImgBtn::enterEvent(QEnterEvent*) {
    SetOver(true);
}

void TImgBtn::leaveEvent(QEvent*) {
    SetOver(false);
}

void TImgBtn::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    FPressed = true;
    FOver = true;
    update();
}

void TImgBtn::mouseMoveEvent(QMouseEvent* Event) {
    // While the press holds the mouse, moves arrive from outside the button too; they decide
    // between PicDown and Pic.
    SetOver(rect().contains(Event->position().toPoint()));
}

void TImgBtn::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !FPressed) return;
    FPressed = false;
    const bool over = rect().contains(Event->position().toPoint());
    FOver = over;
    update();
    if (over) Click();
}

void TImgBtn::hideEvent(QHideEvent*) {
    // A hidden button receives no release and no leave; it shows Pic when it comes back.
    FPressed = false;
    FOver = false;
}
