// Spell checking: which words of a message the checker stops at with the distribution's
// en_US dictionary, accented words through dictionaries in ISO 8859-1 and UTF-8, the
// caller's word list file, no dictionary at all, and the spelling window's keys in
// whole sessions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_files.h"
#include "app/draft.h"
#include "app/quillet.h"
#include "app/spell.h"
#include <portico/portico.h>
#include "kit/kernel/ptutil.h"
#include "pc/env.h"
#include "support/vline.h"
#include "support/vpc_session.h"

namespace {

// Returns the permission bits alone. A path that can't be looked up gives 0, so a missing file
// fails any comparison with 0600 or 0700 instead of stopping the test.
unsigned Mode(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every word the checker stops at, from the top.
std::vector<std::string> Unknown(const std::string &text)
{
    // Words are kept in the order of the text and with repeats, because the tests compare the
    // whole list.
    std::vector<std::string> words;
    tSpellWord Word;
    // Each search resumes right behind the word just found. In "Teh engine wrold" the first stop
    // is at 0 with length 3, so the next search starts at 3 and stops at 11. Without adding the
    // length it would find the same word for ever.
    for (size_t nFrom = 0; SpellNextUnknown(text.c_str(), nFrom, &Word); nFrom = Word.nAt + Word.nLength)
        words.push_back(text.substr(Word.nAt, Word.nLength));
    return words;
}

// The checker's settings, the caller's name and the loaded dictionary are globals shared by the
// whole process. Each test therefore starts by unloading and setting them, and ends by unloading
// again.
class SpellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, since session_dir() is used below to place the word lists.
        session_enter_dir();
        SpellUnload();
        PTStringCopy(szSpellDictionary, "en_US", sizeof szSpellDictionary);
        // The directory is only named here, not created. Tests that put a list there themselves
        // have to create it first, and the others leave that to SpellAddWord.
        PTStringCopy(szSpellWordsDirectory, (session_dir() + "/words").c_str(), sizeof szSpellWordsDirectory);
        // The list's file name is made from this name, which is why the tests look for
        // "ada_lovelace".
        PTStringCopy(pt_control.user_name, "Ada Lovelace", sizeof pt_control.user_name);
    }
    void TearDown() override
    {
        // Drops this test's dictionary and word list before its directory is left, so neither
        // answers for the next test.
        SpellUnload();
        session_leave_dir();
    }

    // A dictionary of a few words in the given character set, made here for the test.
    void SmallDictionary(const std::string &set, const std::vector<std::string> &words)
    {
        // The character set is part of the file name, so the two dictionaries of one test don't
        // overwrite each other.
        const std::string base = session_dir() + "/small_" + set;
        // A Hunspell .dic file opens with the number of its words, then has one word to a line.
        // The words are written byte for byte, so the caller must pass them already encoded in the
        // given set.
        std::string dic = std::to_string(words.size()) + "\n";
        for (const std::string &w : words)
            dic += w + "\n";
        // SET tells Hunspell how the words in the .dic are encoded, and TRY lists the letters it
        // tries when it makes suggestions.
        WriteBytes(base + ".aff", "SET " + set + "\nTRY aeiouclrnmf\xC3\xA9\xC3\xAF\xC3\xBC\n");
        WriteBytes(base + ".dic", dic);
        // The setting takes the full path of a .dic file as well as a bare name such as "en_US".
        // Changing it doesn't load anything: call SpellUnload before and SpellReady after.
        PTStringCopy(szSpellDictionary, (base + ".dic").c_str(), sizeof szSpellDictionary);
    }
};

// One text and the words the checker should stop at, in text order. The first field is only the
// label printed when the case fails.
struct WordsCase {
    const char *pszWhat;
    const char *pszText;
    std::vector<std::string> expected;
};

