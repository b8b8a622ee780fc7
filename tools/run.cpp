/*
 * TExtractionRun drives one test or extraction through the component. Run first wires the tool's
 * handlers onto the component's events through Connect, then sets the patterns and destination,
 * calls UnZip once, and prints a summary and the exit status. The handlers share the counters
 * FFailures, FVerified, FKept and FSelected. They also share FCurrentIndex and
 * FUnknownMethodIndex, so an unknown-method message caught by InterceptMessage silences the
 * bad-CRC event that the same entry brings afterwards. A test run extracts into a TWorkDir and
 * deletes each file as soon as its end event arrives.
 */
#include "tools/run.h"

#include "platform/filesystem.h"
#include "tools/console.h"
#include "tools/hooks.h"
#include "tools/listing.h"
#include "tools/methods.h"
#include "tools/options.h"
#include "tools/password.h"
#include "tools/terminal.h"
#include "unzip/component.h"
#include "unzip/messages.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The working directory of a test run, removed with everything in it however the run ends.
class TWorkDir {
public:
    // MakePrivateTempDir raises EInOutError when no directory can be made, so a TWorkDir either
    // owns a directory or was never constructed.
    TWorkDir() : FPath(term::MakePrivateTempDir()) {}
    ~TWorkDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which may run while an exception from UnZip is already passing through.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    // Copying is deleted because two copies would both remove the same directory.
    TWorkDir(const TWorkDir&) = delete;
    TWorkDir& operator=(const TWorkDir&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// The cast to uint32_t makes a negative CRC print as its bit pattern, e.g. -1 gives ffffffff,
// always eight lowercase digits.
std::string Hex32(int32_t Value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, static_cast<uint32_t>(Value));
    return text;
}

// Only the separators change, e.g. docs/a.txt becomes docs\a.txt.
std::string ArchivePattern(std::string Pattern) {
    // Paths inside the archive use backslashes; users type slashes.
    for (char& c : Pattern)
        if (c == '/') c = '\\';
    return Pattern;
}

// Plural(1, "file", "files") gives "1 file"; Plural(0, "file", "files") gives "0 files".
std::string Plural(int32_t N, const char* One, const char* Many) {
    return std::to_string(N) + " " + (N == 1 ? One : Many);
}

} // namespace

TExtractionRun::TExtractionRun(TZipExtractor& Zip, const TOptions& Options, TConsole& Console,
                               TPasswordSource& Passwords)
    : FZip(Zip), FOptions(Options), FConsole(Console), FPasswords(Passwords),
      FTesting(Options.Command == TCommand::Test) {}

// Entry raises EListError for an index outside the sorted list, so only indexes received from the
// component's events are passed here.
std::string TExtractionRun::PathOf(int32_t Index) const {
    return DisplayPath(FZip.Entry(Index));
}

// Each failure is reported at once and counted towards the exit status of Run.
void TExtractionRun::Fail(const std::string& Text) {
    ++FFailures;
    FConsole.Error(Text);
}

bool TExtractionRun::InterceptMessage(const std::string& Caption, const std::string& Text) {
    // Only the unknown-method box inside an entry is taken, because FCurrentIndex is -1 before the
    // first entry and after the run. Storing the index lets OnBadCRC skip this entry, so it counts
    // as one failure, not two.
    if (Caption != SZipError || Text != SUnknownMethod || FCurrentIndex < 0) return false;
    const uint16_t method = FZip.Entry(FCurrentIndex).CompressionMethod;
    FUnknownMethodIndex = FCurrentIndex;
    Fail(PathOf(FCurrentIndex) + ": unsupported compression method " + std::to_string(method) +
         " (" + MethodName(method) + ")");
    return true;
}

