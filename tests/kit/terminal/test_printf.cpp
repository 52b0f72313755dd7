// Formatted output with colour codes.
#include "terminal_fixture.h"

#include <portico/portico.h>
#include "kit/kernel/ptutil.h"

namespace {

using PrintfTest = TerminalTest;

// Checks how colour descriptions turn into attribute bytes and how pt_printf acts on them inside
// formatted text. pt_color_config looks words up in the names held by pt_control; pt_printf takes
// the words between two delimiters, sets that colour and shows the rest. The tests compare the
// bytes sent and the local screen.
TEST_F(PrintfTest, ColourWordsGiveTheirAttributes)
{
    struct Case {
        const char *pszWords;
        BYTE btColor;
    };
    // The first colour named is the foreground and the second the background; "on" and unknown
    // words are passed over. Flashing white on red is 0x80 + 0x40 + 0x07 = 0xC7. With no colour
    // found the result is 0x07.
    const Case aCases[] = {
        {"red on white", 0x74},
        {"bright yellow on blue", 0x1E},
        {"yellow", 0x06},
        {"flashing white on red", 0xC7},
        {"blue", 0x01},
        {"on blue", 0x01},
        {"  Bright\tGREEN  ", 0x0A},
        {"grey on brown", 0x67},
        {"nonsense words", 0x07},
        {"", 0x07},
        {"averyveryveryveryveryveryveryverylongwordthatmatchesnothing blue", 0x01},
    };
    Local();
    for (const Case &c : aCases) EXPECT_EQ(pt_color_config(c.pszWords), c.btColor) << c.pszWords;
}

TEST_F(PrintfTest, ColourNamesComeFromTheControlRecord)
{
    Local();
    // A name's place in the table is its colour number, 4 and 7 here, giving 0x74. Case doesn't
    // matter.
    PTStringCopy(pt_control.pt_color_names[4], "ROT", kPTCfgEntryLength);
    PTStringCopy(pt_control.pt_color_names[7], "weiss", kPTCfgEntryLength);
    EXPECT_EQ(pt_color_config("rot auf weiss"), 0x74);
    EXPECT_EQ(pt_color_config("red"), 0x07);
}

TEST_F(PrintfTest, HelpLineSetsItsColourAndShowsOnlyTheWords)
{
    Remote(VpcTerm::kAnsi);
    pt_control.pt_cur_attrib = 0x07;
    pt_printf("`red on white`Use the following keys");
    EXPECT_EQ(Sent(), "\x1b[31;47mUse the following keys");
    EXPECT_EQ(vpc_screen_row(1), "Use the following keys");
    EXPECT_EQ(vpc_screen_attr(1, 1), 0x74);
    EXPECT_EQ(pt_control.pt_cur_attrib, 0x74);
}

TEST_F(PrintfTest, CodesInARowAndFormattingTogether)
{
    Remote(VpcTerm::kAvatar);
    // Each code is sent even when another follows at once.
    pt_printf("%d`red``blue`%s`green`", 42, "ab");
    // clang-format off
    EXPECT_EQ(Sent(), std::string("42\x16\x01\x04\x16\x01\x01" "ab\x16\x01\x02"));
    // clang-format on
    EXPECT_EQ(vpc_screen_row(1), "42ab");
    EXPECT_EQ(vpc_screen_attr(3, 1), 0x01);
}

TEST_F(PrintfTest, ColourCharacterSetsTheNextByte)
{
    Remote(VpcTerm::kAvatar);
    // The byte after this character is the attribute itself. At the end of the text, with no byte
    // after it, it is dropped.
    pt_control.pt_color_char = 1;
    // clang-format off
    pt_printf("a\x01\x1f" "b\x01");
    EXPECT_EQ(Sent(), std::string("a\x16\x01\x1f" "b"));
    EXPECT_EQ(vpc_screen_attr(2, 1), 0x1F);
    pt_printf("\x01\xcf" "c");
    EXPECT_EQ(Sent(), std::string("\x16\x01\xcf" "c")) << "a high byte is an attribute too";
    // clang-format on
}

TEST_F(PrintfTest, UnclosedAndTrailingDelimiters)
{
    Remote(VpcTerm::kAvatar);
    // Without a closing delimiter the rest counts as colour words and isn't shown.
    pt_printf("text`blue and more");
    EXPECT_EQ(Sent(), std::string("text\x16\x01\x01"));
    EXPECT_EQ(vpc_screen_row(1), "text");
    pt_printf("end`");
    EXPECT_EQ(Sent(), "end");
}

TEST_F(PrintfTest, PlainTextGoesOutAsFormatted)
{
    Remote(VpcTerm::kAnsi);
    pt_printf("%s=%05d %c", "x", 7, 'q');
    EXPECT_EQ(Sent(), "x=00007 q");
    // A delimiter of 0 switches the codes off.
    pt_control.pt_color_delimiter = 0;
    pt_printf("a`b");
    EXPECT_EQ(Sent(), "a`b");
}

TEST_F(PrintfTest, LongOutputIsCutToTheBuffer)
{
    Remote(VpcTerm::kAnsi);
    std::string sLong(700, 'x');
    pt_printf("%s", sLong.c_str());
    EXPECT_EQ(Sent(), std::string(511, 'x'));
}

}   // namespace
