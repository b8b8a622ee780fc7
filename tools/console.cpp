/*
 * Draws the run's progress bar on standard error and keeps printed messages off it. Error and Note
 * call Wipe before writing, which clears the bar's line and resets FDrawn, and the next StartFile
 * or Percent draws the bar again. StartRun turns the bar on with a forced first draw, and EndRun,
 * also called by the destructor, wipes it. Draw limits itself to one redraw per RedrawInterval
 * unless forced, and puts as much of the current file name as fits after a fixed-width block of
 * percent, bar and rate.
 */
#include "tools/console.h"

#include "tools/terminal.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Redrawing more often than this costs more than it shows.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Each cell stands for about 4 percent, so 50 percent fills 50*24/100 = 12 cells.
constexpr int BarCells = 24;

bool IsContinuationByte(char C) {
    // UTF-8 continuation bytes have the form 10xxxxxx, and every other byte starts a character.
    return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

} // namespace

std::string FormatRate(double BytesPerSecond) {
    static const char* const Units[] = {"B/s", "KiB/s", "MiB/s", "GiB/s"};
    int unit = 0;
    // The loop stops at GiB/s (unit 3), which keeps the index inside Units; for example 45,000,000
    // B/s is divided twice to give about 42.9 MiB/s.
    while (BytesPerSecond >= 1024.0 && unit < 3) {
        BytesPerSecond /= 1024.0;
        ++unit;
    }
    char text[32];
    // A scaled value under 100 gets one decimal (42.9 MiB/s), but 512 KiB/s and unscaled values
    // such as 900 B/s get none.
    std::snprintf(text, sizeof text, BytesPerSecond < 100.0 && unit > 0 ? "%.1f %s" : "%.0f %s",
                  BytesPerSecond, Units[unit]);
    return text;
}

std::string TailColumns(const std::string& Text, int Columns) {
    // Columns are counted as characters: close enough for file names, and never splits one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < Text.size(); ++i)
        if (!IsContinuationByte(Text[i])) starts.push_back(i);
    // A text of Columns characters or fewer comes back whole.
    if (static_cast<int>(starts.size()) <= Columns) return Text;
    // With no room for the dots plus a character, only dots are returned, and an empty string when
    // Columns is negative.
    if (Columns <= 3) return std::string(static_cast<size_t>(std::max(Columns, 0)), '.');
    // This keeps the last Columns-3 characters; with 10 columns and a 20-character name it cuts at
    // starts[13].
    return "..." + Text.substr(starts[starts.size() - static_cast<size_t>(Columns - 3)]);
}

// Quiet overrides ShowBar, so a quiet console never draws.
TConsole::TConsole(bool Quiet, bool ShowBar) : FQuiet(Quiet), FShowBar(ShowBar && !Quiet) {}

TConsole::~TConsole() {
    EndRun();
}

void TConsole::Error(const std::string& Text) {
    Wipe();
    std::fflush(stdout);
    std::fprintf(stderr, "noxunzip: %s\n", Text.c_str());
}

void TConsole::Note(const std::string& Text) {
    if (FQuiet) return;
    Wipe();
    std::printf("%s\n", Text.c_str());
    // A note must be on the screen before the bar is drawn below it.
    if (FShowBar) std::fflush(stdout);
}

void TConsole::PauseBar() {
    Wipe();
}

void TConsole::StartRun(int64_t TotalBytes) {
    FRunning = true;
    FTotalBytes = TotalBytes;
    FPercent = 0;
    FFile.clear();
    FStart = TClock::now();
    Draw(true);
}

void TConsole::StartFile(const std::string& Name) {
    FFile = Name;
    Draw(false);
}

void TConsole::Percent(int32_t Percent) {
    const bool changed = Percent != FPercent;
    FPercent = Percent;
    // The draw is forced only the first time 100 arrives, so the finished bar appears despite the
    // throttle.
    Draw(changed && Percent == 100);
}

void TConsole::EndRun() {
    Wipe();
    FRunning = false;
}

void TConsole::Draw(bool Force) {
    if (!FShowBar || !FRunning) return;
    const TClock::time_point now = TClock::now();
    // The throttle applies only while a bar is on screen, so the first Draw after a Wipe redraws
    // at once.
    if (!Force && FDrawn && now - FLastDraw < RedrawInterval) return;
    FLastDraw = now;

    const int percent = std::min(std::max(FPercent, 0), 100);
    std::string line = percent < 10 ? "  " : percent < 100 ? " " : "";
    line += std::to_string(percent) + "% [";
    const int filled = percent * BarCells / 100;
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(BarCells - filled), '.');
    line += "] ";
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    // The rate is left out during the first 0.2 seconds of the run.
    if (seconds >= 0.2) {
        const double done = static_cast<double>(FTotalBytes) * percent / 100.0;
        line += FormatRate(done / seconds);
    }
    // Padding the block to 44 characters makes the file name start in the same column whatever the
    // rate's width.
    line.resize(std::max<size_t>(line.size(), 44), ' ');
    // This leaves one terminal column unused; when the block already fills the width, no name is
    // shown.
    const int room = term::StderrColumns() - 1 - static_cast<int>(line.size());
    if (room > 0) line += TailColumns(FFile, room);
    // \r returns to the start of the line, and ESC [K clears whatever a longer previous line left
    // behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    FDrawn = true;
}

void TConsole::Wipe() {
    // When no bar is on screen there is nothing to erase, and no escape codes are written.
    if (!FDrawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    FDrawn = false;
}
