// The terminal implementations of the engine's host hooks: message boxes and questions on the
// terminal, default answers ("no", "cancel") when standard input is not a terminal, and
// Ctrl-C turned into the end of the run at the next point where the engine lets the host act.
#pragma once

#include <functional>
#include <string>

class TConsole;

// Interceptor sees every message box first; when it returns true the box counts as shown and
// answered OK. noxunzip uses it to name the method of an entry the engine cannot decode.
using TMessageInterceptor =
    std::function<bool(const std::string& Caption, const std::string& Text)>;

void InstallTerminalHooks(TConsole& Console, TMessageInterceptor Interceptor);

// Raises EUserCanceled when Ctrl-C was pressed; called from the engine's events.
void CheckInterrupt();
