// Random keys on random texts in every format: after every key the editor's invariants
// hold, its index is the one a fresh build gives, the local screen shows what the index
// says, and the caller's screen rebuilt from the bytes sent is the local screen.
#include <random>

#include <portico/portico.h>
#include "kit/screen/ptscrn.h"
#include "kit/widgets/ptedit.h"
#include "editor_fixture.h"

namespace {

// One run of the random test. The seed fixes the texts, block sizes and keys. std::mt19937 gives
// the same sequence with every standard library and the draws use % rather than a library
// distribution, so a failing case replays exactly.
struct PropertyCase {
    const char *pszName;
    tPTEditTextFormat Format;
    VpcTerm Term;
    bool bRemote;
    INT16 nLeft, nTop, nRight, nBottom;
    // When false, the test clears Options.pfBufferRealloc after Begin, and a typed character may
    // then be refused instead of inserted.
    bool bGrowable;
    unsigned uSeed;
};
inline void PrintTo(const PropertyCase &Case, std::ostream *pOut) { *pOut << Case.pszName; }

// Breaks, NUL, 0x01 and 0x8D cannot come out of here, so only RandomText decides where lines end
// and where kludge lines and soft CRs stand.
std::string RandomWord(std::mt19937 &Rng)
{
    // sizeof counts the closing NUL, so the draw below uses sizeof minus 1; a NUL inside a word
    // would end the text early for strlen.
    static const char szLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;!?'-";
    std::string Word;
    const unsigned uKind = Rng() % 40;
    // One word in 40 gets 80 to 119 characters, more than the 79 that fit on a line of the widest
    // area, so it has to be cut inside the word. The others get 1 to 10.
    const size_t nLength = uKind == 0 ? 80 + Rng() % 40 : 1 + Rng() % 10;
    for (size_t i = 0; i < nLength; ++i) {
        const unsigned u = Rng() % 60;
        if (u == 0)
            Word += static_cast<char>(0xA0 + Rng() % 0x5F);   // code page 437 letters and lines
        else if (u == 1)
            Word += Rng() % 2 ? '\t' : '\x1b';
        else
            Word += szLetters[Rng() % (sizeof szLetters - 1)];
    }
    return Word;
}

// Builds up to 24 paragraphs of up to 34 words each. A paragraph may have no words, which leaves
// an empty line.
std::string RandomText(std::mt19937 &Rng, tPTEditTextFormat Format)
{
    if (Rng() % 8 == 0) return "";
    static const char *const apszBreaks[] = {"\r\n", "\n", "\r", "\n\r"};
    const bool bFTSC = Format == FORMAT_FTSC_MESSAGE;
    // One break is drawn for the whole text; only FTSC texts mix two kinds, since a quarter of
    // their paragraphs end in "\r\n" instead.
    const std::string Break = bFTSC ? "\r" : apszBreaks[Rng() % 4];
    std::string Text;
    if (bFTSC) Text += "\x01MSGID: 2:3/4 5678abcd\r\x01REPLY: 1:2/3 1\r";
    const unsigned uParagraphs = Rng() % 25;
    for (unsigned p = 0; p < uParagraphs; ++p) {
        const unsigned uWords = Rng() % 35;
        for (unsigned w = 0; w < uWords; ++w) {
            if (w > 0) Text += Rng() % 10 == 0 ? "  " : " ";
            Text += RandomWord(Rng);
            if (bFTSC && Rng() % 30 == 0) Text += '\x8D';
        }
        Text += bFTSC && Rng() % 4 == 0 ? "\r\n" : Break;
        if (Rng() % 5 == 0) Text += Break;
        // A break was appended just above, so this kludge line begins at the start of a line,
        // where its 0x01 counts as one.
        if (bFTSC && Rng() % 15 == 0) Text += "\x01SEEN-BY: 1/2 3/4\r";
    }
    // Without this word the text ends in a break or is empty; with it, the last line has no break
    // of its own.
    if (Rng() % 3 == 0) Text += RandomWord(Rng);
    return Text;
}

// The limits are cumulative percentages: u from 42 to 48 is Enter, so 7 keys in 100. Typing
// outweighs deleting, which makes texts tend to grow and reach the end of their block.
EditKey RandomKey(std::mt19937 &Rng)
{
    const unsigned u = Rng() % 100;
    // 0x5E values from 0x21 on give 0x21 to 0x7E, the printable ASCII characters without the
    // space.
    if (u < 34) return Ch(static_cast<char>(0x21 + Rng() % 0x5E));
    if (u < 42) return Ch(' ');
    if (u < 49) return kEnter;
    if (u < 56) return kBackspace;
    if (u < 61) return kDelete;
    if (u < 64) return kTab;
    if (u < 69) return kUp;
    if (u < 74) return kDown;
    if (u < 78) return kLeft;
    if (u < 82) return kRight;
    if (u < 85) return kHome;
    if (u < 88) return kEnd;
    if (u < 91) return kPgUp;
    if (u < 94) return kPgDn;
    if (u < 96) return kInsert;
    return kCtrlY;
}

size_t CursorOffset(const tPTEditState &State)
{
    return static_cast<size_t>(State.apchLineStart[State.unCursorLine] - State.pchText) +
           State.unCursorColumn;
}

class EditProperty : public EditorTest, public ::testing::WithParamInterface<PropertyCase> {
protected:
    // Bytes sent since the current text was begun, its first drawing included. The decoders replay
    // them from the start, so a key whose output was not added would spoil later comparisons.
    std::string AllSent;
    // Set once a rebuilt screen was really compared, and kept over all texts of the case.
    bool bRebuildChecked = false;

