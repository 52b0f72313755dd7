// The console's translations: terminal key sequences to BIOS codes, code page 437 to
// Unicode, PC attributes to terminal colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "pc/host/console.h"
#include "pc/host/cp437.h"
#include "pc/keyboard.h"

namespace {

// Checks the console's translations by table: terminal bytes to BIOS key codes and shift bits,
// code page 437 codes to Unicode and to ASCII, attribute bytes to colour sequences, and locale
// variables to a yes or no on UTF-8. The key tests go through one helper that runs the decoder
// once on a buffer and hands back its three results together, so a case can check the bytes taken
// apart from the key produced. The glyph, locale and colour tests call their functions directly.
// The locale test works through the process environment, so it has to set up all its variables
// before each call.
struct Decoded {
    // 0 means that the bytes so far are only the start of something and the decoder wants more.
    size_t used;
    // Scan code in the high byte, character in the low one: 'a' is 0x1E61. Code 0 means that bytes
    // were taken but gave no key.
    uint16_t code;
    uint8_t shift;
};

// The key starts as 0xFFFF with shift 0xFF, which no case expects, so a decoder that takes bytes
// without writing the key fails the comparison instead of passing as code 0. The flag more tells
// the decoder whether further bytes may still follow.
Decoded Decode(const std::string &bytes, bool more = true)
{
    pc_console_key key{0xFFFF, 0xFF};
    size_t used = pc_console_decode_key(reinterpret_cast<const uint8_t *>(bytes.data()),
                                        bytes.size(), more, &key);
    return {used, key.code, key.shift};
}

TEST(ConsoleKeys, SequencesBecomeBiosCodes)
{
    // Ctrl shows in both results (F10 is 0x4400, Ctrl-F10 is 0x6700), while a shifted arrow keeps
    // its code and differs only in the shift bits. 'A' and '!' report no shift, as the character
    // already tells.
    struct Case {
        // A literal such as "\x1b" "c" is written in two pieces because a hex escape swallows
        // every hex digit after it: "\x1bc" would be a single escape of value 1BCh.
        const char *pszBytes;
        uint16_t wCode;
        uint8_t btShift;
    };
    // clang-format off
    const Case aCases[] = {
        {"a", 0x1E61, 0}, {"A", 0x1E41, 0}, {"1", 0x0231, 0}, {"!", 0x0221, 0},
        {" ", 0x3920, 0}, {"/", 0x352F, 0}, {"~", 0x297E, 0}, {"\r", 0x1C0D, 0},
        {"\t", 0x0F09, 0}, {"\x7F", 0x0E08, 0}, {"\b", 0x0E08, 0}, {"\x01", 0x1E01, 0},
        {"\x03", 0x2E03, 0}, {"\x1A", 0x2C1A, 0}, {"\x19", 0x1519, 0},
        {"\x1bOP", 0x3B00, 0}, {"\x1bOS", 0x3E00, 0}, {"\x1b[15~", 0x3F00, 0},
        {"\x1b[21~", 0x4400, 0}, {"\x1b[1;2P", 0x5400, pc_shift_left},
        {"\x1b[21;5~", 0x6700, pc_shift_ctrl}, {"\x1b[[A", 0x3B00, 0}, {"\x1b[[E", 0x3F00, 0},
        {"\x1b" "c", 0x2E00, pc_shift_alt}, {"\x1b" "C", 0x2E00, pc_shift_alt},
        {"\x1b" "x", 0x2D00, pc_shift_alt}, {"\x1b" "1", 0x7800, pc_shift_alt},
        {"\x1b" "0", 0x8100, pc_shift_alt},
        {"\x1b[A", 0x4800, 0}, {"\x1bOA", 0x4800, 0}, {"\x1b[B", 0x5000, 0},
        {"\x1b[C", 0x4D00, 0}, {"\x1b[D", 0x4B00, 0},
        {"\x1b[1;2A", 0x4800, pc_shift_left}, {"\x1b[1;2B", 0x5000, pc_shift_left},
        {"\x1b[1;5D", 0x7300, pc_shift_ctrl}, {"\x1b[1;5C", 0x7400, pc_shift_ctrl},
        {"\x1b[H", 0x4700, 0}, {"\x1b[1~", 0x4700, 0}, {"\x1bOF", 0x4F00, 0},
        {"\x1b[4~", 0x4F00, 0}, {"\x1b[5~", 0x4900, 0}, {"\x1b[6~", 0x5100, 0},
        {"\x1b[2~", 0x5200, 0}, {"\x1b[3~", 0x5300, 0}, {"\x1b[Z", 0x0F00, pc_shift_left},
        {"\xC3\xA9", 0x0082, 0}, {"\xE2\x96\x91", 0x00B0, 0},
    };
    // clang-format on
    for (const Case &c : aCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.pszBytes)));
        Decoded d = Decode(c.pszBytes);
        // The whole sequence must go in one call; "\x1b[21;5~" takes 7 bytes. Anything left over
        // would be decoded next as if it had been typed.
        EXPECT_EQ(d.used, std::string(c.pszBytes).size());
        EXPECT_EQ(d.code, c.wCode);
        EXPECT_EQ(d.shift, c.btShift);
    }
}

