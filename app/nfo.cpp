/*
 * Builds the information viewer and fills it. The constructor lays Memo1 over the whole dialog and
 * styles it. LoadFromFile reads the file's bytes and passes them through OemText, which turns code
 * page 437 bytes into Unicode and folds line ends. showEvent centres the window on the screen's
 * available area whenever the program shows it.
 */
#include "app/nfo.h"

#include "platform/codepage.h"
#include "platform/exception.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

TForm2::TForm2(QWidget* Parent)
    : QWidget(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle("VORiNTAL NFO");
    setFixedSize(660, 450);

    Memo1 = new QPlainTextEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(0xc0, 0xc0, 0xc0));
    Memo1->setPalette(palette);
    // GNU Unifont draws all 256 glyphs of the code page on its native 8 x 16 cell, so eighty
    // columns of art fit the window; DejaVu Sans Mono has them too where Unifont is missing.
    QFont font;
    font.setFamilies({"Unifont", "DejaVu Sans Mono"});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(16);
    Memo1->setFont(font);
    // Tab stops every eight columns, measured by the advance of a space in this font.
    Memo1->setTabStopDistance(8 * QFontMetrics(font).horizontalAdvance(' '));
}

QString TForm2::OemText(const std::string& Bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(Bytes.size()));
    for (size_t i = 0; i < Bytes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(Bytes[i]);
        // A zero byte ends the text even when bytes follow it; for example "ab\0cd" shows "ab".
        if (byte == 0) break;
        if (byte == '\r') {
            text += '\n';
            // Skips the line feed of a CR LF pair so that the pair makes one line end, not two; a
            // lone CR still ends a line.
            if (i + 1 < Bytes.size() && Bytes[i + 1] == '\n') ++i;
        } else if (byte == '\n' || byte == '\t') {
            text += QChar(byte);
        } else {
            const char32_t glyph = platform::Cp437ToUnicode(byte);
            text += QString::fromUcs4(&glyph, 1);
        }
    }
    return text;
}

void TForm2::LoadFromFile(const std::string& FileName) {
    QFile file(QString::fromStdString(FileName));
    // An unreadable file throws before Memo1 is touched, so its previous text stays.
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(Format(SFOpenError, FileName.c_str(), std::strerror(errno)));
    const QByteArray bytes = file.readAll();
    Memo1->setPlainText(OemText(bytes.toStdString()));
}

void TForm2::showEvent(QShowEvent* Event) {
    // Centred on the screen each time it is shown, as the window description asks.
    if (!Event->spontaneous()) {
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(Event);
}
