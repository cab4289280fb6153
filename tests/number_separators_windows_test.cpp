#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/number_separators.hpp"

namespace merovac {
namespace {

// Sets one of the user's regional settings for the test's duration; the old value comes back.
class UserNumberSetting {
 public:
  UserNumberSetting(LCTYPE item, const wchar_t* value) : item_(item) {
    wchar_t old[16];
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, old, int(std::size(old)));
    saved_ = length > 0 && SetLocaleInfoW(LOCALE_USER_DEFAULT, item, value);
    if (saved_) old_ = old;
  }
  ~UserNumberSetting() {
    if (saved_) SetLocaleInfoW(LOCALE_USER_DEFAULT, item_, old_.c_str());
  }
  bool isSet() const { return saved_; }

 private:
  LCTYPE item_;
  std::wstring old_;
  bool saved_ = false;
};

TEST(DetectNumberSeparators, ReadsTheUsersRegionalSettingsInUtf8) {
  const UserNumberSetting decimal(LOCALE_SDECIMAL, L"\u066B");     // Arabic decimal separator
  const UserNumberSetting thousands(LOCALE_STHOUSAND, L"\u00A0");  // no-break space
  if (!decimal.isSet() || !thousands.isSet()) GTEST_SKIP() << "regional settings not writable";
  const NumberSeparators found = detectNumberSeparators();
  EXPECT_EQ(found.decimal, "\xD9\xAB");
  EXPECT_EQ(found.thousands, "\xC2\xA0");
}

}  // namespace
}  // namespace merovac