void TExtractionRun::Connect() {
    TZipExtractor& zip = FZip;
    zip.OnStartUnZipInfo = [this](TZipExtractor&, int32_t NumFiles, int64_t TotalBytes, bool&) {
        // FSelected tells Run afterwards whether the patterns chose any entry.
        FSelected = NumFiles;
        FConsole.StartRun(TotalBytes);
    };
    zip.OnStartUnZip = [this](TZipExtractor&, int32_t FileIndex, std::string&, bool&) {
        CheckInterrupt();
        // Index and display path are kept for InterceptMessage and CurrentPath.
        FCurrentIndex = FileIndex;
        FCurrentPath = PathOf(FileIndex);
        FConsole.StartFile(FCurrentPath);
    };
    zip.OnTotalPercentDone = [this](TZipExtractor&, int32_t Percent) {
        CheckInterrupt();
        FConsole.Percent(Percent);
    };
    zip.OnEndUnZip = [this](TZipExtractor&, int32_t FileIndex, const std::string& FName) {
        FCurrentPath.clear();
        // Each entry that reaches its end event counts as verified; while the bar is shown, it
        // stands in for the per-file lines.
        ++FVerified;
        if (FTesting) {
            // Checked and no longer needed; removing it at once keeps the working directory
            // small and leaves the name free for a later entry of the same name.
            platform::DeleteFile(FName);
            if (!FConsole.ShowsBar()) FConsole.Note("  OK        " + PathOf(FileIndex));
        } else if (!FConsole.ShowsBar()) {
            FConsole.Note("  extracted " + FName);
        }
    };
    zip.OnBadCRC = [this](TZipExtractor&, int32_t CalcCRC, int32_t StoredCRC, int32_t FileIndex) {
        FCurrentPath.clear();
        // An entry of a method without a decoder fails its CRC check too; it was reported
        // with its method already.
        if (FileIndex == FUnknownMethodIndex) return;
        Fail(PathOf(FileIndex) + ": bad CRC " + Hex32(CalcCRC) + " (should be " + Hex32(StoredCRC) +
             ")");
    };
    // Leaving NewPassword unchanged is how TPasswordSource gives up on the entry.
    zip.OnBadPassword = [this](TZipExtractor&, int32_t FileIndex, std::string& NewPassword) {
        FPasswords.Answer(PathOf(FileIndex), NewPassword);
    };
    zip.OnSkippingFile = [this](TZipExtractor&, TSkipReason Reason, const std::string& FName,
                                int32_t FileIndex, bool&) {
        FCurrentPath.clear();
        switch (Reason) {
        case TSkipReason::PasswordRejected:
            // Unavailable separates the case with no password source at all from a rejected
            // password, so the message can say how to supply one.
            Fail(PathOf(FileIndex) + (FPasswords.Unavailable()
                                          ? ": encrypted, and no password was given (use "
                                            "--password-file or NOXUNZIP_PASSWORD)"
                                          : ": password rejected"));
            break;
        case TSkipReason::ExistingKept:
            // A kept file is not a failure and leaves the exit status alone.
            ++FKept;
            FConsole.Note("  kept      " + FName + " (exists)");
            break;
        case TSkipReason::CannotCreate:
            Fail(FName + ": cannot create file");
            break;
        }
    };
    zip.OnPromptForOverwrite = [this](TZipExtractor&, bool& OverWriteIt, int32_t,
                                      std::string& FName) {
        // Once [A]ll or [N]one was answered, each later prompt gets that answer without asking.
        if (FOverwriteAll) {
            OverWriteIt = *FOverwriteAll;
            return;
        }
        FConsole.PauseBar();
        std::string answer;
        // When the question cannot be asked (no terminal, input ended, interrupted), OverWriteIt
        // stays as the component passed it in.
        if (!term::Ask("Replace " + FName + "? [y]es, [n]o, [A]ll, [N]one: ", answer)) return;
        // Only a capital A or N is remembered; a lowercase 'a' is neither remembered nor taken as
        // yes, so that file is kept.
        if (answer == "A" || answer == "N") FOverwriteAll = answer == "A";
        OverWriteIt = answer == "A" || answer == "y" || answer == "Y" || answer == "yes";
    };
    zip.OnUnZipComplete = [this](TZipExtractor&, int32_t) {
        // The path stays: an error that ended the run is reported with the entry it hit.
        FCurrentIndex = -1;
        FConsole.EndRun();
    };
}

int TExtractionRun::Run() {
    Connect();
    FZip.SetDoAll(FOptions.Patterns.empty());
    std::vector<std::string> patterns;
    for (const std::string& p : FOptions.Patterns)
        patterns.push_back(ArchivePattern(p));
    FZip.SetFilesList(patterns);

    std::unique_ptr<TWorkDir> work;
    // The unique_ptr holds the working directory until Run returns or UnZip throws, and both paths
    // remove it.
    if (FTesting) {
        work = std::make_unique<TWorkDir>();
        FZip.SetDestDir(work->Path());
        FZip.SetRecreateDirs(true);
        // The working directory starts empty; two entries of one name are both checked.
        FZip.SetOverwriteMode(TUZOverwriteMode::Always);
    } else {
        // An empty DestDir would mean the root of the file system.
        FZip.SetDestDir(FOptions.DestDir.value_or("."));
        FZip.SetRecreateDirs(!FOptions.JunkPaths);
        if (FOptions.RootDir) FZip.SetRootDir(ArchivePattern(*FOptions.RootDir));
        // Without --overwrite, a person at the terminal is asked, while a script never replaces
        // files.
        FZip.SetOverwriteMode(FOptions.OverwriteMode.value_or(
            term::StdinIsTerminal() ? TUZOverwriteMode::Prompt : TUZOverwriteMode::Never));
    }

    FZip.UnZip();

    // An empty selection is reported only when patterns were given, and it does not change the
    // exit status.
    if (!FOptions.Patterns.empty() && FSelected == 0)
        FConsole.Error("no entry of " + FOptions.Archive + " matches the patterns given");
    std::string summary;
    if (FTesting) {
        // For example, 2 failures and 5 verified entries give "2 entries failed, 5 files tested
        // OK".
        summary = FFailures == 0 ? "No errors: " + Plural(FVerified, "file", "files") + " tested"
                                 : Plural(FFailures, "entry", "entries") + " failed, " +
                                       Plural(FVerified, "file", "files") + " tested OK";
    } else {
        summary = Plural(FVerified, "file", "files") + " extracted";
        if (FKept > 0) summary += ", " + Plural(FKept, "existing file", "existing files") + " kept";
        if (FFailures > 0) summary += ", " + Plural(FFailures, "entry", "entries") + " failed";
    }
    FConsole.Note(summary);
    // Only failures decide the status; kept files and unmatched patterns leave it at 0.
    return FFailures > 0 ? 1 : 0;
}
