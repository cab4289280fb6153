#include <windows.h>

#include "platform/number_separators.hpp"
#include "platform/windows_text.hpp"

namespace merovac {
namespace {

// One of the user's number settings; empty when it cannot be read.
std::string userLocaleText(LCTYPE item) {
  wchar_t text[16];  // the settings dialog allows at most three characters
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, text, int(std::size(text)));
  if (length <= 1) return {};
  return windows::utf8FromWide(std::wstring_view(text, std::size_t(length - 1)));
}

}  // namespace

NumberSeparators detectNumberSeparators() {
  NumberSeparators separators;
  const std::string decimal = userLocaleText(LOCALE_SDECIMAL);
  if (!decimal.empty()) separators.decimal = decimal;
  separators.thousands = userLocaleText(LOCALE_STHOUSAND);
  return separators;
}

}  // namespace merovac
