#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_buffer.hpp"

namespace merovac {

// A regular file opened for reading, read from its start in pieces of a size the caller
// chooses, so that no more of a file is ever held than its reader needs: a huge or endless
// file costs no memory of its own. A folder, a pipe or a device is refused at opening, and
// is never waited on.
class InputFile {
 public:
  // Error "Unable to open file "<path>"" when the file cannot be opened (missing, no
  // access) or is not a regular file.
  explicit InputFile(const std::string& path);
  // The same, but nothing when the file does not exist (nor a folder on its way).
  static std::optional<InputFile> openIfPresent(const std::string& path);
  ~InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;

  // The file's size when it was opened.
  std::uint64_t size() const;
  // Reads up to `count` more bytes and appends them to `bytes`; fewer only at the end of the
  // file. Returns how many were read. A read error: Error "Unable to open file "<path>"".
  // `bytes` grows once by what the file had left when it was opened, further only by what a
  // file that has grown since holds beyond it.
  std::size_t read(std::vector<std::uint8_t>& bytes, std::size_t count);
  std::size_t read(ByteBuffer& bytes, std::size_t count);
  // Passes over the next `count` bytes without reading them.
  void skip(std::uint64_t count);
  // Reads up to `count` bytes at `offset` from the file's start to `to`; fewer only at the
  // end of the file; nothing on a read error (readFailed() throws its Error). Safe on several
  // threads at once; read() and skip() are not to be used after it.
  std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* to, std::size_t count);
  [[noreturn]] void readFailed() const;

 private:
  struct Handle;
  explicit InputFile(std::unique_ptr<Handle> handle);
  template <typename Bytes>
  std::size_t readInto(Bytes& bytes, std::size_t count);
  std::unique_ptr<Handle> handle_;
};

}  // namespace merovac
