#pragma once

#include <filesystem>
#include <functional>
#include <string>

// What both systems' FileReplacement share; for the platform layer only.
namespace merovac::replacement {

[[noreturn]] void cannotCreate(const std::string& path);
// Error "Unable to write file "<path>": <cause>", the cause as the system words it.
[[noreturn]] void cannotWrite(const std::string& path, const std::string& cause);

std::filesystem::path folderOf(const std::filesystem::path& path);

enum class Creation { Created, NameTaken, Failed };

// The name of the new file that `create` made beside `target` under a temporary name for it,
// tried under other names while the name is taken. Error "Unable to create file "<path>""
// when `create` fails otherwise, or when a hundred names were all taken.
std::filesystem::path createTemporaryFor(
    const std::filesystem::path& target, const std::string& path,
    const std::function<Creation(const std::filesystem::path& name)>& create);

}  // namespace merovac::replacement
