#include "platform/c_number_locale.hpp"

#include <locale.h>

namespace merovac {

struct CNumberLocale::Saved {
  locale_t c;
  locale_t previous;
};

// newlocale fails only without memory; the thread then keeps its locale.
CNumberLocale::CNumberLocale() : saved_(nullptr) {
  const locale_t c = newlocale(LC_NUMERIC_MASK, "C", duplocale(LC_GLOBAL_LOCALE));
  if (c == locale_t(0)) return;
  saved_ = new Saved{c, uselocale(c)};
}

CNumberLocale::~CNumberLocale() {
  if (saved_ == nullptr) return;
  uselocale(saved_->previous);
  freelocale(saved_->c);
  delete saved_;
}

}  // namespace merovac
