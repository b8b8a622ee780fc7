/*
 * Answers the engine's host hooks on the terminal. InstallTerminalHooks stores lambdas in
 * platform::Host() that capture the console by reference, so the console must outlive any later
 * hook call. Every prompt first pauses the progress bar so the question is not drawn over it. A
 * message box goes to the interceptor first and then becomes a yes/no question, a continue/cancel
 * question, or a plain error when it asks nothing. ProcessMessages turns a pending Ctrl-C into
 * EUserCanceled.
 */
#include "tools/hooks.h"

#include "platform/host.h"
#include "tools/console.h"
#include "tools/terminal.h"
#include "unzip/component.h"

#include <filesystem>
#include <system_error>

namespace {

// Only these four spellings count as yes, so any other answer, including an empty one, means no.
bool IsYes(const std::string& Answer) {
    return Answer == "y" || Answer == "Y" || Answer == "yes" || Answer == "Yes";
}

std::string Boxed(const std::string& Caption, const std::string& Text) {
    return Caption.empty() ? Text : Caption + ": " + Text;
}

// Yes is checked before Cancel, so a box offering both is asked as a yes/no question.
int MessageBox(TConsole& Console, const std::string& Caption, const std::string& Text,
               int Buttons) {
    std::string answer;
    if ((Buttons & platform::mbYes) != 0) {
        Console.PauseBar();
        // A failed Ask is treated the same as an answer that is not yes.
        if (term::Ask(Boxed(Caption, Text) + " [y/N] ", answer) && IsYes(answer))
            return platform::mrYes;
        return platform::mrNo;
    }
    if ((Buttons & platform::mbCancel) != 0) {
        Console.PauseBar();
        // Any answer other than c or C, including an empty line, continues.
        if (term::Ask(Boxed(Caption, Text) + " Press Enter when ready, or c and Enter to cancel: ",
                      answer) &&
            answer != "c" && answer != "C")
            return platform::mrOk;
        // This is reached on a c answer or a failed Ask, and the explanation is added only when
        // input is not a terminal.
        if (!term::StdinIsTerminal())
            Console.Error(Boxed(Caption, Text) + " (cancelled: standard input is not a terminal)");
        return platform::mrCancel;
    }
    // A box without Yes or Cancel only informs, so it is printed as an error and answered OK.
    Console.Error(Boxed(Caption, Text));
    return platform::mrOk;
}

bool OpenFileDialog(TConsole& Console, const std::string& Title, std::string& FileName) {
    Console.PauseBar();
    std::string answer;
    // An empty answer or a failed Ask cancels the dialog and leaves FileName unchanged.
    if (!term::Ask(Title + ": ", answer) || answer.empty()) return false;
    FileName = answer;
    return true;
}

bool SelectDirectory(TConsole& Console, std::string& Directory, bool AllowNew, bool CreateNew,
                     bool AskFirst) {
    Console.PauseBar();
    // The question repeats after each rejected choice and ends only on an accepted directory or a
    // failed Ask.
    for (;;) {
        std::string answer;
        if (!term::Ask("Destination directory [" + Directory + "]: ", answer)) return false;
        // An empty answer keeps the current Directory, which the prompt shows in brackets.
        const std::string chosen = answer.empty() ? Directory : answer;
        std::error_code ec;
        if (std::filesystem::is_directory(chosen, ec)) {
            Directory = chosen;
            return true;
        }
        if (!AllowNew) {
            Console.Error(chosen + ": no such directory");
            continue;
        }
        // With AllowNew but not CreateNew, a missing path is accepted without being created.
        if (CreateNew) {
            if (AskFirst) {
                if (!term::Ask("Create " + chosen + "? [y/N] ", answer)) return false;
                // Declining to create the directory goes back to the directory question instead of
                // giving up.
                if (!IsYes(answer)) continue;
            }
            std::filesystem::create_directories(chosen, ec);
            if (ec) {
                Console.Error("cannot create " + chosen + ": " + ec.message());
                continue;
            }
        }
        Directory = chosen;
        return true;
    }
}

} // namespace

void CheckInterrupt() {
    if (term::Interrupted()) throw EUserCanceled("interrupted");
}

void InstallTerminalHooks(TConsole& Console, TMessageInterceptor Interceptor) {
    platform::HostHooks& host = platform::Host();
    host.MessageBox = [&Console, Interceptor](const std::string& Caption, const std::string& Text,
                                              int Buttons, platform::MsgIcon) {
        // An intercepted message is never shown, and the engine sees it as answered OK.
        if (Interceptor && Interceptor(Caption, Text)) return platform::mrOk;
        return MessageBox(Console, Caption, Text, Buttons);
    };
    host.OpenFileDialog = [&Console](const std::string& Title, const std::string&,
                                     const std::string&, std::string& FileName) {
        return OpenFileDialog(Console, Title, FileName);
    };
    host.SelectDirectory = [&Console](std::string& Directory, bool AllowNew, bool CreateNew,
                                      bool AskFirst) {
        return SelectDirectory(Console, Directory, AllowNew, CreateNew, AskFirst);
    };
    // The engine calls this once per 32 KiB of archive read, which is where Ctrl-C is noticed
    // while a large entry is decoded or a damaged archive is scanned.
    host.ProcessMessages = [] { CheckInterrupt(); };
    // Cursor changes are ignored, since the terminal hooks have no cursor to change.
    host.SetCursor = [](platform::Cursor) {};
}
