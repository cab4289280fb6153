#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace merovac {

// An output stream whose text replaces a file through the safe writer (safe_write.hpp), for
// tables and pages written piece by piece: it goes to the temporary file as it comes, and
// only commit() puts it in place, so a run that is stopped part-way leaves the old file
// whole. A failed write makes the stream bad; commit() then raises the writer's Error.
class ReplacementStream : public std::ostream {
 public:
  // Error "Unable to create file "<path>"" as FileReplacement.
  explicit ReplacementStream(const std::string& path);
  ~ReplacementStream() override;

  void commit();

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

}  // namespace merovac
