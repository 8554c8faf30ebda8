// Running one job in a child process of its own, so that a plug-in that crashes, hangs or leaves
// threads and state behind costs only that job. The job answers through a pipe; the parent sees
// how the child ended.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

enum class ChildEnding {
  Finished,  // the job returned
  Refused,   // the job sent a reason
  Crashed,   // ended by a signal or an exit of its own before the job returned
  TimedOut,  // killed after the time allowed
};

struct ChildReport {
  ChildEnding ending = ChildEnding::Crashed;
  bool hasResult = false;
  std::string result;  // the bytes the job sent, when hasResult
  std::string reason;  // one line for every ending but Finished
};

// The child's side: what the job sends back. A result may be followed by more work (closing the
// plug-in, say) that can still fail without losing it.
class ChildChannel {
 public:
  explicit ChildChannel(int fd) : fd_(fd) {}
  void sendResult(const void* data, size_t bytes);
  // One line: why the job could not be done.
  void refuse(const std::string& reason);

 private:
  friend ChildReport runInChild(const std::function<void(ChildChannel&)>& job,
                                double timeoutSeconds, bool showOutput);
  void send(char kind, const void* data, size_t bytes);
  int fd_;
};

// Runs job in a forked child and waits for it at most timeoutSeconds. The child's standard output
// and error go to the parent's standard error when showOutput is set, else nowhere.
ChildReport runInChild(const std::function<void(ChildChannel&)>& job, double timeoutSeconds,
                       bool showOutput);