TEST_F(SpellTest, TheCheckerStopsAtUnknownWordsOfTheCallersOwnText)
{
    // Fatal on purpose: with no dictionary loaded nothing is ever unknown, and the cases that
    // expect an empty list would pass without testing anything.
    ASSERT_TRUE(SpellReady());
    // Most texts mix words that must be passed over with one that must not, so a checker that
    // skips too much fails as well. In "quoted lines" four lines carry a quote prefix and only the
    // "wrold" of the fifth counts. In "addresses" the dot inside "wrold.txt" rules the word out,
    // while the full stop after the last "teh" doesn't. "wrold-wide" is checked in two halves, and
    // "Babbage's" passes whole.
    const WordsCase aCases[] = {
        {"misspellings", "Teh engine wrold compute the recieved numbers.", {"Teh", "wrold", "recieved"}},
        {"known words and punctuation", "The engine, (it seems) computes; \"numbers\"!", {}},
        {"quoted lines", " CB> teh wrold\n> wrold\n>> teh\nAL>teh\nbut my wrold", {"wrold"}},
        {"a quote prefix with a space before it only", "  AB> teh\nAB teh", {"teh"}},
        {"kludge and control lines", "\x01MSGID: 2:280/464 abcdef\nSEEN-BY: teh wrold\n--- Qwerty\n"
                                     " * Origin: Teh Wrold (1:2/3)\nteh",
         {"teh"}},
        {"addresses", "ada@enginee.org http://wrold.example/teh www.wrold.org wrold.txt teh.", {"teh"}},
        {"capitals only", "NASA WROLD TEH Teh", {"Teh"}},
        {"words with digits", "mp3 2nd 4ever teh3 teh", {"teh"}},
        {"one letter", "x q z teh", {"teh"}},
        {"apostrophes and hyphens", "'teh' Babbage's wrold-wide well-known", {"teh", "wrold"}},
        {"carriage returns and tabs", "teh\r\n\twrold\rgood", {"teh", "wrold"}},
        {"nothing", "", {}},
    };
    // No case adds or ignores a word, so one loaded dictionary serves the whole table and the
    // order of the cases doesn't matter.
    for (const auto &c : aCases)
        EXPECT_EQ(Unknown(c.pszText), c.expected) << c.pszWhat;
}

TEST_F(SpellTest, SuggestionsComeFromTheDictionaryAtMostEight)
{
    ASSERT_TRUE(SpellReady());
    const std::vector<std::string> wrold = SpellSuggest("wrold");
    // Guards the index on the next line, which would be undefined on an empty vector.
    ASSERT_FALSE(wrold.empty());
    EXPECT_EQ(wrold[0], "world");
    // Only the upper limit of eight is checked, since the number of suggestions depends on the
    // installed dictionary.
    EXPECT_LE(SpellSuggest("teh").size(), 8u);
    // A word unlike anything in the dictionary gives an empty list, so callers can't count on a
    // first suggestion.
    EXPECT_TRUE(SpellSuggest("qqqqqqzzzzz").empty());
}

// Accented words, code page 437 in the text, against dictionaries in both character sets.
TEST_F(SpellTest, AccentedWordsAreCheckedAndSuggestedInCodePage437)
{
    // The same four words go through both encodings with identical expectations, so the
    // dictionary's character set must not show in the results.
    for (const std::string set : {"ISO8859-1", "UTF-8"}) {
        SCOPED_TRACE(set);
        // Drops the dictionary of the round before, so that SpellReady below reads the one about
        // to be written.
        SpellUnload();
        const bool bUtf8 = set == "UTF-8";
        // café, naïve, Müller in the dictionary's own bytes.
        SmallDictionary(set, {bUtf8 ? "caf\xC3\xA9" : "caf\xE9", bUtf8 ? "na\xC3\xAFve" : "na\xEFve",
                              bUtf8 ? "M\xC3\xBCller" : "M\xFCller", "engine"});
        ASSERT_TRUE(SpellReady());
        // In code page 437: é 82h, ï 8Bh, ü 81h.
        EXPECT_EQ(Unknown("caf\x82 na\x8Bve M\x81ller engine cafe Muller naive"),
                  (std::vector<std::string>{"cafe", "Muller", "naive"}));
        // Suggestions must come back in the text's code page, with é as 82h and not as the
        // dictionary's E9h or C3h A9h, or they would be garbled when put into the message. Their
        // place in the list is left open.
        const std::vector<std::string> cafe = SpellSuggest("cafe");
        EXPECT_NE(std::find(cafe.begin(), cafe.end(), "caf\x82"), cafe.end());
        const std::vector<std::string> muller = SpellSuggest("Muller");
        EXPECT_NE(std::find(muller.begin(), muller.end(), "M\x81ller"), muller.end());
    }
}

