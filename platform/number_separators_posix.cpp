/*
 * Reads both separators from a temporary locale object; if it cannot be created, the defaults
 * stand.
 */
#include <langinfo.h>
#include <locale.h>

#include "platform/number_separators.hpp"

namespace merovac {

NumberSeparators detectNumberSeparators() {
  NumberSeparators separators;
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
  if (user == locale_t(nullptr)) return separators;
  const std::string decimal = nl_langinfo_l(RADIXCHAR, user);
  if (!decimal.empty()) separators.decimal = decimal;
  separators.thousands = nl_langinfo_l(THOUSEP, user);
  // The texts nl_langinfo_l returns may go with the locale, so both are copied before this.
  freelocale(user);
  return separators;
}

}  // namespace merovac
