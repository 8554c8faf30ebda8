// How a tool ends when it is told to: every signal that would end it first removes the files it
// has not finished, then ends it as that signal would, so the exit status still names the signal.
// A broken standard error is no reason to end: messages to it never raise SIGPIPE.
#pragma once

#include <string>

#include "persist/file_replacement.h"

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no file the tool opens
// takes a standard stream's number and receives its messages.
void keepStandardStreams();

// Installs the handlers. toolName begins the line a stopped tool leaves on standard error;
// unfinished names what is lost, e.g. "song.wav not written".
void catchStopSignals(const std::string& toolName, const std::string& unfinished);

// Writes text to standard error whatever it leads to: a closed, broken or full stream loses the
// text and nothing else.
void writeStandardError(const std::string& text);

// A FileReplacement whose new file a stop signal removes. The file is created with the signals
// held off, so that none falls between its creation and its naming for the handler.
class StopSafeReplacement {
 public:
  StopSafeReplacement() = default;
  ~StopSafeReplacement() { abandon(); }
  StopSafeReplacement(const StopSafeReplacement&) = delete;
  StopSafeReplacement& operator=(const StopSafeReplacement&) = delete;

  bool begin(const char* path);
  int descriptor() const { return file_.descriptor(); }
  bool write(const void* bytes, size_t count) { return file_.write(bytes, count); }
  FileReplacement::Outcome commit();
  void abandon();

 private:
  FileReplacement file_;
};