TEST_F(SpellTest, AWordAddedIsInTheCallersOwnFileAndKnownOnTheNextCall)
{
    ASSERT_TRUE(SpellReady());
    // Both words must be unknown beforehand, or finding them known after the two additions would
    // prove nothing.
    ASSERT_EQ(Unknown("zorbly caf\x82"), (std::vector<std::string>{"zorbly", "caf\x82"}));
    ASSERT_TRUE(SpellAddWord("zorbly"));
    ASSERT_TRUE(SpellAddWord("caf\x82"));
    // No reload lies between the additions and this check: an added word counts at once as well as
    // being written to the file.
    EXPECT_TRUE(Unknown("zorbly caf\x82").empty());

    const std::string path = session_dir() + "/words/ada_lovelace";
    EXPECT_EQ(SpellWordListPath(), path);
    // Words are appended in the order they were added, one to a line. The é that was 82h in the
    // message is stored as C3h A9h.
    EXPECT_EQ(ReadBytes(path), "zorbly\ncaf\xC3\xA9\n");   // UTF-8 on disk
    // A list and a directory made by the checker are open to their owner only. A list that exists
    // already keeps its own mode, as the next test shows.
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(session_dir() + "/words"), 0700u);

    // The next call loads it with the dictionary.
    SpellUnload();
    ASSERT_TRUE(SpellReady());
    // "Zorbly" passes although only "zorbly" was saved, so a lower-case entry also covers the word
    // with a capital.
    EXPECT_TRUE(Unknown("zorbly caf\x82 and Zorbly").empty());
    // Rules out that the checker passes everything after the reload: one changed letter is still
    // stopped at.
    EXPECT_EQ(Unknown("zorblx"), (std::vector<std::string>{"zorblx"}));

    // Another caller has a list of their own.
    SpellUnload();
    // The name is changed after the unload and before SpellReady, so the list that gets loaded is
    // chosen by the new name.
    PTStringCopy(pt_control.user_name, "Charles Babbage", sizeof pt_control.user_name);
    ASSERT_TRUE(SpellReady());
    EXPECT_EQ(Unknown("zorbly"), (std::vector<std::string>{"zorbly"}));
}

TEST_F(SpellTest, AListThatIsThereKeepsItsModeAndItsLines)
{
    // The test writes the list itself before any word is added, so the directory has to be there
    // already.
    std::filesystem::create_directories(session_dir() + "/words");
    const std::string path = session_dir() + "/words/ada_lovelace";
    // Three irregularities in one file: a CR LF ending, a blank line, and a last line with no line
    // end.
    WriteBytes(path, "blorf\r\n\nzorbly");
    // Set explicitly, so that the mode doesn't depend on the umask, and different from the 0600 a
    // new list gets, so that a reset would be noticed.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(SpellReady());
    EXPECT_TRUE(Unknown("blorf zorbly").empty());
    ASSERT_TRUE(SpellAddWord("quux"));
    // The blank line survives, the CR is gone, and "zorbly" got the line end it lacked. Without
    // that, the new word would have run into it as "zorblyquux".
    EXPECT_EQ(ReadBytes(path), "blorf\n\nzorbly\nquux\n");
    EXPECT_EQ(Mode(path), 0640u);
}

