// What noxunzip shows: errors on standard error, notes on standard output, and on a terminal
// a progress bar of the whole run (file name, percent, rate) on the last line of standard
// error. Everything printed goes through here, so that a message never lands in the middle
// of the bar: the bar is wiped first and drawn again at the next progress event.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class TConsole {
public:
    // Quiet keeps notes and the bar away; ShowBar draws the bar (standard error is a terminal).
    TConsole(bool Quiet, bool ShowBar);
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    bool Quiet() const { return FQuiet; }
    bool ShowsBar() const { return FShowBar; }

    // "noxunzip: Text" on standard error.
    void Error(const std::string& Text);
    // Text on standard output, unless quiet.
    void Note(const std::string& Text);
    // Wipes the bar so that a question can be asked on the terminal.
    void PauseBar();

    // The run announces its total, then each file by name, then percentages of the total.
    void StartRun(int64_t TotalBytes);
    void StartFile(const std::string& Name);
    void Percent(int32_t Percent);
    // Wipes the bar for good.
    void EndRun();

private:
    using TClock = std::chrono::steady_clock;

    void Draw(bool Force);
    void Wipe();

    bool FQuiet;
    bool FShowBar;
    bool FRunning = false;
    bool FDrawn = false;
    int64_t FTotalBytes = 0;
    int32_t FPercent = 0;
    std::string FFile;
    TClock::time_point FStart;
    TClock::time_point FLastDraw;
};

// The rate Bytes over Seconds in a short human form: "812 KiB/s", "43.1 MiB/s".
std::string FormatRate(double BytesPerSecond);
// The last Columns display columns of a UTF-8 text, with "..." in front when it was cut; a
// character is never split.
std::string TailColumns(const std::string& Text, int Columns);
