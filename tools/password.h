// Where noxunzip's passwords come from: the first line of --password-file, else the
// environment variable NOXUNZIP_PASSWORD, else the user at the terminal. They reach the engine
// only through its OnBadPassword event, never through the command line, and are never printed.
#pragma once

#include <optional>
#include <string>

class TConsole;

class TPasswordSource {
public:
    // Reads the password file now; raises EInOutError when it cannot be read.
    TPasswordSource(const std::optional<std::string>& PasswordFile, TConsole& Console);

    // The answer to OnBadPassword for the entry at Path (shown to the user): NewPassword comes
    // in as the password that was just rejected. It is replaced by the next password to try,
    // or left as it is to give up on the entry. A fixed password (file or environment) is
    // offered once: when it is the one rejected, the entry is given up. At the terminal the
    // user is asked until an empty answer gives up.
    void Answer(const std::string& Path, std::string& NewPassword);

    // True when there was no password to offer at all: no file, no environment variable and
    // nobody at the terminal.
    bool Unavailable() const { return !FFixed && !FAskUser; }

private:
    std::optional<std::string> FFixed;
    bool FAskUser;
    TConsole& FConsole;
};
