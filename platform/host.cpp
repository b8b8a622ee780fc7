/*
 * Routes each dialog, event and cursor request to the hook the application installed in one static
 * HostHooks. An empty hook falls back to a default: messages go to standard error and dialogs
 * report cancellation.
 */
#include "platform/host.h"

#include <cstdio>

namespace platform {

HostHooks& Host() {
    static HostHooks hooks;
    return hooks;
}

int ShowMessageBox(const std::string& Caption, const std::string& Text, int Buttons, MsgIcon Icon) {
    if (Host().MessageBox) return Host().MessageBox(Caption, Text, Buttons, Icon);
    if (Caption.empty())
        std::fprintf(stderr, "%s\n", Text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", Caption.c_str(), Text.c_str());
    // Without a hook, the answer is the most cautious button offered, No before Cancel, else Ok;
    // mbYesNo gives mrNo.
    if (Buttons & mbNo) return mrNo;
    if (Buttons & mbCancel) return mrCancel;
    return mrOk;
}

bool ShowOpenFileDialog(const std::string& Title, const std::string& Filter,
                        const std::string& InitialDir, std::string& FileName) {
    if (Host().OpenFileDialog) return Host().OpenFileDialog(Title, Filter, InitialDir, FileName);
    return false;
}

bool ShowSelectDirectory(std::string& Directory, bool AllowNew, bool CreateNew, bool AskFirst) {
    if (Host().SelectDirectory)
        return Host().SelectDirectory(Directory, AllowNew, CreateNew, AskFirst);
    return false;
}

void ProcessMessages() {
    if (Host().ProcessMessages) Host().ProcessMessages();
}

void SetScreenCursor(Cursor C) {
    if (Host().SetCursor) Host().SetCursor(C);
}

} // namespace platform
