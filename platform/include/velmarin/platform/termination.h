// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), turned
// into what a close from the desktop is: a WM_CLOSE for each of the
// program's top-level windows, so the program ends the way its windows'
// close handling says, its files removed. The signal handler only writes a
// byte into a pipe; the message queue watches the pipe's other end while it
// waits and posts the close messages on the program's one thread. A modal
// dialog watches it too and closes as a close request would close it.
#pragma once

namespace velmarin::platform {

// Installs the handlers. A second signal of the same kind ends the program
// at once, as it would have without them, so a program that does not close
// can still be stopped.
void catch_termination_signals();

// The descriptor a wait for events also watches; -1 before
// catch_termination_signals.
int termination_wake_fd();

// Whether a termination signal came since the last call; empties the pipe.
bool take_termination_request();

// Whether a termination signal waits to be taken, leaving it for the one who
// takes it. A modal dialog closes for it without taking it, so that the
// program's loop, or the end of the start-up, still ends the program.
bool termination_requested();

}  // namespace velmarin::platform
