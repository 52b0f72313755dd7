// String, file-name and DWORD helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/kernel/ptutil.h"

namespace {

TEST(StringCopy, CopiesAtMostSizeLessOneAndAlwaysTerminates)
{
    char dest[6];
    memset(dest, 'x', sizeof(dest));
    PTStringCopy(dest, "abcdefgh", sizeof(dest));
    EXPECT_STREQ(dest, "abcde");
    PTStringCopy(dest, "ab", sizeof(dest));
    EXPECT_STREQ(dest, "ab");
    PTStringCopy(dest, "zz", 1);
    EXPECT_STREQ(dest, "");
}

TEST(StringToName, CapitalisesEachWordAfterSpaceTabCommaHyphenOrStop)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"JOHN o'BRIEN-smith", "John O'brien-Smith"},
        {"SMITH,JOHN", "Smith,John"},
        {"j.r.r. TOLKIEN\n", "J.R.R. Tolkien"},
        {"a\tb", "A\tB"},
        {"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[40];
        strcpy(buffer, c.in);
        PTStringToName(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(StringHasTail, IgnoresLetterCase)
{
    EXPECT_TRUE(PTStringHasTail("C:\\BBS\\exitinfo.bbs", "EXITINFO.BBS"));
    EXPECT_TRUE(PTStringHasTail("abc", ""));
    EXPECT_FALSE(PTStringHasTail("bbs", "EXITINFO.BBS"));
    EXPECT_FALSE(PTStringHasTail("DORINFO1.DEF", "DORINFO2.DEF"));
}

TEST(MakeFilename, JoinsWithOneBackslashWhenItFits)
{
    struct Case {
        const char* dir;
        const char* file;
        INT16 size;
        tPTResult rc;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\BBS", "DORINFO1.DEF", 80, kPTRCSuccess, "C:\\BBS\\DORINFO1.DEF"},
        {"C:\\", "DORINFO1.DEF", 80, kPTRCSuccess, "C:\\DORINFO1.DEF"},
        {"", "DORINFO1.DEF", 80, kPTRCSuccess, "DORINFO1.DEF"},
        {"C:\\BBS", "DORINFO1.DEF", 20, kPTRCSuccess, "C:\\BBS\\DORINFO1.DEF"},
        {"C:\\BBS", "DORINFO1.DEF", 19, kPTRCTooLong, "untouched"},
    };
    for (const Case& c : cases) {
        char out[80] = "untouched";
        EXPECT_EQ(PTMakeFilename(out, c.dir, c.file, c.size), c.rc) << c.dir << " " << c.size;
        EXPECT_STREQ(out, c.out);
    }
}

TEST(MakeFilename, DirectoryMayBeTheDestinationItself)
{
    char buffer[40] = "C:\\RA";
    ASSERT_EQ(PTMakeFilename(buffer, buffer, "EXITINFO.BBS", sizeof(buffer)), kPTRCSuccess);
    EXPECT_STREQ(buffer, "C:\\RA\\EXITINFO.BBS");
}

TEST(PascalStrings, LengthIsAByteAndLimited)
{
    struct Case {
        size_t length;
        BYTE max;
        BYTE stored;
    };
    // The length is taken modulo 256 before the limit: 260 characters store 4.
    const Case cases[] = {{300, 35, 35}, {260, 35, 4}, {10, 35, 10}, {35, 35, 35}, {0, 35, 0}};
    for (const Case& c : cases) {
        std::string source(c.length, 'a');
        for (size_t i = 0; i < c.length; ++i) source[i] = (char)('a' + i % 26);
        char dest[40];
        memset(dest, '#', sizeof(dest));
        EXPECT_EQ(PTStringCToPascal(dest, c.max, source.c_str()), dest);
        EXPECT_EQ((BYTE)dest[0], c.stored) << c.length;
        EXPECT_EQ(std::string(dest + 1, c.stored), source.substr(0, c.stored));
        EXPECT_EQ(dest[1 + c.stored], '#');   // no terminator written
    }

    char back[40];
    const char pascal[] = "\x05Hello, world";
    EXPECT_STREQ(PTStringPascalToC(back, pascal, 35), "Hello");
    EXPECT_STREQ(PTStringPascalToC(back, pascal, 5), "Hello");
    EXPECT_STREQ(PTStringPascalToC(back, pascal, 4), "");
}

TEST(DWordArithmetic, MatchesMachineArithmetic)
{
    const DWORD values[] = {0, 1, 2, 10, 55, 1000, 65535, 65536, 0x7FFFFFFFu, 0x80000000u,
                            0xFFFFFFFFu, 123456789u, 0xDEADBEEFu};
    for (DWORD a : values) {
        for (DWORD b : values) {
            EXPECT_EQ(PTDWordMultiply(a, b), (DWORD)(a * b)) << a << " * " << b;
            DWORD q = 0xAAAA, r = 0x5555;
            if (b == 0) {
                EXPECT_FALSE(PTDWordDivide(&q, &r, a, b));
                EXPECT_EQ(q, 0xAAAAu);
                EXPECT_EQ(r, 0x5555u);
            } else {
                ASSERT_TRUE(PTDWordDivide(&q, &r, a, b));
                EXPECT_EQ(q, a / b) << a << " / " << b;
                EXPECT_EQ(r, a % b) << a << " % " << b;
            }
        }
        for (BYTE n : {0, 1, 7, 31, 32, 40, 255}) {
            EXPECT_EQ(PTDWordShiftLeft(a, n), n >= 32 ? 0u : (DWORD)(a << n));
            EXPECT_EQ(PTDWordShiftRight(a, n), n >= 32 ? 0u : (DWORD)(a >> n));
        }
    }
    DWORD q = 0, r = 0;
    ASSERT_TRUE(PTDWordDivide(&q, &r, 1000, 55));
    EXPECT_EQ(q, 18u);
    EXPECT_EQ(r, 10u);
    EXPECT_TRUE(PTDWordDivide(nullptr, &r, 7, 2));
    EXPECT_EQ(r, 1u);
    EXPECT_TRUE(PTDWordDivide(&q, nullptr, 7, 2));
    EXPECT_EQ(q, 3u);
}

}   // namespace
