/*
 * Gives the program UTF-8 arguments, wildcard matches and untranslated output on Windows.
 * Arguments and file names come from the wide Win32 calls and are converted to UTF-8 at once. The
 * terminal checks ask for a console mode, which a file or a pipe does not have.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/console.hpp"
#include "platform/windows_text.hpp"

namespace merovac {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // Without the wide arguments the ANSI ones serve, unconverted.
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(windows::utf8FromWide(wide[i]));
  // The array and its strings are one block, freed by a single LocalFree.
  LocalFree(wide);
  return args;
}

std::optional<std::vector<std::string>> wildcardMatches(const std::string& argument) {
  // npos + 1 wraps to 0. For "C:\data\*.csv" this is 8, so the folder is "C:\data\"; a wildcard
  // before that point does not count.
  const std::size_t lastPart = argument.find_last_of("\\/:") + 1;  // 0 when there is none
  if (argument.find_first_of("*?", lastPart) == std::string::npos) return std::nullopt;
  const std::string folder = argument.substr(0, lastPart);
  std::vector<std::string> matches;
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(windows::systemPath(argument).c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return matches;
  // FindFirstFileExW has already filled in the first match, so it is taken before asking for the
  // next.
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") matches.push_back(folder + windows::utf8FromWide(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return matches;
}

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool stderrIsTerminal() {
  // _isatty holds for the NUL device too; only a console has a console mode.
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  // Leaves the mode switched on, so a true answer means escapes work from now on.
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool stdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace merovac