TEST(ConsoleKeys, ALoneEscapeWaitsForMoreThenIsTheEscapeKey)
{
    EXPECT_EQ(Decode("\x1b").used, 0u);
    Decoded d = Decode("\x1b", false);
    EXPECT_EQ(d.used, 1u);
    EXPECT_EQ(d.code, 0x011B);
    EXPECT_EQ(Decode("\x1b[1;", true).used, 0u);   // a sequence still arriving
    // C3h opens a two-byte UTF-8 character, so it waits for its second byte just as an unfinished
    // escape sequence does.
    EXPECT_EQ(Decode("\xC3", true).used, 0u);
    d = Decode("\x1b\x1b[A");   // Escape, then Up on its own
    EXPECT_EQ(d.used, 1u);
    EXPECT_EQ(d.code, 0x011B);
    // ESC O also opens sequences such as "\x1bOP" for F1, so it can be read as Alt with a letter
    // only once no more bytes can come.
    d = Decode("\x1bO", false);
    EXPECT_EQ(d.used, 2u);
    EXPECT_EQ(d.code, 0x1800);   // Alt-O
}

TEST(ConsoleKeys, GarbageIsTakenWithoutAKeyAndNeverOverruns)
{
    struct Case {
        std::string szBytes;
        size_t nUsed;
        uint16_t wCode;
    };
    // Each case takes at least one byte, so a loop over the input gets on. Broken input gives up
    // only its first byte: "\xC3(" takes 1 and leaves the '(' to be decoded as a key of its own.
    const Case aCases[] = {
        {"\x1b[99~", 5, 0},
        {"\x1b[" + std::string(40, '1'), 16, 0},   // an endless parameter is cut off
        {"\x1b[1\x01", 1, 0x011B},                 // a control byte breaks the sequence
        {"\xFF", 1, 0},
        {"\xC3(", 1, 0},          // a broken UTF-8 sequence
        {"\xE2\x82\xAC", 3, 0},   // the euro sign has no code page 437 code
        {"\x1b\xC3", 1, 0x011B},
    };
    for (const Case &c : aCases) {
        SCOPED_TRACE(testing::PrintToString(c.szBytes));
        Decoded d = Decode(c.szBytes, false);
        EXPECT_EQ(d.used, c.nUsed);
        EXPECT_EQ(d.code, c.wCode);
    }
    // Every prefix of every case decodes within its bounds, complete or not.
    for (const Case &c : aCases)
        for (size_t n = 1; n <= c.szBytes.size(); ++n)
            for (bool bMore : {true, false})
                EXPECT_LE(Decode(c.szBytes.substr(0, n), bMore).used, n);
}

TEST(ConsoleGlyphs, CodePage437IsShownAsUnicode)
{
    EXPECT_EQ(pc_cp437_glyph(0), U' ');
    EXPECT_EQ(pc_cp437_glyph(255), U' ');
    EXPECT_EQ(pc_cp437_glyph(1), U'\u263A');
    EXPECT_EQ(pc_cp437_glyph('A'), U'A');
    EXPECT_EQ(pc_cp437_glyph(0x7F), U'\u2302');
    EXPECT_EQ(pc_cp437_glyph(0x82), U'\u00E9');
    EXPECT_EQ(pc_cp437_glyph(0xB0), U'\u2591');
    EXPECT_EQ(pc_cp437_glyph(0xC4), U'\u2500');
    EXPECT_EQ(pc_cp437_glyph(0xD6), U'\u2553');
    EXPECT_EQ(pc_cp437_glyph(0xDB), U'\u2588');
    EXPECT_EQ(pc_cp437_glyph(0xE1), U'\u00DF');
    EXPECT_EQ(pc_cp437_glyph(0xFE), U'\u25A0');
    // Apart from the two blanks, every code has a glyph of its own that maps back.
    std::set<char32_t> seen;
    // Codes 0 and 255 stay out because both show as a space, which code 32 already puts in the
    // set; insert reports false for a glyph seen before.
    for (int code = 1; code < 255; ++code) {
        EXPECT_TRUE(seen.insert(pc_cp437_glyph(static_cast<uint8_t>(code))).second) << code;
        if (code >= 0x80) {
            EXPECT_EQ(pc_cp437_from_unicode(pc_cp437_glyph(static_cast<uint8_t>(code))), code);
        }
    }
}

