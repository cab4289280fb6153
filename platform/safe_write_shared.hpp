#pragma once

#include <filesystem>
#include <functional>
#include <string>

// What both systems' FileReplacement share; for the platform layer only.
namespace merovac::replacement {

[[noreturn]] void cannotCreate(const std::string& path);
[[noreturn]] void cannotWrite(const std::string& path);

std::filesystem::path folderOf(const std::filesystem::path& path);

enum class Creation { Created, NameTaken, Failed };

// The new file that `create` made in `target`'s folder under a temporary name for `target`,
// tried under other names while the name is taken. Error "Unable to create file "<path>""
// when `create` fails otherwise, or when a hundred names were all taken.
std::filesystem::path createTemporaryFor(
    const std::filesystem::path& target, const std::string& path,
    const std::function<Creation(const std::filesystem::path&)>& create);

}  // namespace merovac::replacement
