#include "tools/password.h"

#include "platform/exception.h"
#include "tools/console.h"
#include "tools/terminal.h"

#include <cstdlib>
#include <fstream>

TPasswordSource::TPasswordSource(const std::optional<std::string>& PasswordFile, TConsole& Console)
    : FAskUser(false), FConsole(Console) {
    if (PasswordFile) {
        std::ifstream file(*PasswordFile, std::ios::binary);
        if (!file) throw EInOutError("cannot read the password file " + *PasswordFile);
        std::string line;
        std::getline(file, line);
        if (file.bad()) throw EInOutError("cannot read the password file " + *PasswordFile);
        // A file written on another system may end its line with a carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        FFixed = line;
        return;
    }
    if (const char* env = std::getenv("NOXUNZIP_PASSWORD"); env != nullptr && *env != '\0') {
        FFixed = env;
        return;
    }
    FAskUser = term::StdinIsTerminal();
}

void TPasswordSource::Answer(const std::string& Path, std::string& NewPassword) {
    if (FFixed) {
        if (NewPassword != *FFixed) NewPassword = *FFixed;
        return;
    }
    if (!FAskUser) return;
    FConsole.PauseBar();
    // NewPassword is empty only before the first password was given.
    std::string prompt =
        (NewPassword.empty() ? "Password for " : "Password rejected. Password for ") + Path + ": ";
    for (;;) {
        std::string typed;
        if (!term::Ask(prompt, typed, false) || typed.empty()) return;
        // The engine takes the same password back as giving up, so one typed again is no
        // answer: ask once more.
        if (typed != NewPassword) {
            NewPassword = typed;
            return;
        }
        prompt = "That password was just rejected. Password for " + Path + " (empty to skip): ";
    }
}