TEST(ConsoleGlyphs, WithoutUtf8BoxesAndBlocksHaveAsciiStandIns)
{
    // The boxes the kit draws (single and double lines) and the shades and blocks.
    for (uint8_t code : {0xC4, 0xCD})
        EXPECT_EQ(pc_console_ascii_glyph(code), '-') << int(code);
    for (uint8_t code : {0xB3, 0xBA})
        EXPECT_EQ(pc_console_ascii_glyph(code), '|') << int(code);
    for (uint8_t code : {0xDA, 0xBF, 0xC0, 0xD9, 0xC9, 0xBB, 0xC8, 0xBC, 0xC5, 0xCE, 0xC3, 0xB4})
        EXPECT_EQ(pc_console_ascii_glyph(code), '+') << int(code);
    for (uint8_t code : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE})
        EXPECT_EQ(pc_console_ascii_glyph(code), '#') << int(code);
    EXPECT_EQ(pc_console_ascii_glyph(0x82), 'e');
    EXPECT_EQ(pc_console_ascii_glyph(0), ' ');
    EXPECT_EQ(pc_console_ascii_glyph(255), ' ');
    // Every code shows as one printable ASCII character, and ASCII as itself.
    for (int code = 0; code < 256; ++code) {
        // A code of 80h or above that came through unchanged fails whether char is signed
        // (negative, below 20h) or unsigned (above 7Eh).
        const char ch = pc_console_ascii_glyph(static_cast<uint8_t>(code));
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(ch, static_cast<char>(code));
        }
    }
}

TEST(ConsoleGlyphs, TheLocaleSaysWhetherTheTerminalTakesUtf8)
{
    // clang-format off
    struct Case {
        // nullptr leaves a variable unset, while "" sets it to nothing. The cases want LC_ALL
        // before LC_CTYPE before LANG, with an empty value passed over like an unset one.
        const char *pszAll, *pszCtype, *pszLang;
        bool bUtf8;
    } const cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},   {nullptr, nullptr, "en_GB.utf8", true},
        {nullptr, nullptr, "C", false},        {nullptr, nullptr, nullptr, false},
        {"", "", "de_DE.UTF-8", true},         {"C", nullptr, "C.UTF-8", false},
        {nullptr, "POSIX", "C.UTF-8", false},  {nullptr, "en_US.UTF-8", "C", true},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
    };
    // clang-format on
    for (const auto &c : cases) {
        const std::pair<const char *, const char *> vars[] = {
            {"LC_ALL", c.pszAll}, {"LC_CTYPE", c.pszCtype}, {"LANG", c.pszLang}};
        for (const auto &[pszName, pszValue] : vars) {
            // All three variables are set or removed on every pass, so neither the previous case
            // nor the environment the test was started in can decide the result.
            if (pszValue != nullptr)
                setenv(pszName, pszValue, 1);
            else
                unsetenv(pszName);
        }
        EXPECT_EQ(pc_console_utf8_locale(), c.bUtf8)
            << (c.pszAll ? c.pszAll : "-") << " " << (c.pszCtype ? c.pszCtype : "-") << " "
            << (c.pszLang ? c.pszLang : "-");
    }
}

TEST(ConsoleColours, AttributesBecomeTerminalColours)
{
    struct Case {
        // The low four bits are the foreground, the next three the background, the top bit
        // blinking. PC colours count blue as 1 and red as 4, terminals the other way round: 0x9C
        // is bright red (91) on blue (44) with blink (5).
        uint8_t btAttribute;
        const char *pszSgr;
    };
    // clang-format off
    const Case aCases[] = {
        {0x07, "\x1b[0;37;40m"}, {0x1E, "\x1b[0;93;44m"}, {0x4F, "\x1b[0;97;41m"},
        {0x9C, "\x1b[0;91;44;5m"}, {0x70, "\x1b[0;30;47m"}, {0x08, "\x1b[0;90;40m"},
        {0x63, "\x1b[0;36;43m"}, {0x25, "\x1b[0;35;42m"},
    };
    // clang-format on
    for (const Case &c : aCases) {
        char szOut[32];
        size_t n = pc_console_attribute_sgr(c.btAttribute, szOut, sizeof(szOut));
        // The string is built from the returned length, so a wrong count fails as surely as wrong
        // text.
        EXPECT_EQ(std::string(szOut, n), c.pszSgr) << int(c.btAttribute);
    }
}

}   // namespace
