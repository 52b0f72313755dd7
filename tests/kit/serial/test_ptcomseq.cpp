// Throwing away waiting output keeps control sequences whole: of the bytes thrown away,
// those that finish a sequence already begun are sent again.
#include <gtest/gtest.h>

#include <string>

#include <portico/portico.h>
#include "kit/serial/ptcomseq.h"

namespace {

struct CutCase {
    const char *pszName;
    bool bAvatar;
    std::string sSent;
    WORD nPending;       // the last bytes, still in the driver, thrown away
    std::string sKept;   // what is sent again
};

std::string Cut(const CutCase &c)
{
    pt_control.user_avatar = c.bAvatar;
    PTComSeqReset();
    PTComSeqRecord(reinterpret_cast<const BYTE *>(c.sSent.data()), WORD(c.sSent.size()));
    BYTE abtKeep[300];
    const WORD nKeep = PTComSeqCut(c.nPending, abtKeep, WORD(sizeof abtKeep));
    return std::string(reinterpret_cast<const char *>(abtKeep), nKeep);
}

TEST(OutputHistory, ACutSequenceIsFinishedAndTheRestThrownAway)
{
    using namespace std::string_literals;
    // clang-format off
    const CutCase aCases[] = {
        {"ANSI cut inside the parameters", false, "ab\x1b[1;31mcd", 5, "31m"},
        {"ANSI cut right after ESC", false, "ab\x1b[Kcd", 4, "[K"},
        {"ANSI cut between sequences", false, "ab\x1b[Kcd", 2, ""},
        {"everything waiting", false, "ab\x1b[Kcd", 7, ""},
        {"ANSI two-byte escape", false, "a\x1bMb", 2, "M"},
        {"AVATAR attribute", true, "x\x16\x01\x1fyz", 3, "\x1f"},
        {"AVATAR attribute that is ESC", true, "x\x16\x01\x1b" "abc", 3, ""},
        {"AVATAR cursor position", true, "\x16\x08\x05\x0aQ", 2, "\x0a"},
        {"AVATAR repeat", true, "\x19" "c\x05Z", 3, "c\x05"},
        {"AVATAR pattern repeat", true, "\x16\x19\x02" "ab\x03Z", 4, "ab\x03"},
        {"AVATAR clear area", true, "\x16\x0c\x07\x02\x03Z", 4, "\x07\x02\x03"},
        {"^V is text to an ANSI caller", false, "\x16\x01X", 1, ""},
        {"more waiting than was seen", false, "\x1b[1;3", 9, ""},
    };
    // clang-format on
    for (const CutCase &c : aCases)
        EXPECT_EQ(Cut(c), c.sKept) << c.pszName;
}

TEST(OutputHistory, WhatIsSentAgainIsRecordedAnew)
{
    pt_control.user_avatar = FALSE;
    PTComSeqReset();
    const std::string sSent = "ab\x1b[1;31mcd";
    PTComSeqRecord(reinterpret_cast<const BYTE *>(sSent.data()), WORD(sSent.size()));
    BYTE abtKeep[300];
    WORD nKeep = PTComSeqCut(5, abtKeep, WORD(sizeof abtKeep));
    ASSERT_EQ(nKeep, 3);
    PTComSeqRecord(abtKeep, nKeep);
    const std::string sMore = "\x1b[0";
    PTComSeqRecord(reinterpret_cast<const BYTE *>(sMore.data()), WORD(sMore.size()));
    // The sequence sent again is closed; the new one is cut after its "0".
    nKeep = PTComSeqCut(2, abtKeep, WORD(sizeof abtKeep));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(abtKeep), nKeep), "[0");
    // What is left is "ab ESC[1;31m ESC": cut before that ESC, nothing is open.
    nKeep = PTComSeqCut(1, abtKeep, WORD(sizeof abtKeep));
    EXPECT_EQ(nKeep, 0);
}

}   // namespace
