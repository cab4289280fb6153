#pragma once

#include <filesystem>
#include <iterator>
#include <vector>

namespace merovac {

// The parts of a path still to be walked, one at a time, for the walks that follow links
// themselves: a link's text goes in front of the rest. The root is the walker's to take
// (root_path()); "" and "." parts are skipped.
class PartsToWalk {
 public:
  explicit PartsToWalk(const std::filesystem::path& path) { putInFront(path); }

  bool empty() {
    while (!pending_.empty() && (pending_.back().empty() || pending_.back() == ".")) pending_.pop_back();
    return pending_.empty();
  }
  // Only after empty() said false.
  std::filesystem::path next() {
    std::filesystem::path part = std::move(pending_.back());
    pending_.pop_back();
    return part;
  }
  void putInFront(const std::filesystem::path& path) {
    const std::filesystem::path relative = path.relative_path();
    pending_.insert(pending_.end(), std::make_reverse_iterator(relative.end()),
                    std::make_reverse_iterator(relative.begin()));
  }

 private:
  std::vector<std::filesystem::path> pending_;  // the last part first
};

}  // namespace merovac