TEST_F(SpellTest, ADamagedOrHugeListIsReadAsFarAsItMakesSenseAndNothingOfItIsLost)
{
    std::filesystem::create_directories(session_dir() + "/words");
    const std::string path = session_dir() + "/words/ada_lovelace";
    // A good word first, then lines that are no words: stray bytes, a run of 500 letters, and an
    // escape sequence directly in front of "zorbly".
    const std::string sGarbage = std::string("blorf\n\xFF\xFE\x00\x01zz\n") + std::string(500, 'q') + "\n\x1b[2Jzorbly\n";
    WriteBytes(path, sGarbage);
    ASSERT_TRUE(SpellReady());
    // "zorbly" stays unknown because its line starts with an escape sequence: such a line is
    // passed over, not trimmed down to the word in it.
    EXPECT_EQ(Unknown("blorf zorbly"), (std::vector<std::string>{"zorbly"}));
    ASSERT_TRUE(SpellAddWord("quux"));
    // Lines the checker can't use still belong to the caller, so they are written back byte for
    // byte with the new word behind them.
    EXPECT_EQ(ReadBytes(path), sGarbage + "quux\n");

    // Past what any list of words holds: read in part, and never written.
    SpellUnload();
    // The usable word comes first, so it lies in the part that is still read. With 6 bytes a line
    // the loop ends at exactly 3 MiB, or 524288 lines.
    std::string sHuge = "blorf\n";
    while (sHuge.size() < 3 * 1024 * 1024)
        sHuge += "wordy\n";
    WriteBytes(path, sHuge);
    ASSERT_TRUE(SpellReady());
    EXPECT_TRUE(Unknown("blorf").empty());
    // Cleared so that the EFBIG below can only come from this call and not from an earlier
    // failure.
    errno = 0;
    EXPECT_FALSE(SpellAddWord("quux"));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(Unknown("quux").empty());   // known for this call all the same
    // The list was read only in part, so writing it back would cut off the rest. The refusal must
    // leave the file exactly as it was.
    EXPECT_EQ(ReadBytes(path), sHuge);
}

TEST_F(SpellTest, TheListsNameIsMadeOnlyOfLettersDigitsAndUnderscores)
{
    // Named as the caller's draft is (a name with other characters adds its hash).
    const std::pair<const char *, std::string> aCases[] = {
        {"Ada Lovelace", "ada_lovelace"},
        {"ADA LOVELACE", "ada_lovelace"},
        {"../../etc/passwd", DraftFileName("../../etc/passwd")},
        {"C:\\DOS\\x", DraftFileName("C:\\DOS\\x")},
        {"Ren\x82 O'Neil 2", DraftFileName("Ren\x82 O'Neil 2")},
        {"", ""},
        {"../", ""},
    };
    // Where an expected name comes from DraftFileName, the case checks that the list and the draft
    // agree on the caller's name. Names without a letter or digit, "" and "../", give an empty
    // path, which means no list at all and not the directory itself.
    for (const auto &[pszName, expected] : aCases) {
        PTStringCopy(pt_control.user_name, pszName, sizeof pt_control.user_name);
        EXPECT_EQ(SpellWordListPath(), expected.empty() ? "" : session_dir() + "/words/" + expected) << pszName;
    }
    // A search from position 0 that must return 0 is a test for a prefix. The six characters of
    // "../../" become six underscores, the later slash one more, and what follows the last
    // underscore is the hash, left out here.
    EXPECT_EQ(DraftFileName("../../etc/passwd").rfind("______etc_passwd_", 0), 0u);
}

TEST_F(SpellTest, TheDefaultDirectoryIsTheUsersStateDirectory)
{
    // An empty setting selects the built-in place: under XDG_STATE_HOME if that is set, otherwise
    // under .local/state in HOME.
    szSpellWordsDirectory[0] = '\0';
    pc_dos_setenv("XDG_STATE_HOME", "/var/state");
    EXPECT_EQ(SpellWordListPath(), "/var/state/quillet/words/ada_lovelace");
    pc_dos_setenv("XDG_STATE_HOME", nullptr);
    pc_dos_setenv("HOME", "/home/ada");
    EXPECT_EQ(SpellWordListPath(), "/home/ada/.local/state/quillet/words/ada_lovelace");
}

