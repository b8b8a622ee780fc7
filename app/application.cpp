#include "app/application.h"

#include "platform/host.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

QMessageBox::Icon IconOf(platform::MsgIcon Icon) {
    switch (Icon) {
    case platform::MsgIcon::Information:
        return QMessageBox::Information;
    case platform::MsgIcon::Warning:
        return QMessageBox::Warning;
    case platform::MsgIcon::Error:
        return QMessageBox::Critical;
    case platform::MsgIcon::Question:
        return QMessageBox::Question;
    case platform::MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A message box without an owner window, with the given buttons; the answer as an mr value.
int QtMessageBox(const std::string& Caption, const std::string& Text, int Buttons,
                 platform::MsgIcon Icon) {
    QMessageBox::StandardButtons buttons;
    if (Buttons & platform::mbOK) buttons |= QMessageBox::Ok;
    if (Buttons & platform::mbCancel) buttons |= QMessageBox::Cancel;
    if (Buttons & platform::mbYes) buttons |= QMessageBox::Yes;
    if (Buttons & platform::mbNo) buttons |= QMessageBox::No;
    if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
    QMessageBox box(IconOf(Icon), Q(Caption), Q(Text), buttons, nullptr);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return platform::mrOk;
    case QMessageBox::Yes:
        return platform::mrYes;
    case QMessageBox::No:
        return platform::mrNo;
    default:
        return platform::mrCancel;
    }
}

// The filter list comes as description|pattern pairs, patterns separated by semicolons;
// Qt wants "description (pattern pattern)" entries separated by ";;".
QString QtFilter(const std::string& Filter) {
    const QStringList parts = Q(Filter).split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        entries << parts[i] + " (" + patterns + ")";
    }
    return entries.join(";;");
}

bool QtOpenFileDialog(const std::string& Title, const std::string& Filter,
                      const std::string& InitialDir, std::string& FileName) {
    const QString chosen =
        QFileDialog::getOpenFileName(nullptr, Q(Title), Q(InitialDir), QtFilter(Filter));
    if (chosen.isEmpty()) return false;
    FileName = chosen.toStdString();
    return true;
}

bool QtSelectDirectory(std::string& Directory, bool AllowNew, bool CreateNew, bool AskFirst) {
    // Qt's directory dialog can make new folders itself, which covers AllowNew; a typed name
    // that does not exist yet is created here when asked to.
    QString chosen = QFileDialog::getExistingDirectory(nullptr, QString(), Q(Directory));
    if (chosen.isEmpty()) return false;
    if (!QDir(chosen).exists()) {
        if (!AllowNew) return false;
        if (CreateNew) {
            if (AskFirst &&
                QtMessageBox(
                    "", "The directory " + chosen.toStdString() + " does not exist. Create it?",
                    platform::mbYesNo, platform::MsgIcon::Question) != platform::mrYes)
                return false;
            if (!QDir().mkpath(chosen)) return false;
        }
    }
    Directory = chosen.toStdString();
    return true;
}

void QtSetCursor(platform::Cursor C) {
    // One override at most, so that the default cursor always comes back with one restore.
    static bool overridden = false;
    if (C == platform::Cursor::HourGlass && !overridden) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        overridden = true;
    } else if (C == platform::Cursor::Default && overridden) {
        QApplication::restoreOverrideCursor();
        overridden = false;
    }
}

} // namespace

void InstallQtHostHooks() {
    platform::HostHooks& hooks = platform::Host();
    hooks.MessageBox = QtMessageBox;
    hooks.OpenFileDialog = QtOpenFileDialog;
    hooks.SelectDirectory = QtSelectDirectory;
    hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
    hooks.SetCursor = QtSetCursor;
}

void ShowException(const std::exception& E) {
    platform::ShowMessageBox(ApplicationTitle, E.what(), platform::mbOK, platform::MsgIcon::Error);
}
