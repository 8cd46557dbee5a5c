// A destination for a program's results that is never left half-written.
// A regular file (or a name not yet taken) is written to a temporary file
// beside it, renamed over it only when everything was written: a failed run
// leaves the older file as it was. The replacement keeps the older file's
// permissions. A symbolic link is followed: its target is what is replaced,
// and the link stays. A target that is not a regular file (a FIFO, a
// terminal, /dev/null) and standard output are written in place. A signal
// that ends the program (SIGINT, SIGTERM, SIGHUP, unless the program ignores
// or handles it) removes the temporary file first.
#pragma once

#include <string>
#include <string_view>

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Opens `path`; "" or "-" is standard output. False, with one line in
  // `error` naming the path, when it cannot be written.
  bool open(const std::string& path, std::string& error);
  // Writes in place to an open descriptor the caller keeps; `name` labels errors.
  bool openDescriptor(int fd, const std::string& name, std::string& error);

  // Buffered; false once anything failed to write (the reason comes with commit).
  bool write(std::string_view bytes);

  // Writes what is buffered, closes, and puts a temporary file in place.
  // False, with one line in `error`, when any write failed; a temporary
  // file is then removed.
  bool commit(std::string& error);

  // Drops a temporary file, so that a failed run leaves no half-written output.
  void discard();

  // The temporary file while one is open ("" otherwise), for tests.
  const std::string& temporaryPath() const { return temporary_; }

 private:
  bool flush();
  void closeFile();

  int fd_ = -1;
  bool ownsFd_ = false;
  std::string name_;       // as the user gave it, for messages
  std::string target_;     // the file renamed over (symbolic links resolved)
  std::string temporary_;  // beside target_, when one is used
  std::string buffer_;
  int writeErrno_ = 0;  // the first write error
};