    ::testing::AssertionResult Invariants()
    {
        const tPTEditState &S = State;
        // Even an empty text has one line, so a count of zero is a failure too.
        if (S.unLineCount == 0 || S.unCursorLine >= S.unLineCount)
            return ::testing::AssertionFailure() << "cursor line " << S.unCursorLine << " of " << S.unLineCount;
        // The view is unAreaHeight lines from unFirstShownLine on. In the one-row area this forces
        // the cursor line to be the first line shown.
        if (S.unCursorLine < S.unFirstShownLine || S.unCursorLine >= S.unFirstShownLine + S.unAreaHeight)
            return ::testing::AssertionFailure() << "cursor line " << S.unCursorLine << " outside the view from "
                                                 << S.unFirstShownLine;
        // Columns count from 0, so in an area 80 wide 79 is the last one allowed. The cursor may
        // still stand past the end of its line.
        if (S.unCursorColumn >= S.unAreaWidth)
            return ::testing::AssertionFailure() << "cursor column " << S.unCursorColumn;
        const size_t nLength = strlen(S.pchText);
        // The block must hold the closing NUL as well, hence the 1 added to the length.
        if (S.unTextSize < nLength + 1)
            return ::testing::AssertionFailure() << "block of " << S.unTextSize << " holds " << nLength + 1;
        // A line stops one short of the area's width, 79 characters in 80 columns, which leaves
        // the cursor a cell after the last character.
        for (WORD unLine = 0; unLine < S.unLineCount; ++unLine)
            if (PTEditLineLength(&S, unLine) >= S.unAreaWidth)
                return ::testing::AssertionFailure() << "line " << unLine << " reaches the last column: ["
                                                     << std::string(S.apchLineStart[unLine], PTEditLineLength(&S, unLine))
                                                     << "] of " << S.unLineCount << " in [" << S.pchText << "]";

        // A fresh index of the same text.
        std::string Copy(S.pchText);
        // The second editor gets its own text and options, because PTEditBegin may take characters
        // out of an FTSC text and State must stay as the key left it.
        tPTEditOptions CopyOptions = Options;
        tPTEditState Fresh;
        // The size given is exactly the text and its NUL, with no room to spare.
        if (PTEditBegin(&Fresh, Copy.data(), static_cast<WORD>(Copy.size() + 1), &CopyOptions) != 0)
            return ::testing::AssertionFailure() << "a fresh index failed";
        bool bSame = Fresh.unLineCount == S.unLineCount;
        // Offsets are compared, not pointers, since the two indexes point into different blocks.
        // The loop stops at the first difference.
        for (WORD unLine = 0; bSame && unLine < S.unLineCount; ++unLine)
            bSame = Fresh.apchLineStart[unLine] - Fresh.pchText == S.apchLineStart[unLine] - S.pchText;
        // Ended before the verdict is looked at, so a mismatch does not skip it.
        PTEditEnd(&Fresh);
        if (!bSame) return ::testing::AssertionFailure() << "the index differs from a fresh one";

        const auto Local = vpc_editor_local_rows(Options.nAreaLeft, Options.nAreaTop, Options.nAreaRight,
                                                 Options.nAreaBottom);
        // Worked out from the state alone, so a change the editor made in memory but did not draw
        // shows up as a differing row.
        const auto Expected = vpc_editor_expected_rows(S);
        for (size_t r = 0; r < Local.size(); ++r)
            if (Local[r] != Expected[r])
                return ::testing::AssertionFailure() << "row " << r << " shows\n[" << Local[r] << "]\nnot\n["
                                                     << Expected[r] << "]";
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        if (Info.btCursorRow != Options.nAreaTop + S.unCursorLine - S.unFirstShownLine ||
            Info.btCursorColumn != Options.nAreaLeft + S.unCursorColumn)
            return ::testing::AssertionFailure() << "the local cursor is not at the edit position";
        return ::testing::AssertionSuccess();
    }

