// Starting a local browser as a child that cannot outlive its host.
//
// `start` runs the browser in a process group of its own with the parent-death
// signal set to SIGKILL, so the browser dies with the host however the host
// ends (SIGKILL, os._exit, a crash), not only at an orderly release. Next to it
// runs a sweeper: a small shell that waits on a pipe only the host holds open
// and, once the host is gone without stopping it first, kills the browser's
// process group and removes the browser's folder. `stop_sweeper` ends the
// sweeper at an orderly release, before the host ends the browser itself.
//
// Every fork happens on one process-wide launcher thread that never ends:
// the parent-death signal follows the thread that forked, not the process, so
// a browser forked on a host thread that finishes (a Python worker running
// init) would otherwise be killed with that thread. Between fork and exec the
// child runs async-signal-safe code only.
//
// Linux only (prctl, pidfd); all functions may run on any thread at once.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "engine/error.h"

namespace quillet::browser_process {

// What to start.
struct Spec {
  std::string executable;
  std::vector<std::string> args;         // after the executable
  std::vector<std::string> environment;  // the whole environment, "NAME=value" entries
  // Standard error goes to this file (created owner-only, truncated); standard
  // output goes to the null device, standard input is inherited.
  std::string output_path;
  // The folder the sweeper removes once the host is gone; none when empty.
  std::string sweep_dir;
};

// A started browser. The caller owns the descriptors and both processes.
struct Started {
  pid_t pid = -1;
  // A process descriptor of the browser (readable once it exits); -1 when the
  // kernel offers none.
  int pidfd = -1;
  // The sweeper and the pipe end it watches; -1 when none could be started
  // (then nothing removes the folder if the host dies).
  pid_t sweeper = -1;
  int life_fd = -1;
};

// Starts the browser. Fails with kind io and the system's text of the error of
// the fork or of the exec ("No such file or directory (os error 2)").
Result<Started> start(const Spec& spec);

// Ends the sweeper without letting it act and reaps it; closes the pipe end.
// Safe on a record without a sweeper. Call before the browser itself is ended.
void stop_sweeper(Started& started);

// The environment `environ` holds with NAME set to `value` (every earlier
// entry for NAME dropped).
std::vector<std::string> environment_with(const std::string& name, const std::string& value);

}  // namespace quillet::browser_process
