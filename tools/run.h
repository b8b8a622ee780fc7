// noxunzip t and x: one extraction run of the component, with the tool's handlers on its
// events. The handlers only report and answer questions; what is extracted, where, and
// whether it verified is decided by the component.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TZipExtractor;
class TConsole;
class TPasswordSource;
struct TOptions;

class TExtractionRun {
public:
    TExtractionRun(TZipExtractor& Zip, const TOptions& Options, TConsole& Console,
                   TPasswordSource& Passwords);

    // Runs the extraction (or the test) and returns the exit status of a run that reached its
    // end: 0 when every selected entry verified, 1 when at least one failed. Errors that end
    // the run (the archive cannot be read) pass to the caller as the component raised them.
    int Run();

    // The message box hook's first look: the component's "Unknown Compression Method" box
    // becomes a message naming the entry and its method. True when it was that box.
    bool InterceptMessage(const std::string& Caption, const std::string& Text);

    // The entry being extracted, as the user knows it (its path inside the archive); empty
    // outside an entry.
    const std::string& CurrentPath() const { return FCurrentPath; }

private:
    void Connect();
    std::string PathOf(int32_t Index) const;
    void Fail(const std::string& Text);

    TZipExtractor& FZip;
    const TOptions& FOptions;
    TConsole& FConsole;
    TPasswordSource& FPasswords;
    bool FTesting;

    int32_t FCurrentIndex = -1;
    std::string FCurrentPath;
    int32_t FUnknownMethodIndex = -1; // the entry whose method was reported as unknown
    int32_t FFailures = 0;
    int32_t FVerified = 0;
    int32_t FKept = 0;
    int32_t FSelected = 0;
    // The user's answer for every further existing file ([A]ll or [N]one), once given.
    std::optional<bool> FOverwriteAll;
};
