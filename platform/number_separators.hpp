#pragma once

#include <string>

namespace merovac {

// The separators of the user's number format. `decimal` is never empty; `thousands` may be.
// Both are UTF-8 and may be longer than one byte.
struct NumberSeparators {
  std::string decimal = ".";
  std::string thousands;
};

// The user's number settings as found now: on POSIX systems the LC_NUMERIC locale the
// environment names (LC_ALL, LC_NUMERIC, LANG), read through a private locale object so that
// the process's own C locale stays as it is; on Windows the user's regional settings. A
// locale that is not installed, or gives no decimal separator, yields ".".
NumberSeparators detectNumberSeparators();

}  // namespace merovac
