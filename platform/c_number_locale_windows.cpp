#include "platform/c_number_locale.hpp"

#include <locale.h>

#include <string>

namespace merovac {

struct CNumberLocale::Saved {
  int threadMode;
  std::string numeric;
};

// The C runtime's locale becomes this thread's own before it is changed, so that the others
// keep theirs.
CNumberLocale::CNumberLocale() : saved_(nullptr) {
  const int threadMode = _configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  const char* numeric = setlocale(LC_NUMERIC, nullptr);
  saved_ = new Saved{threadMode, numeric != nullptr ? numeric : "C"};
  setlocale(LC_NUMERIC, "C");
}

CNumberLocale::~CNumberLocale() {
  setlocale(LC_NUMERIC, saved_->numeric.c_str());
  _configthreadlocale(saved_->threadMode);
  delete saved_;
}

}  // namespace merovac
