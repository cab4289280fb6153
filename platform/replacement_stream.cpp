/*
 * Joins the standard stream machinery to FileReplacement: text gathers in a fixed buffer and goes
 * to the temporary file when that fills, on a flush, or at commit. The first write Error is kept
 * for commit to throw, since the stream's own state cannot carry its message.
 */
#include "platform/replacement_stream.hpp"

#include <array>
#include <optional>
#include <streambuf>

#include "platform/error.hpp"
#include "platform/safe_write.hpp"

namespace merovac {

class ReplacementStream::Buffer : public std::streambuf {
 public:
  explicit Buffer(const std::string& path) : file_(path) {
    setp(space_.data(), space_.data() + space_.size());
  }

  void commit() {
    if (!drain()) throw *error_;
    file_.commit();
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  // Hands the buffered text to the file; false, keeping the first error, when that fails.
  bool drain() {
    // After a failure nothing more is written, so later text cannot follow a gap.
    if (error_) return false;
    try {
      file_.write(std::string_view(pbase(), std::size_t(pptr() - pbase())));
    } catch (const Error& e) {
      error_ = e;
      return false;
    }
    setp(space_.data(), space_.data() + space_.size());
    return true;
  }

  FileReplacement file_;
  std::array<char, 65536> space_{};
  std::optional<Error> error_;
};

ReplacementStream::ReplacementStream(const std::string& path)
    : std::ostream(nullptr), buffer_(std::make_unique<Buffer>(path)) {
  // The base is built before buffer_ and so starts with a null buffer; setting the real one also
  // clears the bad state this caused.
  rdbuf(buffer_.get());
}

ReplacementStream::~ReplacementStream() = default;

void ReplacementStream::commit() { buffer_->commit(); }

}  // namespace merovac