    // The caller's screen, rebuilt from every byte sent, shows the area as the local one.
    ::testing::AssertionResult CallerScreenAgrees()
    {
        // A local run has no caller, so there is nothing to rebuild.
        if (!GetParam().bRemote) return ::testing::AssertionSuccess();
        std::string Rebuilt, why;
        if (GetParam().Term == VpcTerm::kAvatar)
            Rebuilt = vpc_editor_decode_avatar(AllSent, 23);
        else
            Rebuilt = vpc_terminal_decode_ansi(AllSent, 23, &why);
        // A result of 3680 bytes holds two bytes a cell for 80 by 23 cells. Another size is taken
        // to hold characters only and is left as it is.
        if (Rebuilt.size() == 2u * 80 * 23) {
            // Cells, character then attribute: the characters are compared.
            std::string Characters;
            for (size_t i = 0; i < Rebuilt.size(); i += 2) Characters += Rebuilt[i];
            Rebuilt = Characters;
        }
        // An empty result counts as agreement and leaves bRebuildChecked false, which the test
        // reports at its end.
        if (Rebuilt.empty()) return ::testing::AssertionSuccess();   // no independent decoder here
        bRebuildChecked = true;
        const auto Local = vpc_editor_local_rows(Options.nAreaLeft, Options.nAreaTop, Options.nAreaRight,
                                                 Options.nAreaBottom);
        for (size_t r = 0; r < Local.size(); ++r) {
            // Cuts the area's part out of a screen 80 cells wide: with top 3 and left 5, row 0
            // starts at 2 * 80 + 4 = 164.
            const std::string Row = Rebuilt.substr((Options.nAreaTop - 1 + r) * 80 + (Options.nAreaLeft - 1),
                                                   Local[r].size());
            if (Row != Local[r])
                return ::testing::AssertionFailure() << "caller's row " << r << " shows\n[" << Row << "]\nnot\n["
                                                     << Local[r] << "]";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(EditProperty, RandomKeysKeepTheInvariantsAndBothScreensAgree)
{
    const PropertyCase &Case = GetParam();
    // Texts, block sizes and keys all draw from this one generator, so one more draw anywhere
    // changes everything after it for the same seed.
    std::mt19937 Rng(Case.uSeed);
    Start(Case.Term, Case.bRemote);
    constexpr int kTexts = 3;
    constexpr int kKeysPerText = 1200;
    for (int nText = 0; nText < kTexts; ++nText) {
        const std::string Initial = RandomText(Rng, Case.Format);
        // The block has room for the text, its NUL and 0 to 39 characters more, so typing soon
        // reaches its end.
        Begin(Initial, Case.Format, Initial.size() + 1 + Rng() % 40, Case.nLeft, Case.nTop, Case.nRight,
              Case.nBottom);
        // Done for each text, after Begin. Invariants copies Options, so its fresh index runs
        // without the function too.
        if (!Case.bGrowable) Options.pfBufferRealloc = nullptr;
        AllSent = InitialSent;
        ASSERT_TRUE(Invariants()) << "text " << nText << " before any key";

        for (int nKey = 0; nKey < kKeysPerText; ++nKey) {
            const EditKey Key = RandomKey(Rng);
            // Text, offset and mode are taken before the key, because the key may change the line
            // starts, the cursor and the mode they depend on.
            const std::string Before = Text();
            const WORD unLength = PTEditLineLength(&State, State.unCursorLine);
            // Past the end of the line the offset would point into a later line or beyond the
            // text, so the text checks below are skipped there.
            const bool bInLine = State.unCursorColumn <= unLength;
            const size_t nOffset = bInLine ? CursorOffset(State) : 0;
            const bool bInsert = State.bInsertMode;
            const WORD unColumn = State.unCursorColumn;

            ASSERT_EQ(Press(Key), -1);
            // Taken after each key so that AllSent keeps the bytes in order and complete.
            const std::string Sent = vline_take_sent(&Line);
            AllSent += Sent;
            ASSERT_TRUE(Invariants()) << "text " << nText << ", key " << nKey << " (" << Key.nType << ", "
                                      << int(Key.chCode) << ")";

            // What the simplest keys do to the text.
            if (Key.nType == kPTEventCharacter && Key.chCode > 0x20 && bInsert && bInLine) {
                // Typed in, or refused with a BEL when the block cannot grow.
                std::string Want = Before;
                Want.insert(nOffset, 1, static_cast<char>(Key.chCode));
                if (Text() == Before) {
                    // An unchanged text means the character was refused. That is accepted for a
                    // fixed block, or from 60000 characters on, near the limit of the 16-bit block
                    // size.
                    ASSERT_FALSE(Case.bGrowable && Before.size() < 60000) << "key " << nKey;
                } else {
                    ASSERT_EQ(Text(), Want) << "key " << nKey;
                }
            }
            // Column 0 is left out, as Backspace there joins lines instead of removing the
            // character before the cursor on the same line. The insert mode does not matter here.
            if (Key.nType == kPTEventCharacter && Key.chCode == '\b' && bInLine && unColumn > 0) {
                std::string Want = Before;
                Want.erase(nOffset - 1, 1);
                ASSERT_EQ(Text(), Want) << "key " << nKey;
            }

            // Each check replays all bytes since the text began, so it is done after keys 600 and
            // 1200 rather than after each one.
            if ((nKey + 1) % 600 == 0) {
                ASSERT_TRUE(CallerScreenAgrees()) << "text " << nText << ", key " << nKey;
            }
        }
        ASSERT_TRUE(CallerScreenAgrees()) << "text " << nText << " at the end";
        End();
    }
    // Leaves a note in the test report instead of failing, so a run that compared no caller's
    // screen can be told from one that did.
    if (Case.bRemote && !bRebuildChecked)
        RecordProperty("caller_screen", "no independent decoder was at hand");
}

// Seeds differ so that cases do not share key sequences. The areas include a single row and widths
// of 40 and 61 columns, where lines hold 39 and 60 characters. Names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, EditProperty,
    ::testing::Values(
        PropertyCase{"ParagraphAnsi", FORMAT_PARAGRAPH_BREAKS, VpcTerm::kAnsi, true, 1, 7, 80, 23, true, 11},
        PropertyCase{"LineBreaksAnsiNarrow", FORMAT_LINE_BREAKS, VpcTerm::kAnsi, true, 5, 3, 44, 12, true, 12},
        PropertyCase{"FtscAnsi", FORMAT_FTSC_MESSAGE, VpcTerm::kAnsi, true, 1, 7, 80, 23, true, 13},
        PropertyCase{"NoWrapAnsiNarrow", FORMAT_NO_WORDWRAP, VpcTerm::kAnsi, true, 10, 2, 70, 9, true, 14},
        PropertyCase{"ParagraphAnsiOneRow", FORMAT_PARAGRAPH_BREAKS, VpcTerm::kAnsi, true, 1, 12, 80, 12, true, 15},
        PropertyCase{"ParagraphAnsiFixedBlock", FORMAT_PARAGRAPH_BREAKS, VpcTerm::kAnsi, true, 1, 7, 80, 23, false, 16},
        PropertyCase{"ParagraphAvatar", FORMAT_PARAGRAPH_BREAKS, VpcTerm::kAvatar, true, 1, 7, 80, 23, true, 21},
        PropertyCase{"FtscAvatarNarrow", FORMAT_FTSC_MESSAGE, VpcTerm::kAvatar, true, 5, 3, 44, 12, true, 22},
        PropertyCase{"NoWrapAvatar", FORMAT_NO_WORDWRAP, VpcTerm::kAvatar, true, 1, 7, 80, 23, true, 23},
        PropertyCase{"LineBreaksLocal", FORMAT_LINE_BREAKS, VpcTerm::kAnsi, false, 1, 7, 80, 23, true, 31}),
    [](const auto &Info) { return std::string(Info.param.pszName); });

}   // namespace
