#pragma once

#include <string>
#include <string_view>

// For the Windows implementations only: the wide (UTF-16) calls' text and our UTF-8.
namespace merovac::windows {

// Ill-formed input (a lone surrogate, a stray byte) becomes U+FFFD, never an error.
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

}  // namespace merovac::windows
