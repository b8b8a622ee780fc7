// TForm2, the information viewer: a fixed-size dialog window whose only control, Memo1, shows
// the release's information file read-only, silver on black, in a fixed-pitch font that has
// every glyph of code page 437, without wrapping long lines.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

class QPlainTextEdit;

class TForm2 : public QWidget {
public:
    explicit TForm2(QWidget* Parent = nullptr);

    // Reads the file FileName into Memo1, replacing its text; raises EFOpenError when the file
    // cannot be read.
    void LoadFromFile(const std::string& FileName);

    // The text of a code-page-437 file: each byte becomes the glyph the code page draws for it,
    // a carriage return, a line feed or the pair of both ends a line, a tab stays a tab, and a
    // zero byte ends the text.
    static QString OemText(const std::string& Bytes);

    QPlainTextEdit* Memo1;

protected:
    void showEvent(QShowEvent* Event) override;
};
