// What the installer's application object does besides running the message loop: its title,
// the Qt implementations of the host hooks that the engine and the window use for message
// boxes, dialogs, message processing and the cursor, and the default error dialog that shows an
// error escaping a handler.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// The application's title, also the caption of the main window and of the default error dialog.
inline constexpr const char* ApplicationTitle = "[ NOX iNSTALLER ]";

// Installs the Qt host hooks (platform/host.h). Tests replace single hooks afterwards, such as
// MessageBox with a recorder.
void InstallQtHostHooks();

// The default error dialog: the error's message in a message box captioned with the
// application's title, with the error icon and an OK button.
void ShowException(const std::exception& E);

// Runs Handler; an error that escapes it is shown in the default error dialog instead of
// reaching the window system's event dispatch, which cannot carry C++ exceptions.
template <typename F>
void Guarded(F&& Handler) noexcept {
    try {
        Handler();
    } catch (const std::exception& E) {
        ShowException(E);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}