TEST_F(SpellTest, NoCallersListIsTheDraftDirectory)
{
    // A caller named "Drafts" on a system that keeps both in the built-in places.
    szSpellWordsDirectory[0] = '\0';
    // The process's real environment is changed below, so its value is kept for putting back at
    // the end.
    const char *pszWas = std::getenv("XDG_STATE_HOME");
    // Copied, because setenv may invalidate the string getenv returned.
    const std::string sWas = pszWas != nullptr ? pszWas : "";
    // The variable is set in the process's environment and in the DOS one, so both directories
    // start from the same base whichever of the two their code reads.
    setenv("XDG_STATE_HOME", "/var/state", 1);
    pc_dos_setenv("XDG_STATE_HOME", "/var/state");
    PTStringCopy(pt_control.user_name, "Drafts", sizeof pt_control.user_name);
    const std::string sDrafts = DraftDefaultDirectory();
    const std::string sList = SpellWordListPath();
    EXPECT_NE(sList, sDrafts);
    // The list is a file. If its path were a parent of the draft directory, whichever was made
    // first would keep the other from being created, so being unequal isn't enough.
    EXPECT_NE(sDrafts.rfind(sList + "/", 0), 0u) << sList;
    // A variable that wasn't set is removed again and not left empty, so later tests see the
    // environment they would have had.
    if (pszWas != nullptr)
        setenv("XDG_STATE_HOME", sWas.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    pc_dos_setenv("XDG_STATE_HOME", nullptr);
}

TEST_F(SpellTest, WithoutADictionaryNothingIsCheckedAndTheReasonIsGiven)
{
    // A bare name and a full path, both absent: the message must repeat the setting just as it was
    // given.
    for (const char *pszSetting : {"xx_NONE", "/nowhere/xx_NONE.dic"}) {
        SpellUnload();
        PTStringCopy(szSpellDictionary, pszSetting, sizeof szSpellDictionary);
        EXPECT_FALSE(SpellReady());
        EXPECT_EQ(std::string(SpellUnavailableText()),
                  std::string("Spell checking is not available: no dictionary ") + pszSetting + " is installed.");
        // With no dictionary the checker stops at nothing, rather than at each word.
        EXPECT_TRUE(Unknown("teh wrold").empty());
    }
}

// ---- The window's keys in whole sessions ---------------------------------------------

VLine g_line;

SessionChild RunQuillet(const std::string &keys)
{
    // Quillet runs in a child process, so its exit and its globals don't touch the test. The
    // parent learns about it only from the exit code, the files left behind and what the child
    // prints.
    return session_run_child([&] {
        g_line = VLine{};
        // All keys are there before the session starts and are used up in order, so they must
        // match the windows that open one for one.
        g_line.typed = keys;
        vline_attach(&g_line, 0);
        // What the caller was sent, for the parent to read.
        pt_control.pt_before_exit = [] {
            // The hook is a plain function pointer and can't capture anything, which is why the
            // line is a global. Rows 7 and 8 are where the first two rows of the message stand.
            printf("SENT:%s\n", g_line.sent.c_str());
            for (int nRow = 7; nRow <= 8; ++nRow)
                printf("ROW%d:%s\n", nRow, session_screen_row(nRow).c_str());
        };
        // The name given here leads the child to the same "ada_lovelace" list the parent looks at.
        SessionArgs argv({"-B", "38400", "-P", "0", "-C", "quillet.cfg", "-USERNAME", "Ada", "Lovelace"});
        QuilletMain(argv.argc(), argv.data());
    });
}

const std::string kHeader = "Ada Lovelace\r\nCharles Babbage\r\nThe engine\r\n42\r\nGeneral\r\nNO\r\n";

class SpellSessionTest : public SpellTest {
protected:
    void SetUp() override
    {
        // Must run first: it enters the session directory, and the files below are written by
        // relative name.
        SpellTest::SetUp();
        WriteBytes("MSGINF", kHeader);
        WriteBytes("quillet.cfg", "SpellWordsDirectory " + session_dir() + "/words\nLogFileName spell.log\n");
    }
};

TEST_F(SpellSessionTest, EachKeyOfTheWindowDoesWhatItSays)
{
    ASSERT_TRUE(SpellReady());
    // The expected word is taken from the checker, so the test doesn't depend on which suggestion
    // the installed dictionary puts first for "Teh".
    const std::string sFirst = SpellSuggest("Teh").at(0);
    // In the keys below Ctrl-W starts the check. E opens the word for editing with its old text
    // still there, so five backspaces clear "wrold" before "world" is typed. The Enter after A
    // closes the final notice, and Ctrl-Z opens the menu for Send.
    WriteBytes("MSGTMP", "Teh wrold is a wonderfull place,\r\n CB> teh quote\r\nzorbly zorbly blorf.\r\n");

    // Teh: suggestion 1; wrold: typed anew; wonderfull: skipped; zorbly: ignored (the
    // second is not asked); blorf: added. Then the notice, and Send.
    // clang-format off
    SessionChild first = RunQuillet("\x17" "1" "E\b\b\b\b\bworld\r" "S" "I" "A" "\r" "\x1A" "S");
    // clang-format on
    ASSERT_TRUE(first.exited);
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(ReadBytes("MSGTMP"),
              sFirst + " world is a wonderfull place,\r\n CB> teh quote\r\nzorbly zorbly blorf.\r\n");
    // Counts the suggestion and the retyped word; skipping, ignoring and adding change nothing in
    // the text.
    EXPECT_NE(first.out.find("Spell check done: 2 words changed."), std::string::npos);
    // Only the added word is stored. "zorbly" was merely ignored and must not turn up here.
    EXPECT_EQ(ReadBytes(session_dir() + "/words/ada_lovelace"), "blorf\n");
    for (const char *pszAsked : {"Teh", "wrold", "wonderfull", "zorbly", "blorf"})
        EXPECT_NE(first.out.find(std::string("Not in the dictionary: ") + pszAsked), std::string::npos) << pszAsked;
    // The search is case-sensitive, so the question about "Teh" at the top doesn't match.
    EXPECT_EQ(first.out.find("Not in the dictionary: teh"), std::string::npos);   // the quote

    // The next call: blorf is the caller's word now; ignoring held for that message only.
    // Escape ends the check.
    // clang-format off
    SessionChild second = RunQuillet("\x17" "S" "\x1b" "\r" "\x1A" "C");
    // clang-format on
    ASSERT_TRUE(second.exited);
    // The message is now the corrected one, so the first stop is the word that was skipped before:
    // skipping isn't remembered.
    EXPECT_NE(second.out.find("Not in the dictionary: wonderfull"), std::string::npos);
    EXPECT_NE(second.out.find("Not in the dictionary: zorbly"), std::string::npos);
    EXPECT_EQ(second.out.find("Not in the dictionary: blorf"), std::string::npos);
    // Ending with Escape still shows the closing notice, which is why the keys have an Enter after
    // it.
    EXPECT_NE(second.out.find("Spell check done: 0 words changed."), std::string::npos);
}

TEST_F(SpellSessionTest, EachCorrectionIsOneStepThatUndoTakesBack)
{
    ASSERT_TRUE(SpellReady());
    const std::string sFirst = SpellSuggest("Teh").at(0);
    WriteBytes("MSGTMP", "Teh wrold end\r\n");
    // Two corrections, then Ctrl-U once: the second is taken back whole, the first stays.
    // clang-format off
    SessionChild child = RunQuillet("\x17" "1" "E\b\b\b\b\bworld\r" "\r" "\x15" "\x1A" "S");
    // clang-format on
    ASSERT_TRUE(child.exited);
    // The replacement took five deletions and five letters, yet one undo brings back all of
    // "wrold", and the earlier correction of "Teh" isn't touched.
    EXPECT_EQ(ReadBytes("MSGTMP"), sFirst + " wrold end\r\n");
}

TEST_F(SpellSessionTest, TheMenuChecksTooAndAReplacementIsWrappedAsTypingWould)
{
    // A row of 78 characters, the most a row holds: the longer word sends "end" on.
    const std::string sText = "The calculating engine has no peer; its mechanism is wonderfull and so its end";
    // If the sentence is ever changed, it must keep filling the row exactly, or the one extra
    // letter of "wonderfully" no longer forces a wrap.
    ASSERT_EQ(sText.size(), 78u);
    WriteBytes("MSGTMP", sText + "\r\n");
    ASSERT_TRUE(SpellReady());
    // The keys pick suggestion 2, which is index 1 here. A dictionary with another order fails at
    // this line and not with a puzzling text further down.
    ASSERT_EQ(SpellSuggest("wonderfull").at(1), "wonderfully");
    // clang-format off
    SessionChild child = RunQuillet("\x1A" "p" "2" "\r" "\x1A" "S");
    // clang-format on
    ASSERT_TRUE(child.exited);
    // A wrap of the paragraph, not a break in the text.
    EXPECT_EQ(ReadBytes("MSGTMP"), "The calculating engine has no peer; its mechanism is wonderfully and so its end\r\n");
    // The line end right after "its" is part of the search, so it also proves that "end" has left
    // row 7.
    EXPECT_NE(child.out.find("ROW7:The calculating engine has no peer; its mechanism is wonderfully and so its\n"),
              std::string::npos);
    EXPECT_NE(child.out.find("ROW8:end\n"), std::string::npos);
    EXPECT_NE(child.out.find("Spell check done: 1 words changed."), std::string::npos);
}

TEST_F(SpellSessionTest, WithoutADictionaryTheCallerIsToldAndEditingGoesOn)
{
    // Replaces the settings written by SetUp with ones that name a dictionary that isn't there.
    WriteBytes("quillet.cfg", "SpellDictionary xx_NONE\nLogFileName spell.log\n");
    const std::string sTold = "Spell checking is not available: no dictionary xx_NONE is installed.";
    // Reads the log afresh on each call, so one function serves both sessions.
    auto TimesLogged = [&] {
        const std::string sLog = ReadBytes("spell.log");
        int nTimes = 0;
        for (size_t n = sLog.find(sTold); n != std::string::npos; n = sLog.find(sTold, n + 1))
            ++nTimes;
        return nTimes;
    };
    // Nothing is loaded until the caller asks for a check.
    WriteBytes("MSGTMP", "Teh wrold\r\n");
    // clang-format off
    SessionChild quiet = RunQuillet("\x1A" "C");
    // clang-format on
    ASSERT_TRUE(quiet.exited);
    // Leaving without a check logs nothing, so the dictionary isn't even looked for when the
    // editor starts.
    EXPECT_EQ(TimesLogged(), 0);

    // Asked twice: told twice, looked for once.
    // clang-format off
    SessionChild child = RunQuillet("\x17" "\r" "ok " "\x17" "\r" "\x1A" "S");
    // clang-format on
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);
    size_t nAt = child.out.find(sTold);
    ASSERT_NE(nAt, std::string::npos);
    // Searching on from behind the first hit proves a second notice went to the caller.
    EXPECT_NE(child.out.find(sTold, nAt + 1), std::string::npos);
    // "ok " was typed between the two notices, so its place at the top shows that the editor took
    // keys again after the first.
    EXPECT_EQ(ReadBytes("MSGTMP"), "ok Teh wrold\r\n");
    // Two notices but one log line: the failed search is remembered for the rest of the session.
    EXPECT_EQ(TimesLogged(), 1);
}

