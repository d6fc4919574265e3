#pragma once
// A test's work in a child process of its own, which reports back through a pipe: for what
// must not reach the test's own process (a limit, a mount namespace, an end of the program).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

struct ChildReport {
  std::string report; // what the child's work gave
  int status = -1;    // the child's end as wait4 tells it; -1 when there was no child
  rusage usage{};     // what the child used (ru_maxrss: its largest resident size, KiB)
};

// Runs work in a child and waits for the child's end: 0, or 97 where its report could not be
// written.
inline ChildReport ReportOfChild(const std::function<std::string()>& work) {
  ChildReport child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string report = work();
    _exit(write(fds[1], report.data(), report.size()) < 0 ? 97 : 0);
  }
  close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) child.report.append(buffer, size_t(n));
  close(fds[0]);
  if (pid > 0) wait4(pid, &child.status, 0, &child.usage);
  return child;
}
