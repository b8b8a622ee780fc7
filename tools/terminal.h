// The terminal side of noxunzip: whether a person is there, questions on the terminal, the
// private working directory of a test run, and Ctrl-C turned into an orderly end of the run.
// This is the only file of the tool that talks to the operating system directly.
#pragma once

#include <string>

namespace term {

// True when standard input is a terminal: only then are questions asked. Otherwise every
// question gets its default answer ("no", "cancel"), so scripts never wait.
bool StdinIsTerminal();
// True when standard error is a terminal, where the progress bar is drawn.
bool StderrIsTerminal();
// Columns of the terminal on standard error; 80 when unknown.
int StderrColumns();

// Asks Prompt on the controlling terminal and reads one line into Answer (without its line
// end). With Echo false the typed characters are not shown, for passwords. False when there
// is no terminal to ask, standard input is not one, input ended or Ctrl-C was pressed.
bool Ask(const std::string& Prompt, std::string& Answer, bool Echo = true);

// A new directory only this user can enter, under $TMPDIR or /tmp; raises EInOutError when it
// cannot be made.
std::string MakePrivateTempDir();

// After CatchInterrupts, Ctrl-C (and SIGTERM, SIGHUP) only sets a flag, which the tool checks
// from the engine's events: the run then ends through an exception, so that the engine
// removes the file it was writing and the tool its working directory.
void CatchInterrupts();
bool Interrupted();
// Ends the process by the signal that interrupted it, as a shell expects of a program
// stopped by Ctrl-C. Call only when Interrupted() is true.
[[noreturn]] void DieOfInterrupt();

} // namespace term
