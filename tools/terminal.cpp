/*
 * These functions wrap the POSIX calls the tool needs: terminal checks, questions read from
 * /dev/tty, the temporary working directory, and signal handling. CatchInterrupts installs
 * OnSignal, which only stores the signal number in CaughtSignal. WriteAll and Ask read that flag,
 * so an interrupted write or read stops instead of being retried, and Ask does not start once a
 * signal has arrived. DieOfInterrupt later ends the process by the same signal.
 */
#include "tools/terminal.h"

#include "platform/exception.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace term {

namespace {

// Zero means no signal has arrived; otherwise it holds the number of the last one caught, written
// from the handler.
volatile std::sig_atomic_t CaughtSignal = 0;

extern "C" void OnSignal(int Signal) {
    CaughtSignal = Signal;
}

// A short write continues from where it stopped. EINTR is retried only while no signal was
// recorded, so Ctrl-C during a write makes it return false.
bool WriteAll(int Fd, const std::string& Text) {
    size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR && CaughtSignal == 0) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Closes the terminal and puts its echo back however the question ends.
struct TTerminalGuard {
    int Fd = -1;
    bool Restore = false;
    termios Saved{};
    ~TTerminalGuard() {
        if (Fd < 0) return;
        // Restore is set only after echo was switched off, so a guard for a question that failed
        // earlier only closes the descriptor.
        if (Restore) {
            ::tcsetattr(Fd, TCSAFLUSH, &Saved);
            WriteAll(Fd, "\n"); // the Enter that was not echoed
        }
        ::close(Fd);
    }
};

} // namespace

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int StderrColumns() {
    winsize ws{};
    // A reported width of zero counts as unknown.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

bool Ask(const std::string& Prompt, std::string& Answer, bool Echo) {
    Answer.clear();
    if (!StdinIsTerminal() || CaughtSignal != 0) return false;
    TTerminalGuard tty;
    // The prompt and answer go through /dev/tty, so they are not mixed into redirected standard
    // output or error.
    tty.Fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty.Fd < 0) return false;
    if (!Echo) {
        if (::tcgetattr(tty.Fd, &tty.Saved) != 0) return false;
        termios quiet = tty.Saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ICANON keeps line mode, so the reads below see input only after Enter.
        quiet.c_lflag |= ICANON;
        if (::tcsetattr(tty.Fd, TCSAFLUSH, &quiet) != 0) return false;
        tty.Restore = true;
    }
    if (!WriteAll(tty.Fd, Prompt)) return false;
    // Reading one byte at a time consumes nothing after the newline.
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(tty.Fd, &c, 1);
        if (n < 0 && errno == EINTR && CaughtSignal == 0) continue;
        if (n <= 0) {
            Answer.clear();
            return false;
        }
        if (c == '\n') break;
        Answer += c;
    }
    // A trailing carriage return is dropped, so "yes\r" compares equal to "yes".
    if (!Answer.empty() && Answer.back() == '\r') Answer.pop_back();
    return true;
}

std::string MakePrivateTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string name = (base != nullptr && *base != '\0') ? base : "/tmp";
    // For example, /tmp becomes /tmp/noxunzip.XXXXXX; mkdtemp replaces the six X's in place, which
    // is why name.data() is passed.
    if (name.back() != '/') name += '/';
    name += "noxunzip.XXXXXX";
    // mkdtemp makes the directory with mode 0700.
    if (::mkdtemp(name.data()) == nullptr)
        throw EInOutError("cannot create a working directory in " +
                          name.substr(0, name.rfind('/')) + ": " + std::strerror(errno));
    return name;
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting on the terminal returns at once.
    action.sa_flags = 0;
    // SIGHUP and SIGTERM end the run the same way as Ctrl-C.
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

bool Interrupted() {
    return CaughtSignal != 0;
}

void DieOfInterrupt() {
    // The handler is reset to the default before raising, so the process dies by the signal; _Exit
    // with 128 plus its number, e.g. 130 for SIGINT, is reached only if raise returns.
    const int s = CaughtSignal != 0 ? CaughtSignal : SIGINT;
    std::signal(s, SIG_DFL);
    std::raise(s);
    std::_Exit(128 + s);
}

} // namespace term
