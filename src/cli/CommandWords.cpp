/*
 * Cuts a typed text into words, fills placeholders inside words already cut, and joins words into
 * one quoted line for display. Since filling works on finished words, blanks or quotes in a value
 * cannot change how many words there are. Splitting reports failure through error and then leaves
 * words empty.
 */
#include "cli/CommandWords.h"

#include <algorithm>

namespace cli {

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

CommandWords splitCommandWords(std::string_view text)
{
    CommandWords out;
    std::string word;
    // Kept apart from word.empty() so that an empty pair of quotes still makes an argument: a '' b
    // gives three words, the second empty.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (blank(c)) {
            if (inWord) {
                out.words.push_back(std::move(word));
                // A moved-from string has no specified content, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (i + 1 == text.size()) {
                out.error = "末尾的反斜杠后缺少字符";
                out.words.clear();
                return out;
            }
            word += text[++i];
        } else if (c == '\'' || c == '"') {
            const std::size_t opened = i;
            // Quoted text goes on with the current word: ab'c d'e is the one word abc de. The loop
            // stops on the closing quote, which the outer ++i steps over.
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (c == '"' && text[i] == '\\' && i + 1 < text.size() &&
                    (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    ++i;
                }
                word += text[i];
            }
            if (i == text.size()) {
                out.error = std::string("第 ") + std::to_string(opened + 1) + " 个字符处的引号 " +
                            c + " 没有闭合";
                out.words.clear();
                return out;
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        out.words.push_back(std::move(word));
    }
    // Reached for empty or all-blank text; a lone '' passes, as it made one empty word.
    if (out.words.empty()) {
        out.error = "缺少命令";
    }
    return out;
}

std::vector<std::string> substituteWords(const std::vector<std::string>& words,
                                         const Placeholders& values)
{
    std::vector<std::string> out;
    out.reserve(words.size());
    for (const std::string& word : words) {
        std::string made;
        for (std::size_t i = 0; i < word.size();) {
            bool replaced = false;
            if (word[i] == '{') {
                for (const auto& [name, value] : values) {
                    // i + 1 is at most word.size(), which compare accepts, so a { at the end of a
                    // word just fails to match.
                    if (word.compare(i + 1, name.size(), name) == 0 &&
                        i + 1 + name.size() < word.size() && word[i + 1 + name.size()] == '}') {
                        made += value;
                        // Skips the name and both braces, 6 characters for {port}. The value is
                        // not searched again, so braces inside it stay.
                        i += name.size() + 2;
                        replaced = true;
                        break;
                    }
                }
            }
            // An unknown or unclosed {name} is copied as typed, one character at a time.
            if (!replaced) {
                made += word[i++];
            }
        }
        out.push_back(std::move(made));
    }
    return out;
}

std::string shownCommand(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words) {
        if (!out.empty()) {
            out += ' ';
        }
        // An empty word must count as not plain, or it would vanish from the line instead of
        // showing as ''.
        const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_' || c == '.' || c == '/' || c == '=' || c == ':' ||
                   c == ',' || c == '+' || c == '@' || static_cast<unsigned char>(c) >= 0x80;
        });
        if (plain) {
            out += word;
            continue;
        }
        out += '\'';
        for (const char c : word) {
            // Nothing can be escaped inside single quotes, so the quote is closed, \' written and
            // the quote opened again: it's becomes 'it'\''s'.
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        out += '\'';
    }
    return out;
}

} // namespace cli
