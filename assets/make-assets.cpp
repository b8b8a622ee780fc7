// Draws the installer's artwork: the 400 x 300 skin of the main window with its round window,
// and the normal and highlighted pictures of the four picture buttons, which are cut out of the
// skin where the buttons lie so that they sit on it without a seam.
//
// Usage: make-assets OUTPUT_DIR
// Writes Image1.Picture.jpg and ImgBtnN.Pic.jpg / ImgBtnN.PicUp.jpg for N = 1 to 4. Everything
// is computed from numbers (the stars from a fixed seed), so every build draws the same picture.
#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
// The backdrop ellipse of the install panel, in the skin's coordinates (the skin lies one pixel
// inside the window's client area).
const QRectF kPort(135, 17, 248, 264);

const QColor kSilver(0xc4, 0xcb, 0xd6);
const QColor kCyan(0x5f, 0xe3, 0xff);

// A small deterministic generator for the stars and the grain.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double Unit() { return (Next() & 0xffffff) / double(0x1000000); }
};

QFont Font(int pixels, int weight, double spacing = 0) {
    QFont f("DejaVu Sans");
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void DrawScrew(QPainter& p, QPointF c) {
    QRadialGradient g(c - QPointF(1, 1), 4);
    g.setColorAt(0, QColor(0x9a, 0xa3, 0xb0));
    g.setColorAt(1, QColor(0x2a, 0x2f, 0x38));
    p.setPen(QColor(0x0a, 0x0c, 0x10));
    p.setBrush(g);
    p.drawEllipse(c, 3.5, 3.5);
    p.setPen(QPen(QColor(0x14, 0x17, 0x1d), 1));
    p.drawLine(c + QPointF(-2, 2), c + QPointF(2, -2));
}

QImage DrawSkin() {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Ground: a deep blue-black plate with a fine diagonal hatching.
    QLinearGradient ground(0, 0, 0, kHeight);
    ground.setColorAt(0, QColor(0x10, 0x15, 0x22));
    ground.setColorAt(1, QColor(0x05, 0x07, 0x0c));
    p.fillRect(img.rect(), ground);
    p.setPen(QPen(QColor(255, 255, 255, 7), 1));
    for (int x = -kHeight; x < kWidth; x += 6)
        p.drawLine(x, kHeight, x + kHeight, 0);

    // The left panel that carries the title and the buttons.
    QLinearGradient panel(0, 0, 118, 0);
    panel.setColorAt(0, QColor(0x1c, 0x22, 0x2e));
    panel.setColorAt(1, QColor(0x11, 0x15, 0x1e));
    p.fillRect(QRect(0, 0, 118, kHeight), panel);
    p.setPen(QColor(0x2e, 0x37, 0x47));
    p.drawLine(QPointF(118.5, 0), QPointF(118.5, kHeight));
    p.setPen(QColor(0x04, 0x05, 0x08));
    p.drawLine(QPointF(119.5, 0), QPointF(119.5, kHeight));

    // Title: NOX in brushed silver with a cyan glow, iNSTALLER spaced out below it.
    QPainterPath title;
    title.addText(12, 45, Font(40, QFont::Black, 1.5), "NOX");
    for (int r = 6; r >= 1; --r) {
        p.setPen(QPen(QColor(kCyan.red(), kCyan.green(), kCyan.blue(), 10 + 6 * (6 - r)), r * 1.6,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(title);
    }
    QLinearGradient metal(0, 12, 0, 46);
    metal.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
    metal.setColorAt(0.48, QColor(0xa9, 0xb2, 0xc0));
    metal.setColorAt(0.52, QColor(0x6d, 0x76, 0x86));
    metal.setColorAt(1, QColor(0xd5, 0xdb, 0xe4));
    p.setPen(QPen(QColor(0x0c, 0x10, 0x18), 1));
    p.setBrush(metal);
    p.drawPath(title);
    p.setFont(Font(10, QFont::Bold, 2.6));
    p.setPen(kCyan);
    p.drawText(QPointF(13, 60), "iNSTALLER");

    // A rail along the buttons: a thin groove with tick marks.
    p.setPen(QColor(0x2b, 0x33, 0x42));
    p.drawLine(QPointF(4.5, 66), QPointF(4.5, 232));
    for (int y = 70; y < 232; y += 8)
        p.drawLine(QPointF(2, y + 0.5), QPointF(7, y + 0.5));

    // Release details at the bottom of the panel.
    p.setFont(Font(9, QFont::Normal, 0.8));
    p.setPen(QColor(0x6c, 0x78, 0x8c));
    p.drawText(QPointF(12, 256), "release  nox 1.000");
    p.drawText(QPointF(12, 268), "packed   velmora");
    for (int i = 0; i < 14; ++i) {
        const int h = 2 + (i * 7 % 9);
        p.fillRect(QRectF(12 + i * 6, 286 - h, 4, h), QColor(0x3f, 0x9d, 0xb8, 90 + i * 10));
    }

    // The round window: a bevelled metal ring and, inside it, a star field.
    const QRectF ring = kPort.adjusted(-11, -11, 11, 11);
    QRadialGradient shadow(kPort.center(), 150);
    shadow.setColorAt(0.80, QColor(0, 0, 0, 150));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(ring.adjusted(-8, -8, 8, 8));
    QConicalGradient bezel(kPort.center(), 60);
    const QColor dark(0x2a, 0x30, 0x3b), light(0xb9, 0xc2, 0xce), mid(0x5b, 0x64, 0x73);
    bezel.setColorAt(0.00, light);
    bezel.setColorAt(0.15, mid);
    bezel.setColorAt(0.35, dark);
    bezel.setColorAt(0.50, light);
    bezel.setColorAt(0.65, mid);
    bezel.setColorAt(0.85, dark);
    bezel.setColorAt(1.00, light);
    p.setBrush(bezel);
    p.setPen(QPen(QColor(0x05, 0x06, 0x09), 1));
    p.drawEllipse(ring);
    p.setBrush(QColor(0x0b, 0x0e, 0x14));
    p.drawEllipse(kPort.adjusted(-4, -4, 4, 4));

    QPainterPath port;
    port.addEllipse(kPort);
    p.save();
    p.setClipPath(port);
    QRadialGradient space(kPort.center() + QPointF(-30, -40), 190);
    space.setColorAt(0, QColor(0x1d, 0x2c, 0x4f));
    space.setColorAt(0.55, QColor(0x0b, 0x10, 0x24));
    space.setColorAt(1, QColor(0x02, 0x03, 0x08));
    p.fillRect(kPort, space);
    // A nebula of soft cyan and violet clouds.
    Random random{0x4e4f5821u};
    for (int i = 0; i < 18; ++i) {
        const QPointF c(kPort.left() + 30 + random.Unit() * (kPort.width() - 60),
                        kPort.top() + 60 + random.Unit() * (kPort.height() - 120));
        const double r = 25 + random.Unit() * 45;
        QRadialGradient cloud(c, r);
        const QColor tint =
            i % 3 == 0 ? QColor(0x8a, 0x4d, 0xd6, 34) : QColor(0x2f, 0xb7, 0xe0, 26);
        cloud.setColorAt(0, tint);
        cloud.setColorAt(1, QColor(tint.red(), tint.green(), tint.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(cloud);
        p.drawEllipse(c, r, r);
    }
    for (int i = 0; i < 170; ++i) {
        const QPointF c(kPort.left() + random.Unit() * kPort.width(),
                        kPort.top() + random.Unit() * kPort.height());
        const double size = random.Unit();
        const int alpha = 90 + int(random.Unit() * 165);
        p.setBrush(QColor(220, 232, 255, alpha));
        p.drawEllipse(c, 0.4 + size * 0.9, 0.4 + size * 0.9);
        if (size > 0.93) { // a few bright stars with a cross of light
            p.setPen(QPen(QColor(190, 240, 255, 110), 0.8));
            p.drawLine(c - QPointF(5, 0), c + QPointF(5, 0));
            p.drawLine(c - QPointF(0, 5), c + QPointF(0, 5));
            p.setPen(Qt::NoPen);
        }
    }
    // The edge of a planet rising from the bottom of the window, lit from the upper left.
    const QPointF planet(kPort.center().x() + 70, kPort.bottom() + 120);
    for (int r = 5; r >= 1; --r) { // the atmosphere's haze
        p.setPen(QPen(QColor(0x6f, 0xd8, 0xff, 14 + 8 * (5 - r)), r * 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(planet, 190, 190);
    }
    QRadialGradient body(planet + QPointF(-95, -160), 270);
    body.setColorAt(0, QColor(0x3a, 0x86, 0xb0));
    body.setColorAt(0.35, QColor(0x12, 0x30, 0x52));
    body.setColorAt(1, QColor(0x02, 0x05, 0x0e));
    p.setBrush(body);
    p.setPen(QPen(QColor(0xa8, 0xf2, 0xff, 170), 1.2));
    p.drawEllipse(planet, 190, 190);
    // Glass: a faint reflection across the upper half.
    QLinearGradient glass(kPort.topLeft(), kPort.center());
    glass.setColorAt(0, QColor(255, 255, 255, 24));
    glass.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(QRectF(kPort.left() + 18, kPort.top() + 10, kPort.width() - 70, 110));
    p.restore();

    // Screws at the corners, and a thin light edge around the plate.
    for (QPointF c : {QPointF(8, 8), QPointF(392, 8), QPointF(8, 292), QPointF(392, 292)})
        DrawScrew(p, c);
    p.setPen(QColor(0x3a, 0x44, 0x56));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
    p.end();
    return img;
}

// One button picture: the skin under the button, with its label; the highlighted one adds a
// glowing bar and a brighter label.
QImage DrawButton(const QImage& Skin, QRect Place, const QString& Label, bool Lit) {
    QImage img = Skin.copy(Place);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF plate(10, 6, Place.width() - 22, Place.height() - 12);
    if (Lit) {
        QLinearGradient glow(plate.topLeft(), plate.topRight());
        glow.setColorAt(0, QColor(kCyan.red(), kCyan.green(), kCyan.blue(), 120));
        glow.setColorAt(1, QColor(kCyan.red(), kCyan.green(), kCyan.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(plate, 3, 3);
        p.setBrush(kCyan);
        p.drawRect(QRectF(plate.left(), plate.top(), 3, plate.height()));
    } else {
        p.setPen(QPen(QColor(0x34, 0x3d, 0x4d), 1));
        p.setBrush(QColor(0x0b, 0x0e, 0x15, 150));
        p.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setBrush(QColor(0x4a, 0x56, 0x6b));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(plate.left(), plate.top(), 3, plate.height()));
    }
    // A small arrow before the label.
    const double cy = plate.center().y();
    QPainterPath arrow;
    arrow.moveTo(plate.left() + 9, cy - 4);
    arrow.lineTo(plate.left() + 14, cy);
    arrow.lineTo(plate.left() + 9, cy + 4);
    arrow.closeSubpath();
    p.setBrush(Lit ? QColor(Qt::white) : QColor(0x7c, 0x88, 0x9c));
    p.setPen(Qt::NoPen);
    p.drawPath(arrow);
    p.setFont(Font(14, QFont::Bold, 1.2));
    p.setPen(Lit ? QColor(0xf2, 0xfd, 0xff) : kSilver);
    p.drawText(plate.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Label);
    p.end();
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-assets OUTPUT_DIR\n");
        return 2;
    }
    // Drawing text needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) return 1;

    const QImage skin = DrawSkin();
    bool ok = skin.save(out.filePath("Image1.Picture.jpg"), "JPEG", 92);
    // The buttons' places on the skin (one pixel left of and above their places in the
    // window) and their pictures' sizes; the install button's pictures are one pixel wider
    // than the button.
    struct Button {
        const char* name;
        QRect place;
        const char* label;
    };
    const Button buttons[] = {{"ImgBtn1", QRect(0, 67, 109, 40), "install"},
                              {"ImgBtn2", QRect(0, 107, 99, 39), "info"},
                              {"ImgBtn3", QRect(0, 145, 99, 40), "quit"},
                              {"ImgBtn4", QRect(0, 187, 108, 40), "ok"}};
    for (const Button& b : buttons) {
        const QString base = out.filePath(b.name);
        ok = DrawButton(skin, b.place, b.label, false).save(base + ".Pic.jpg", "JPEG", 92) && ok;
        ok = DrawButton(skin, b.place, b.label, true).save(base + ".PicUp.jpg", "JPEG", 92) && ok;
    }
    if (!ok) std::fprintf(stderr, "make-assets: cannot write the pictures to %s\n", argv[1]);
    return ok ? 0 : 1;
}
