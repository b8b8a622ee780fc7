/*
 * Turns the argument list into TOptions. ParseCommandLine sorts each argument into an option or a
 * positional word, then reads the command, the archive and any patterns from the positional words
 * in that order. Enumerated values are looked up in the TChoice tables by Choose, whose error
 * message lists every accepted name. Every failure is thrown as EUsage. Options that only
 * extraction uses are remembered so they can be refused for list and test.
 */
#include "tools/options.h"

// The mode names in this text are written by hand, while the parser accepts only the names in the
// tables below.
const char* const UsageText =
    R"(Usage:
  noxunzip l|list    ARCHIVE                   entries with sizes, method, ratio, date, CRC, name
  noxunzip t|test    ARCHIVE [PATTERN...]      decode and check every selected entry; writes nothing that stays
  noxunzip x|extract ARCHIVE [PATTERN...] [options]
    -d DIR                      target directory (default: the current directory)
    --overwrite=MODE            prompt | always | never | newer | older
                                (default: prompt when standard input is a terminal, else never)
    --junk-paths                do not recreate the entries' directories
    --root=DIR                  leading archive directory to remove from entry paths
    --sort=MODE                 name | filename | directory | date | compressed | uncompressed | rate | none
    --incomplete=MODE           multi | bad | notazip   (what to assume when no end record is found)
    --password-file=FILE        password from the first line of FILE; otherwise the environment
                                variable NOXUNZIP_PASSWORD; otherwise asked on the terminal without echo
    -q, --quiet                 only errors; a progress bar is shown on a terminal otherwise
    --help                      this text

PATTERNs select entries by their path inside the archive: * any run of characters, ? one
character, <abc> or <a-z> one of a set, <!abc> none of them; letter case is ignored.
--sort, --incomplete, --password-file and -q apply to every command.

Exit status:
  0  every selected entry extracted (or tested) and verified; entries kept because they exist
     do not count as failures
  1  at least one entry failed: bad CRC, password rejected, cannot create, unknown method
  2  the archive could not be read: not a ZIP file, incomplete, damaged directory, missing
     part, input/output error
  3  wrong usage
)";

namespace {

// Pairs an option word with the value it selects; a table's order is also the order in which
// Choose lists the names in an error.
template <typename T>
struct TChoice {
    const char* Name;
    T Value;
};

// Only these names are accepted, compared case-sensitively.
constexpr TChoice<TUZOverwriteMode> OverwriteModes[] = {
    {"prompt", TUZOverwriteMode::Prompt}, {"always", TUZOverwriteMode::Always},
    {"never", TUZOverwriteMode::Never},   {"newer", TUZOverwriteMode::ifNewer},
    {"older", TUZOverwriteMode::ifOlder},
};

constexpr TChoice<TZipSortMode> SortModes[] = {
    {"name", ByName},
    {"filename", ByFileName},
    {"directory", ByDirectoryName},
    {"date", ByDate},
    {"compressed", ByCompressedSize},
    {"uncompressed", ByUnCompressedSize},
    {"rate", ByRate},
    {"none", ByNone},
};

constexpr TChoice<TIncompleteZipMode> IncompleteModes[] = {
    {"multi", izAssumeMulti},
    {"bad", izAssumeBad},
    {"notazip", izAssumeNotAZip},
};

// Taking the table as a reference to an array lets a range loop walk it with its size known.
template <typename T, size_t N>
T Choose(const TChoice<T> (&Choices)[N], const std::string& Option, const std::string& Value) {
    std::string names;
    for (const TChoice<T>& c : Choices) {
        // Matching is exact and case-sensitive, and the first entry with that name wins.
        if (Value == c.Name) return c.Value;
        // The list of names is built as the loop goes and is used only when nothing matched; for
        // example --sort=size reports "one of name, filename, ..., none".
        names += names.empty() ? "" : ", ";
        names += c.Name;
    }
    throw EUsage("invalid value '" + Value + "' for " + Option + " (one of " + names + ")");
}

std::optional<TCommand> CommandNamed(const std::string& Name) {
    // Both the one-letter and the full spelling are accepted for each command.
    if (Name == "l" || Name == "list") return TCommand::List;
    if (Name == "t" || Name == "test") return TCommand::Test;
    if (Name == "x" || Name == "extract") return TCommand::Extract;
    return std::nullopt;
}

// The long options that take a value, always written --name=VALUE.
constexpr const char* ValuedOptions[] = {"--overwrite", "--root", "--sort", "--incomplete",
                                         "--password-file"};

} // namespace

