// A destination for a program's results that is never left half-written:
// the one writer of files in this project (data/output_path.h says which
// paths it takes, and how).
//
// Replacing (open): a regular file, or a name not yet taken, is written to a
// temporary file beside it and renamed over it only when everything was
// written, so a failed run leaves the older file as it was. The replacement
// keeps the older file's permissions. A name the user gave may be a symbolic
// link, which is followed (its target is replaced and the link stays), a FIFO,
// a terminal or /dev/null (written in place), or standard output ("" or "-");
// a file the user could not write is refused. A program's own file must be a
// regular file or not there yet.
//
// At offsets (reserve, writeAt): a file being replaced may also take the
// rest of its bytes at known offsets, written by many threads at once: once
// the caller knows how many bytes follow what write() gave, reserve() makes
// room for them (a full disk fails there, before any of them is written),
// and every range is then written where it belongs; commit checks that each
// reserved byte came.
//
// In place (openInPlace): a program's own file truncated or appended to, for
// a file that must keep its identity (a lock is held on it) and gets a few
// bytes at a time; each commit has them in the file.
//
// A signal that ends the program (SIGINT, SIGTERM, SIGHUP, unless the
// program ignores or handles it) removes a temporary file first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/output_path.h"

namespace apriori::data {

enum class InPlace { kTruncate, kAppend };

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Opens `path` to replace it when committed; for a user's name "" or "-"
  // is standard output. False, with one line in `error` naming the path,
  // when it cannot be written.
  bool open(const std::string& path, std::string& error, PathOwner owner = PathOwner::kUser);
  // Opens a program's own file to write into it as it is (created when missing).
  bool openInPlace(const std::string& path, InPlace how, std::string& error);
  // Writes in place to an open descriptor the caller keeps; `name` labels errors.
  bool openDescriptor(int fd, const std::string& name, std::string& error);

  // Buffered; false once anything failed to write (the reason comes with commit).
  bool write(std::string_view bytes);

  // True for a file being replaced, whose bytes may go at offsets.
  bool positionable() const { return !temporary_.empty() && fd_ >= 0; }
  // The bytes write() has taken so far.
  std::uint64_t written() const { return written_; }
  // The file will hold exactly `bytes` more after those of write(), given
  // by writeAt(); nothing more may come by write(). Takes the room on disk
  // where the file system can. False once anything failed (the reason comes
  // with commit).
  bool reserve(std::uint64_t bytes);
  // Bytes at `offset` from the start of the file, inside the reserved
  // range; any thread, at the same time as others. False once anything
  // failed.
  bool writeAt(std::uint64_t offset, std::string_view bytes);

  // Writes what is buffered, closes, and puts a temporary file in place.
  // False, with one line in `error`, when any write failed; a temporary
  // file is then removed.
  //
  // The rename is the point of no return: once it is done the older file is
  // gone, and commit returns true. A caller must then report the run as the
  // success it is, whatever arrives afterwards (a signal, say): a false
  // "nothing was written" after a rename would make whoever trusts a failing
  // status lose the older file. Anything that may still call the run off
  // goes into the gate, which commit consults last, before the rename.
  bool commit(std::string& error);

  // Asked once by commit after every byte is written and before the output
  // is put in place (the rename, or the last bytes written in place): a
  // non-empty reason calls the commit off, and commit fails with it as any
  // failed write would (an older file stays). Empty: no gate.
  using CommitGate = std::function<std::string()>;
  void setCommitGate(CommitGate gate) { gate_ = std::move(gate); }

  // Drops a temporary file, so that a failed run leaves no half-written output.
  void discard();

  // The temporary file while one is open ("" otherwise): where another
  // program (gnuplot) may write what commit then puts in place.
  const std::string& temporaryPath() const { return temporary_; }

  // The reason of the last failure alone, without "cannot write PATH: ".
  const std::string& reason() const { return reason_; }

  // Whether it writes to a terminal (standard output, or -o /dev/tty).
  bool isTerminal() const;

 private:
  bool fail(const std::string& reason, std::string& error);
  bool passGate(std::string& error);
  bool flush();
  void closeFile();

  int fd_ = -1;
  bool ownsFd_ = false;
  std::string name_;       // as the caller gave it, for messages
  std::string target_;     // the file renamed over (symbolic links resolved)
  std::string temporary_;  // beside target_, when one is used
  int removalSlot_ = -1;   // the temporary file's place in the signal helper
  std::string buffer_;
  std::atomic<int> writeErrno_{0};  // the first write error
  std::string reason_;
  CommitGate gate_;
  std::uint64_t written_ = 0;             // bytes taken by write()
  std::uint64_t reserved_ = 0;            // and after them, by writeAt()
  bool sized_ = false;                    // reserve() was called
  std::atomic<std::uint64_t> placed_{0};  // bytes writeAt() wrote
};

}  // namespace apriori::data