TEST_F(SpellSessionTest, SendAsksFirstWhenTheSettingSaysSoAndWordsAreUnknown)
{
    const std::string sConfig = "SpellCheckOnSend Yes\nSpellWordsDirectory " + session_dir() + "/words\n";
    // clang-format off
    struct {
        const char *pszWhat;
        const char *pszText;
        const char *pszKeys;
        // A null stands for sFixed, the text with the first suggestion in place of "Teh", which is
        // only known once the dictionary has been asked.
        const char *pszSaved;   // null: not sent
    } const aCases[] = {
        {"no: sent as it is", "Teh end\r\n", "\x1A" "S" "n", "Teh end\r\n"},
        {"yes: checked, then sent", "Teh end\r\n", "\x1A" "S" "y" "1" "\r", nullptr},
        {"the check ended by the caller: back to the editor", "Teh end\r\n",
         "\x1A" "S" "\r" "q" "\r" "\x1A" "C", "Teh end\r\n"},
        {"Escape: back to the editor", "Teh end\r\n", "\x1A" "S" "\x1b" "\x1A" "C", "Teh end\r\n"},
        {"nothing unknown: no question", "The end\r\n", "\x1A" "S", "The end\r\n"},
    };
    // clang-format on
    ASSERT_TRUE(SpellReady());
    const std::string sFixed = SpellSuggest("Teh").at(0) + " end\r\n";
    for (const auto &c : aCases) {
        // A session rewrites MSGTMP when it sends, so each case puts its own text back before it
        // starts.
        WriteBytes("quillet.cfg", sConfig);
        WriteBytes("MSGTMP", c.pszText);
        SessionChild child = RunQuillet(c.pszKeys);
        ASSERT_TRUE(child.exited) << c.pszWhat;
        EXPECT_EQ(child.exit_code, 0) << c.pszWhat;
        EXPECT_EQ(ReadBytes("MSGTMP"), c.pszSaved != nullptr ? std::string(c.pszSaved) : sFixed) << c.pszWhat;
        const bool bAsked = child.out.find("Check the spelling before sending? [Y/n]") != std::string::npos;
        // The question is expected for each text but the one without unknown words. In the third
        // case Enter alone answers it with yes, as the capital Y in the prompt promises.
        EXPECT_EQ(bAsked, std::string(c.pszText) != "The end\r\n") << c.pszWhat;
    }
}

