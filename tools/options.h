// The command line of noxunzip: the command, the archive, the patterns and the options, parsed
// into the settings they stand for. Nothing is checked against the archive here.
#pragma once

#include "unzip/component.h"

#include <optional>
#include <string>
#include <vector>

enum class TCommand { List, Test, Extract };

struct TOptions {
    TCommand Command = TCommand::List;
    std::string Archive;
    // Patterns as the user typed them, with '/' separators.
    std::vector<std::string> Patterns;
    std::optional<std::string> DestDir;               // -d
    std::optional<TUZOverwriteMode> OverwriteMode;    // --overwrite; absent: by the terminal
    bool JunkPaths = false;                           // --junk-paths
    std::optional<std::string> RootDir;               // --root
    std::optional<TZipSortMode> SortMode;             // --sort
    std::optional<TIncompleteZipMode> IncompleteMode; // --incomplete
    std::optional<std::string> PasswordFile;          // --password-file
    bool Quiet = false;                               // -q, --quiet
    bool Help = false;                                // --help
};

// EUsage is a command line that cannot be run; its message says what is wrong.
NOX_DECLARE_EXCEPTION(EUsage, Exception);

// ParseCommandLine reads the arguments after the program name. Options may stand anywhere
// after the command or before it; "--" ends them. Raises EUsage. With --help anywhere the
// rest is not checked.
TOptions ParseCommandLine(const std::vector<std::string>& Args);

// The text of --help.
extern const char* const UsageText;
