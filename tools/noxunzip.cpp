// noxunzip, the command-line front end of the extraction component: it lists, tests and
// extracts archives with the component's settings and events, so that every behaviour of the
// engine can be reached from a shell. The tool decides nothing about the archive itself.
#include "platform/exception.h"
#include "tools/console.h"
#include "tools/hooks.h"
#include "tools/listing.h"
#include "tools/options.h"
#include "tools/password.h"
#include "tools/run.h"
#include "tools/terminal.h"
#include "unzip/component.h"
#include "unzip/messages.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitArchiveUnreadable = 2;
constexpr int ExitUsage = 3;

// The message for an error that ended the run, with what the user can do about it where the
// component's own text leaves that open. Entry is the entry being extracted, if any.
std::string Describe(const std::string& Archive, const std::string& Entry) {
    const std::string in = Entry.empty() ? "" : " (at " + Entry + ")";
    try {
        throw;
    } catch (const EMissingPart& e) {
        return Archive + ": " + e.Message();
    } catch (const ENotAZipFile& e) {
        return Archive + ": not a ZIP file (" + e.Message() + ")";
    } catch (const EBadZipFile& e) {
        return Archive + ": damaged archive directory (" + e.Message() + ")";
    } catch (const EIncompleteZip& e) {
        return Archive + ": " + e.Message() +
               ": no end record found; it is a part of a split set or a damaged archive "
               "(--incomplete=bad rebuilds the directory from the entries)";
    } catch (const EFatalUnzipError& e) {
        return Archive + ": " + e.Message() + in + "; the archive is truncated or damaged";
    } catch (const ECantWriteUCF& e) {
        return e.Message() + in + "; is the disk full?";
    } catch (const EUserCanceled& e) {
        return e.Message();
    } catch (const EFOpenError& e) {
        return e.Message();
    } catch (const EListError& e) {
        return Archive + ": " + e.Message();
    } catch (const Exception& e) {
        return e.Message() + in;
    } catch (const std::bad_alloc&) {
        return Archive + ": out of memory" + in;
    } catch (const std::exception& e) {
        return Archive + ": " + e.what() + in;
    }
}

int UsageError(const std::string& Message) {
    std::fprintf(stderr, "noxunzip: %s\nTry 'noxunzip --help' for more information.\n",
                 Message.c_str());
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& e) {
        return UsageError(e.Message());
    }
    if (options.Help) {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }

    TConsole console(options.Quiet, term::StderrIsTerminal());
    std::unique_ptr<TPasswordSource> passwords;
    try {
        passwords = std::make_unique<TPasswordSource>(options.PasswordFile, console);
    } catch (const Exception& e) {
        return UsageError(e.Message());
    }
    term::CatchInterrupts();

    TZipExtractor zip;
    TExtractionRun run(zip, options, console, *passwords);
    InstallTerminalHooks(console, [&run](const std::string& Caption, const std::string& Text) {
        return run.InterceptMessage(Caption, Text);
    });

    int status = ExitOk;
    try {
        zip.SetZipName(options.Archive);
        if (options.SortMode) zip.SetSortMode(*options.SortMode);
        if (options.IncompleteMode) zip.SetIncompleteZipMode(*options.IncompleteMode);
        if (options.Command == TCommand::List) {
            zip.OpenZipFile();
            PrintListing(zip);
            zip.CloseZipFile();
        } else {
            status = run.Run();
        }
    } catch (...) {
        console.EndRun();
        if (term::Interrupted()) term::DieOfInterrupt();
        console.Error(Describe(options.Archive, run.CurrentPath()));
        status = ExitArchiveUnreadable;
    }
    std::fflush(stdout);
    return status;
}