TEST_F(SpellSessionTest, TheSettingsAreTakenAndABadOneIsReported)
{
    // The sample's spelling lines with their ';' taken away, then lines that are wrong.
    std::ifstream in(PORTICO_SOURCE_DIR "/doc/quillet.cfg");
    std::string sConfig, sLine;
    int nSettings = 0;
    while (std::getline(in, sLine))
        if (sLine.rfind(";Spell", 0) == 0) {
            // Only the leading semicolon goes, so the rest of the line is tested just as the
            // sample has it.
            sConfig += sLine.substr(1) + "\n";
            ++nSettings;
        }
    EXPECT_EQ(nSettings, 3);
    WriteBytes("quillet.cfg", sConfig + "SpellCheckOnSend perhaps\nSpellDictionary\nSpellWordsDirectory\n"
                                        "SpellCheckOnSend Yes\n");
    WriteBytes("MSGTMP", "Text\r\n");
    SessionChild child = session_run_child(
        [&] {
            g_line = VLine{};
            // clang-format off
            g_line.typed = "\x1A" "C";
            // clang-format on
            vline_attach(&g_line, 0);
            pt_control.pt_before_exit = [] {
                // The settings are globals of the child process, so they have to be printed there
                // for the parent to see them.
                printf("SETTINGS:%s|%s|%d\n", szSpellDictionary, szSpellWordsDirectory, (int)bSpellCheckOnSend);
            };
            SessionArgs argv({"-B", "38400", "-P", "0", "-C", "quillet.cfg"});
            QuilletMain(argv.argc(), argv.data());
        },
        true);
    ASSERT_TRUE(child.exited);
    // clang-format off
    for (const char *pszReport : {"line 4: SpellCheckOnSend: expects Yes or No, not \"perhaps\"",
                                  "line 5: SpellDictionary: needs a value", "line 6: SpellWordsDirectory: needs a value"})
        EXPECT_NE(child.out.find(pszReport), std::string::npos) << pszReport << "\n" << child.out;
    // clang-format on
    EXPECT_EQ(child.out.find("line 1"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("SETTINGS:en_US|/var/lib/bbs/quillet-words|1"), std::string::npos) << child.out;
}

}   // namespace
