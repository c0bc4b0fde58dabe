#include "cdp/browser_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace quillet::browser_process {
namespace {

// The sweeper's script; $1 is the browser's process group, $2 the folder.
// Standard input is the pipe the host holds open: it reads end of file only
// once the host is gone (an orderly release ends the sweeper first). The
// browser group is then killed; its members need a moment to be reaped before
// the folder can no longer gain files.
constexpr const char* kSweeperScript =
    "PATH=/usr/bin:/bin\n"
    "while read -r line; do :; done\n"
    "kill -s KILL -- \"-$1\" 2>/dev/null\n"
    "n=0\n"
    "while kill -s 0 -- \"-$1\" 2>/dev/null && [ \"$n\" -lt 100 ]; do sleep 0.05; n=$((n + 1)); "
    "done\n"
    "rm -rf -- \"$2\"\n";

// Runs jobs on one thread that lives as long as the process (see the header:
// the parent-death signal follows the forking thread). All signals are
// blocked on it, so that the host's signals go to the host's own threads.
class Launcher {
 public:
  explicit Launcher(pid_t owner) : owner_(owner) {}
  pid_t owner() const { return owner_; }

  // Runs `job` there and returns once it has run; false, without running it,
  // when the thread cannot be started.
  bool run(const std::function<void()>& job) {
    std::unique_lock lock(mu_);
    if (!started_ && !start_thread()) return false;
    Pending pending{&job};
    queue_.push_back(&pending);
    work_cv_.notify_one();
    // A job is one fork and exec: it ends by itself.
    done_cv_.wait(lock, [&] { return pending.done; });
    return true;
  }

 private:
  struct Pending {
    const std::function<void()>* job;
    bool done = false;
  };

  bool start_thread() {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      std::thread([this] { loop(); }).detach();
      started_ = true;
    } catch (...) {}
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started_;
  }

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      // Idle until a launch: nothing else to watch.
      work_cv_.wait(lock, [&] { return !queue_.empty(); });
      Pending* pending = queue_.front();
      queue_.pop_front();
      lock.unlock();
      (*pending->job)();
      lock.lock();
      pending->done = true;
      done_cv_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<Pending*> queue_;
  bool started_ = false;
};

// The launcher of this process. A process forked from the host (without
// exec) has none of the host's threads: it gets its own launcher, and never
// touches the host's (whose lock may have been held at the fork).
Launcher& launcher() {
  static std::atomic<Launcher*> current{nullptr};
  const pid_t self = ::getpid();
  Launcher* seen = current.load();
  for (;;) {
    if (seen && seen->owner() == self) return *seen;
    // Never destroyed: its thread uses it until the process ends.
    auto* fresh = new Launcher(self);
    if (current.compare_exchange_strong(seen, fresh)) return *fresh;
    delete fresh;
  }
}

// Everything the child needs, prepared before the fork.
struct ChildPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdin_fd = -1;                  // -1: inherited
  const char* stderr_path = nullptr;  // null: the null device
  bool own_session = false;           // a new session (sweeper) or a new process group (browser)
  bool die_with_parent = false;
  pid_t parent = -1;
};

