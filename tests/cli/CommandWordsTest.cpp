/*
 * Checks the path of a turntable command from one line of text to the words of a program call.
 * cli::splitCommandWords cuts the line or gives an error, cli::substituteWords then fills in the
 * placeholders, and cli::shownCommand turns words back into a line. Cutting comes before filling
 * in, so a value cannot add words.
 */
#include "cli/CommandWords.h"

#include <gtest/gtest.h>

namespace {

using Words = std::vector<std::string>;

// A turntable's command cut into words as a shell would cut them, with
// nothing of a shell's meaning.
TEST(CommandWords, CutAsAShellCutsWordsWithoutAShellsMeaning)
{
    // Inside double quotes a backslash is dropped only before a quote or another backslash, so \n
    // stays two characters. Quoted and bare pieces that touch form one word, and '' is a word of
    // its own, though empty.
    const struct
    {
        const char* text;
        Words words;
    } cases[] = {
        {"turn {angle} {direction}", {"turn", "{angle}", "{direction}"}},
        {"  a \t b\n c  ", {"a", "b", "c"}},
        {"'/opt/my turntable/turn' --to={angle}", {"/opt/my turntable/turn", "--to={angle}"}},
        {R"(say "a \"b\" c \\ \n")", {"say", R"(a "b" c \ \n)"}},
        {R"(x\ y 'it'\''s')", {"x y", "it's"}},
        {"a'b'\"c\"", {"abc"}},
        {"'' x", {"", "x"}},
        {"a | b > c; $HOME `id` *", {"a", "|", "b", ">", "c;", "$HOME", "`id`", "*"}},
        {"转台 {angle}", {"转台", "{angle}"}},
    };
    for (const auto& c : cases) {
        const cli::CommandWords cut = cli::splitCommandWords(c.text);
        EXPECT_EQ(cut.error, "") << c.text;
        EXPECT_EQ(cut.words, c.words) << c.text;
    }
}

TEST(CommandWords, WhatIsNoCommandIsRefusedWithTheReason)
{
    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "缺少命令"},
        {"   ", "缺少命令"},
        {"turn 'x", "第 6 个字符处的引号 ' 没有闭合"},
        {"turn \"x", "引号 \" 没有闭合"},
        {"turn x\\", "反斜杠"},
    };
    for (const auto& c : cases) {
        const cli::CommandWords cut = cli::splitCommandWords(c.text);
        // After an error no words are left, not even the "turn" that stood before the open quote.
        EXPECT_TRUE(cut.words.empty()) << c.text;
        EXPECT_NE(cut.error.find(c.says), std::string::npos) << c.text << ": " << cut.error;
    }
}

// A value goes into the word it stands in and never makes words of its own
// or anything a program would take as more than a value.
TEST(CommandWords, PlaceholdersAreReplacedInsideTheirWords)
{
    const cli::Placeholders values{{"angle", "30.0"}, {"direction", "ccw"}};
    // Unknown, unclosed and empty placeholders stay as written. In {{angle}} only the inner pair
    // is replaced, which leaves {30.0}.
    EXPECT_EQ(
        cli::substituteWords({"turn", "{angle}", "--dir={direction}", "{angle}{angle}", "{unknown}",
                              "{angle", "{}", "{{angle}}"},
                             values),
        (Words{"turn", "30.0", "--dir=ccw", "30.030.0", "{unknown}", "{angle", "{}", "{30.0}"}));
    EXPECT_EQ(cli::substituteWords({"echo", "{angle}"}, {{"angle", "1; rm -rf / 'x'"}}),
              (Words{"echo", "1; rm -rf / 'x'"}));
}

TEST(CommandWords, ShownAsAShellWouldReadThemBack)
{
    const Words words{"/opt/my turntable/turn", "it's", "--to=30.0", "", "cw"};
    EXPECT_EQ(cli::shownCommand(words), R"('/opt/my turntable/turn' 'it'\''s' --to=30.0 '' cw)");
    // The empty word survives the way back only because it is shown as ''.
    EXPECT_EQ(cli::splitCommandWords(cli::shownCommand(words)).words, words);
}

} // namespace
