#pragma once

#include <filesystem>
#include <functional>
#include <string>

// What both systems' FileReplacement share; for the platform layer only.
namespace merovac::replacement {

// Error "Unable to create file "<path>"", its cause apart (Error::cause): the system's
// wording, or what the writer refuses ("a link in a shared folder").
[[noreturn]] void cannotCreate(const std::string& path, const std::string& cause);
// Error "Unable to write file "<path>": <cause>", the cause as the system words it.
[[noreturn]] void cannotWrite(const std::string& path, const std::string& cause);

std::filesystem::path folderOf(const std::filesystem::path& path);

enum class Creation { Created, NameTaken, Failed };

// What an attempt to create a file gave; with Failed the system's cause.
struct CreationResult {
  Creation creation;
  std::string cause;
};

// The name of the new file that `create` made beside `target` under a temporary name for it,
// tried under other names while the name is taken. Error "Unable to create file "<path>""
// with the cause when `create` fails otherwise, or when a hundred names were all taken.
std::filesystem::path createTemporaryFor(
    const std::filesystem::path& target, const std::string& path,
    const std::function<CreationResult(const std::filesystem::path& name)>& create);

}  // namespace merovac::replacement