TOptions ParseCommandLine(const std::vector<std::string>& Args) {
    TOptions o;
    std::vector<std::string> positional;
    // Which options were given, to refuse those that mean nothing to the command.
    std::vector<std::string> extractOnly;
    bool optionsEnded = false;

    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        // A lone "-", any word after "--", and any word not starting with '-' are all positional.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            // Returns at once, so arguments after --help are not checked and no command is
            // required.
            o.Help = true;
            return o;
        } else if (a == "-q" || a == "--quiet") {
            o.Quiet = true;
        } else if (a == "--junk-paths") {
            o.JunkPaths = true;
            // The option is recorded as spelled so that the later error can name it.
            extractOnly.push_back(a);
        } else if (a.rfind("-d", 0) == 0 && a.rfind("--", 0) != 0) {
            // -d DIR or -dDIR
            if (a.size() > 2) {
                // In the -dDIR form the rest of the word is the directory, so -dout gives out.
                o.DestDir = a.substr(2);
            } else if (i + 1 < Args.size()) {
                // The separate-word form takes the next argument even if it starts with '-'.
                o.DestDir = Args[++i];
            } else {
                throw EUsage("option -d needs a directory");
            }
            extractOnly.push_back("-d");
        } else {
            // Every remaining argument must be a valued long option, with the name being what
            // comes before the first '='.
            const size_t eq = a.find('=');
            const std::string name = a.substr(0, eq);
            bool valued = false;
            for (const char* v : ValuedOptions)
                valued = valued || name == v;
            if (!valued) throw EUsage("unknown option " + name);
            // A valued option written without '=' is refused instead of taking the next argument.
            if (eq == std::string::npos)
                throw EUsage("option " + name + " needs a value: " + name + "=...");
            // An empty value after '=' gets through here, and only --root and --password-file
            // refuse it.
            const std::string value = a.substr(eq + 1);
            if (name == "--overwrite") {
                // A repeated option replaces the value given earlier.
                o.OverwriteMode = Choose(OverwriteModes, name, value);
                extractOnly.push_back(name);
            } else if (name == "--root") {
                if (value.empty()) throw EUsage("option --root needs a directory");
                o.RootDir = value;
                extractOnly.push_back(name);
            } else if (name == "--sort") {
                // --sort and --incomplete are not added to extractOnly, so they work with every
                // command.
                o.SortMode = Choose(SortModes, name, value);
            } else if (name == "--incomplete") {
                o.IncompleteMode = Choose(IncompleteModes, name, value);
            } else {
                if (value.empty()) throw EUsage("option --password-file needs a file name");
                // Only --password-file can reach this branch.
                o.PasswordFile = value;
            }
        }
    }

    // The first positional word is the command, the second the archive, and the rest are patterns.
    if (positional.empty()) throw EUsage("no command given");
    const std::optional<TCommand> command = CommandNamed(positional[0]);
    if (!command) throw EUsage("unknown command '" + positional[0] + "'");
    o.Command = *command;
    if (positional.size() < 2) throw EUsage("no archive given");
    o.Archive = positional[1];
    o.Patterns.assign(positional.begin() + 2, positional.end());
    // Patterns are accepted for test and extract but not for list.
    if (o.Command == TCommand::List && !o.Patterns.empty()) throw EUsage("list takes no patterns");
    // Only the first extract-only option given is named in the error.
    if (o.Command != TCommand::Extract && !extractOnly.empty())
        throw EUsage("option " + extractOnly.front() + " applies to extract only");
    return o;
}
