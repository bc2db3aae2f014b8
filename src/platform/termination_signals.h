#pragma once

class QObject;

namespace pilo {

// Turns SIGTERM and SIGINT into a normal quit of the event loop, so that a polite terminate
// (from another copy, the updater or the session) runs the application's shutdown steps.
// Call once, on the main thread, after the application object exists.
void quitEventLoopOnTerminationSignals();

}  // namespace pilo
