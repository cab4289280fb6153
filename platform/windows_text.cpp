/*
 * Converts text between UTF-8 and UTF-16 through the system's own calls, and uses this to spell
 * long paths so that the wide calls accept them.
 */
#include "platform/windows_text.hpp"

#include <windows.h>

#include <climits>

namespace merovac::windows {

std::wstring wideFromUtf8(std::string_view utf8) {
  // The calls take an int length and fail on 0, so empty text, or text beyond INT_MAX units, gives
  // an empty result.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

std::wstring systemPath(const std::wstring& path) {
  constexpr std::wstring_view extended = L"\\\\?\\", device = L"\\\\.\\", unc = L"\\\\";
  if (path.empty() || path.starts_with(extended) || path.starts_with(device)) return path;
  // Asked without a buffer, the call counts the closing null; the second call's length leaves it
  // out, so length >= size means that the path no longer fitted.
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  // A folder's classic limit leaves room for a file name of 8.3 characters in it.
  if (size == 0 || size < MAX_PATH - 12) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  if (full.starts_with(device)) return path;
  // The prefix takes the place of the two leading backslashes, so these are cut off first.
  if (full.starts_with(unc)) return std::wstring(extended) + L"UNC\\" + full.substr(unc.size());
  return std::wstring(extended) + full;
}

std::wstring systemPath(std::string_view utf8) { return systemPath(wideFromUtf8(utf8)); }

}  // namespace merovac::windows
