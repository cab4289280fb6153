#pragma once

#include <string>
#include <string_view>

// For the Windows implementations only: the wide (UTF-16) calls' text and our UTF-8.
namespace merovac::windows {

// Ill-formed input (a lone surrogate, a stray byte) becomes U+FFFD, never an error.
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// A path for the system's wide calls. One whose full form reaches the classic limit of 260
// characters is given in the extended form ("\\?\C:\...", "\\?\UNC\server\share\..."), which
// the calls take at any length whatever the system's long-path setting; others as they are.
std::wstring systemPath(const std::wstring& path);
std::wstring systemPath(std::string_view utf8);

}  // namespace merovac::windows
