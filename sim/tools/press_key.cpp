// Shows a program that runs until a key is pressed, with nobody at a keyboard: the
// program gets a pseudo-terminal of its own as standard input (the controlling
// terminal of a new session, so the user's terminal is never switched), its output
// passes through, and once it has shown LINES lines a key is typed on its terminal.
//
//   press_key LINES PROGRAM [ARGUMENTS...]
//
// Lines rewritten in place (ending in a carriage return) are shown one per line
// and count like any other. When the lines do not come within 20 seconds the key
// is typed anyway. The exit status is the program's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPatienceMilliseconds = 20000;
constexpr char kKey = 'q';

int fail(const char* what) {
  std::fprintf(stderr, "press_key: %s: %s\n", what, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long lines = argc > 2 ? std::strtol(argv[1], &end, 10) : -1;
  if (argc < 3 || lines < 0 || *end != '\0') {
    std::fprintf(stderr, "usage: %s LINES PROGRAM [ARGUMENTS...]\n", argc > 0 ? argv[0] : "press_key");
    return 2;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail("pseudo-terminal");
  const char* name = ::ptsname(master);
  const int terminal = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (terminal < 0) return fail("pseudo-terminal");
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return fail("pipe");

  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    ::setsid();
    ::dup2(terminal, STDIN_FILENO);
    ::ioctl(STDIN_FILENO, TIOCSCTTY, 0);
    ::dup2(output[1], STDOUT_FILENO);
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "press_key: cannot run %s: %s\n", argv[2], std::strerror(errno));
    ::_exit(127);
  }
  ::close(terminal);
  ::close(output[1]);

  long shown = 0;
  char previous = '\0';
  bool pressed = false;
  const auto press = [&] {
    if (pressed) return;
    pressed = true;
    [[maybe_unused]] const ssize_t n = ::write(master, &kKey, 1);
  };
  if (lines == 0) press();
  for (;;) {
    pollfd ready{output[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, pressed ? -1 : kPatienceMilliseconds);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      press();
      continue;
    }
    char buffer[4096];
    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      // "\r\n" ends one line.
      const bool second_half = c == '\n' && previous == '\r';
      previous = c;
      if (second_half) continue;
      std::putchar(c == '\r' ? '\n' : c);
      if ((c == '\r' || c == '\n') && ++shown >= lines) press();
    }
    std::fflush(stdout);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
