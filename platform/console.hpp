#pragma once

#include <optional>
#include <string>
#include <vector>

namespace merovac {

// The command line's arguments after the program's name, in UTF-8 whatever the system's
// code page (on Windows read again from the wide command line; `argv` is in the ANSI code page).
std::vector<std::string> commandLineArguments(int argc, char** argv);

// On Windows, whose console leaves wildcards to the program, the paths that a pattern ("*",
// "?") in the last part of a command-line argument matches, as the system matches names:
// each the argument up to its last part followed by a matching name ("." and ".." aside), in
// no particular order; empty when nothing matches. nullopt for an argument without a
// pattern, and always on POSIX systems, whose shells expand patterns themselves.
std::optional<std::vector<std::string>> wildcardMatches(const std::string& argument);

// Called once at start, before any output: stdout and stderr carry the program's bytes as
// they are, UTF-8 with LF line ends on every system (no CR LF on Windows, so that a CSV
// written to stdout equals the one written to a file), and a Windows console shows them as UTF-8.
void prepareStandardStreams();

// Whether stderr is a terminal that understands "\r" and the escape that erases the rest of
// the line; on Windows a console that could be switched to virtual terminal processing.
bool stderrIsTerminal();

// Whether stdout is a terminal (on Windows a console), where binary output does not belong.
bool stdoutIsTerminal();

}  // namespace merovac