// The child between vfork and exec: async-signal-safe calls only, and nothing
// written to memory but the error slot (the memory is the parent's).
[[noreturn]] void run_child(const ChildPlan& plan, volatile int* exec_errno) {
  // Dispositions the host set (ignored SIGPIPE, its own handlers) are not the
  // child's; the launcher thread's blocked mask is not either.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) (void)::sigaction(sig, &dfl, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan.own_session) {
    (void)::setsid();
  } else {
    (void)::setpgid(0, 0);
  }
  if (plan.die_with_parent) {
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A host that died before the signal was armed would never send it.
    if (::getppid() != plan.parent) ::_exit(127);
  }

  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (plan.stdin_fd >= 0) (void)::dup2(plan.stdin_fd, 0);
  if (null_fd >= 0) (void)::dup2(null_fd, 1);
  int err_fd = plan.stderr_path
                   ? ::open(plan.stderr_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                   : -1;
  if (err_fd < 0) err_fd = null_fd;
  if (err_fd >= 0) (void)::dup2(err_fd, 2);
  // dup2 onto the same number keeps the close-on-exec flag: clear it.
  for (int fd = 0; fd <= 2; ++fd) (void)::fcntl(fd, F_SETFD, 0);

  ::execve(plan.path, plan.argv, plan.envp);
  *exec_errno = errno;
  ::_exit(127);
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// Starts one child; answers its id, or -1 with `error` set.
pid_t spawn(const ChildPlan& plan, int& error) {
  volatile int exec_errno = 0;
  // vfork: no copy of the host's memory (large for a Python host), and the
  // parent resumes only once the child has exec'd or given up.
  const pid_t pid = ::vfork();
  if (pid == 0) run_child(plan, &exec_errno);
  if (pid < 0) {
    error = errno;
    return -1;
  }
  if (exec_errno != 0) {
    error = exec_errno;
    reap(pid);
    return -1;
  }
  error = 0;
  return pid;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
#else
  (void)pid;
  return -1;
#endif
}

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<Started> start(const Spec& spec) {
  // Reported from here as well as from the child: a sanitizer that turns
  // vfork into fork keeps the child's report of a failed exec from us.
  if (::access(spec.executable.c_str(), X_OK) != 0) return EngineError::from_io(errno);
  std::vector<std::string> argv_texts;
  argv_texts.reserve(spec.args.size() + 1);
  argv_texts.push_back(spec.executable);
  argv_texts.insert(argv_texts.end(), spec.args.begin(), spec.args.end());
  const std::vector<char*> argv = pointers(argv_texts);
  const std::vector<char*> envp = pointers(spec.environment);
  // $1 (the browser's group) is filled in once the browser runs.
  std::vector<std::string> sweeper_args = {"/bin/sh",         "-c", kSweeperScript,
                                           "quillet-sweeper", "",   spec.sweep_dir};

  Started out;
  int error = 0;
  auto launch = [&](bool die_with_parent) {
    ChildPlan browser;
    browser.path = spec.executable.c_str();
    browser.argv = argv.data();
    browser.envp = envp.data();
    browser.stderr_path = spec.output_path.empty() ? nullptr : spec.output_path.c_str();
    browser.die_with_parent = die_with_parent;
    browser.parent = ::getpid();
    out.pid = spawn(browser, error);
    if (out.pid < 0) return;
    out.pidfd = open_pidfd(out.pid);
    if (spec.sweep_dir.empty()) return;

    int life[2];
    if (::pipe2(life, O_CLOEXEC) != 0) return;
    sweeper_args[4] = std::to_string(out.pid);
    const std::vector<char*> sweeper_argv = pointers(sweeper_args);
    ChildPlan sweeper;
    sweeper.path = "/bin/sh";
    sweeper.argv = sweeper_argv.data();
    sweeper.envp = envp.data();
    sweeper.stdin_fd = life[0];
    sweeper.own_session = true;  // out of the host's group: the terminal's Ctrl-C must not end it
    int sweeper_error = 0;
    out.sweeper = spawn(sweeper, sweeper_error);
    ::close(life[0]);
    if (out.sweeper < 0) {
      ::close(life[1]);
      return;
    }
    out.life_fd = life[1];
  };
  // Without the launcher thread the browser is forked here and cannot be
  // tied to this thread's life; the sweeper still ends it with the host.
  if (!launcher().run([&] { launch(true); })) launch(false);
  if (out.pid < 0) return EngineError::from_io(error);
  return out;
}

void stop_sweeper(Started& started) {
  if (started.sweeper > 0) {
    ::kill(started.sweeper, SIGKILL);
    reap(started.sweeper);
    started.sweeper = -1;
  }
  if (started.life_fd >= 0) {
    ::close(started.life_fd);
    started.life_fd = -1;
  }
}

std::vector<std::string> environment_with(const std::string& name, const std::string& value) {
  std::vector<std::string> out;
  const std::string prefix = name + "=";
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.substr(0, prefix.size()) == prefix) continue;
    out.emplace_back(text);
  }
  out.push_back(prefix + value);
  return out;
}

}  // namespace quillet::browser_process
