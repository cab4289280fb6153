/*
 * Holds the parts of safe writing that need no system calls: the refusal errors, the search for a
 * free temporary name and the whole-file helpers. The helpers create a FileReplacement, write to
 * it and commit, in that order.
 */
#include "platform/safe_write.hpp"

#include "platform/error.hpp"
#include "platform/safe_write_shared.hpp"
#include "platform/temporary_name.hpp"
#include "platform/utf8_path.hpp"

namespace merovac {

namespace replacement {

namespace fs = std::filesystem;

void cannotCreate(const std::string& path, const std::string& cause) {
  throw Error("Unable to create file \"" + path + "\"", cause);
}

void cannotWrite(const std::string& path, const std::string& cause) {
  throw Error("Unable to write file \"" + path + "\": " + cause);
}

// A bare "report.csv" has no parent path, and its folder is then ".".
fs::path folderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// Hands `create` a bare name, not a path, and returns the one it created. Only a taken name leads
// to another try, 101 in all; another failure ends the search at once.
fs::path createTemporaryFor(const fs::path& target, const std::string& path,
                            const std::function<CreationResult(const fs::path&)>& create) {
  const std::string name = utf8FromPath(target.filename());
  for (int attempt = 0; attempt <= 100; ++attempt) {
    const fs::path file = pathFromUtf8(temporaryNameFor(name));
    const CreationResult result = create(file);
    if (result.creation == Creation::Created) return file;
    if (result.creation == Creation::Failed) cannotCreate(path, result.cause);
  }
  cannotCreate(path, "every temporary name beside it is taken");
}

}  // namespace replacement

void FileReplacement::write(std::string_view text) {
  // The cast selects the byte overload; with a char pointer the braces would make a string_view
  // and call this function again.
  write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  FileReplacement replacement(path);
  // If this throws, commit() is not reached and the destructor removes the temporary file.
  replacement.write(bytes);
  replacement.commit();
}

void writeFileText(const std::string& path, std::string_view text) {
  writeFileBytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace merovac
