// What the installer's window tests share: a fresh current directory per test, the message
// boxes recorded instead of shown, and archives made with Info-ZIP zip.
#pragma once

#include "app/application.h"
#include "platform/host.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

struct TBox {
    std::string Caption;
    std::string Text;
    platform::MsgIcon Icon;
    bool operator==(const TBox&) const = default;
};

inline char* BoxText(const TBox& Box) {
    return QTest::toString(
        QString("[%1] %2 (icon %3)")
            .arg(QString::fromStdString(Box.Caption), QString::fromStdString(Box.Text))
            .arg(int(Box.Icon)));
}

namespace QTest {
template <>
inline char* toString(const TBox& Box) {
    return BoxText(Box);
}
template <>
inline char* toString(const std::vector<TBox>& Boxes) {
    QStringList all;
    for (const TBox& b : Boxes) {
        char* text = BoxText(b);
        all << QString::fromUtf8(text);
        delete[] text;
    }
    return QTest::toString("{" + all.join(", ") + "}");
}
} // namespace QTest

// The message boxes shown since the last Clear, in order.
inline std::vector<TBox>& Boxes() {
    static std::vector<TBox> boxes;
    return boxes;
}

// Installs the installer's Qt hooks, then replaces the message box with the recorder.
inline void InstallRecordingHooks() {
    InstallQtHostHooks();
    platform::Host().MessageBox = [](const std::string& Caption, const std::string& Text, int,
                                     platform::MsgIcon Icon) {
        Boxes().push_back({Caption, Text, Icon});
        return platform::mrOk;
    };
}

inline TBox ErrorBox(const std::string& Text) {
    return {"Error", Text, platform::MsgIcon::Error};
}
inline TBox DoneBox() {
    return {"Done", "Extraction successful.", platform::MsgIcon::Information};
}
inline TBox DefaultErrorDialog(const std::string& Text) {
    return {ApplicationTitle, Text, platform::MsgIcon::Error};
}

// Runs Info-ZIP zip in Dir with Arguments; true when it succeeded.
inline bool Zip(const QString& Dir, const QStringList& Arguments) {
    QProcess zip;
    zip.setWorkingDirectory(Dir);
    zip.start(NOX_ZIP, Arguments);
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit &&
           zip.exitCode() == 0;
}

inline QByteArray ReadAll(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& Name, const QByteArray& Bytes) {
    QFile f(Name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size();
}

// The files below Root (relative names) with their contents.
inline QMap<QString, QByteArray> Tree(const QString& Root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(Root).relativeFilePath(path), ReadAll(path));
    }
    return files;
}
