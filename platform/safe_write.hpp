#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace merovac {

// The one way this program writes a file: settings, pictures, overlays, tables and reports.
//
// The content goes to a new temporary file in the target's folder, created exclusively and
// readable by its owner only, under a hidden name of the target's name (shortened so that it
// always fits) and a random suffix, retried on a collision. Once written whole it is flushed
// to disk, given the old file's permissions (a new file: 0666 less the umask), renamed over
// the target, and the folder is flushed. Until then the old file is untouched: a failure or
// an interruption at any point leaves it whole, and no reader ever sees part of the new one.
//
// Refused with Error "Unable to create file "<path>"", writing nothing; the Error's cause
// (Error::cause) says why, in the system's words where the system refused:
// - a target that is not a regular file;
// - a target file or folder that is read-only: not writable for this process, or without
//   any write permission bit, which holds for the superuser too;
// - in a folder that other users can change (one that everyone may write to, such as the
//   system's temporary folder, or another user's folder at or below a sticky folder): a
//   symbolic link that neither this user nor the superuser made, anywhere along the path (a
//   folder on the way as well as the file), and a file of another user to be replaced;
// - a loop of links, or a ".." after a file (no folder to go back to);
// - on POSIX systems, a folder that was swapped between its check and its opening;
// - on Windows, a device name (NUL, CON, PRN, AUX, COM1..9, LPT1..9, with any extension)
//   as any part of the path.
// Any other link is followed: its target is replaced, or created when missing; the link stays.
// A path as long as the system allows for the target works: the temporary file is made by
// its name in the folder. A failed write, flush or rename: Error "Unable to write file
// "<path>": <cause>", the cause as the system words it ("No space left on device"; past the
// file size limit writeErrorCause's).
class FileReplacement {
 public:
  // Checks the target and creates the temporary file.
  explicit FileReplacement(const std::string& path);
  // Without commit() the temporary file is removed and the target stays as it was.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends to the new content.
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);
  // Puts the new content in place of the target. Nothing can be written after it.
  void commit();

 private:
  struct Temporary;
  std::unique_ptr<Temporary> temporary_;
};

// Refuses, with FileReplacement's Error, a path that FileReplacement would refuse, creating
// nothing: for an output whose folders the run may still have to create, a missing folder
// on the way counts as one to be made in the nearest existing folder, which must be writable.
void checkReplaceable(const std::string& path);

// Replaces a file's content with `bytes` or `text` as a whole, through a FileReplacement.
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);
void writeFileText(const std::string& path, std::string_view text);

// The system's words for the error (errno) of a failed write; "file size limit reached" for
// one past the process's file size limit (ulimit -f).
std::string writeErrorCause(int error);

// From the call on, an interrupt, termination, hang-up, quit or broken-pipe signal first
// removes the temporary files of the replacements not yet committed, whatever thread creates
// them meanwhile, then ends the process as the signal would have; the file-size signal is
// ignored, so that a write past the limit fails as any failed write does. For a program
// that does not handle these signals itself, such as the command line.
void removeTemporaryFilesOnTermination();

}  // namespace merovac
