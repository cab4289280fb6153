/*
 * Checks that detectNumberSeparators follows the locale named by the environment while the
 * process's own locale stays as it was. LC_ALL is switched around each check and then restored.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/number_separators.hpp"

namespace merovac {
namespace {

// Runs `check` with LC_ALL naming `localeName`, then puts the environment back.
template <typename Check>
void withLcAll(const char* localeName, Check check) {
  const char* old = std::getenv("LC_ALL");
  // Copied into a string because setenv may invalidate the pointer getenv returned; nullopt keeps
  // "unset" apart from "empty".
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("LC_ALL", localeName, 1);
  check();
  if (saved)
    setenv("LC_ALL", saved->c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST(DetectNumberSeparators, ReadsTheEnvironmentsLocaleWithoutChangingTheProcesss) {
  const std::string processLocale = setlocale(LC_NUMERIC, nullptr);
  withLcAll("C", [] {
    const NumberSeparators found = detectNumberSeparators();
    EXPECT_EQ(found.decimal, ".");
    EXPECT_EQ(found.thousands, "");
  });
  withLcAll("no_SUCH.locale", [] { EXPECT_EQ(detectNumberSeparators().decimal, "."); });
  // Probes whether the system has the German locale; without it these expectations are left out
  // rather than failed.
  const locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", locale_t(nullptr));
  if (german != locale_t(nullptr)) {
    freelocale(german);
    withLcAll("de_DE.UTF-8", [] {
      const NumberSeparators found = detectNumberSeparators();
      EXPECT_EQ(found.decimal, ",");
      EXPECT_EQ(found.thousands, ".");
    });
  }
  EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), processLocale);
}

}  // namespace
}  // namespace merovac
