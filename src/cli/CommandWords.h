#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// A command typed as one text, cut into the program and its arguments the
// way a POSIX shell cuts words, with no shell run and nothing of a shell's
// meaning: blanks separate words; '…' keeps what it holds as it stands;
// "…" too, but for \" and \\; a backslash outside quotes keeps the next
// character. Pipes, redirections, variables and globs are plain characters.
struct CommandWords
{
    std::vector<std::string> words;
    std::string error; // why the text is no command, in the window's language
};
CommandWords splitCommandWords(std::string_view text);

// Each "{name}" replaced by its value inside every word. A value is never
// cut into words, and whatever it holds reaches the program as it stands.
using Placeholders = std::vector<std::pair<std::string_view, std::string>>;
std::vector<std::string> substituteWords(const std::vector<std::string>& words,
                                         const Placeholders& values);

// The words as a shell would read them back, quoted where they need it: for
// messages that show the command run.
std::string shownCommand(const std::vector<std::string>& words);

} // namespace cli
