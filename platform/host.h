// Host hooks: the questions, dialogs and message processing that an application provides to
// the engine. The installer installs Qt implementations, noxunzip terminal ones; a program
// that installs none gets messages on standard error and the default answer.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons of a message box, combinable.
inline constexpr int mbOK = 1;
inline constexpr int mbCancel = 2;
inline constexpr int mbYes = 4;
inline constexpr int mbNo = 8;
inline constexpr int mbOKCancel = mbOK | mbCancel;
inline constexpr int mbYesNo = mbYes | mbNo;

// Answers of a message box.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

enum class Cursor { Default, HourGlass };

struct HostHooks {
    // Shows Text with Caption and Buttons; returns one of the mr values.
    std::function<int(const std::string& Caption, const std::string& Text, int Buttons,
                      MsgIcon Icon)>
        MessageBox;
    // A file-open dialog; returns false when cancelled, else the chosen file in FileName.
    // Filter is a list of description|pattern pairs separated by vertical bars.
    std::function<bool(const std::string& Title, const std::string& Filter,
                       const std::string& InitialDir, std::string& FileName)>
        OpenFileDialog;
    // A directory selection dialog starting at Directory; returns false when cancelled, else
    // the chosen directory in Directory. The options allow a directory that does not exist,
    // create it, and ask before creating it.
    std::function<bool(std::string& Directory, bool AllowNew, bool CreateNew, bool AskFirst)>
        SelectDirectory;
    // Lets the application handle pending events.
    std::function<void()> ProcessMessages;
    std::function<void(Cursor)> SetCursor;
};

// The hooks installed by the application; members left empty use the defaults.
HostHooks& Host();

// Callers go through these, which fall back to the defaults.
int ShowMessageBox(const std::string& Caption, const std::string& Text, int Buttons, MsgIcon Icon);
bool ShowOpenFileDialog(const std::string& Title, const std::string& Filter,
                        const std::string& InitialDir, std::string& FileName);
bool ShowSelectDirectory(std::string& Directory, bool AllowNew, bool CreateNew, bool AskFirst);
void ProcessMessages();
void SetScreenCursor(Cursor C);

} // namespace platform
