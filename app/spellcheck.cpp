// The spelling window: each word the dictionary does not know, marked where it stands in
// the text, with the dictionary's suggestions and the caller's choices.
#include "app/spellcheck.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/quillet.h"
#include "app/spell.h"
#include "kit/kernel/ptutil.h"
#include "kit/widgets/ptedit.h"
#include "pc/crt.h"

// Leads the caller through the unknown words of the editor's text, one question at a time.
// SpellCheck opens the window at the first such word and keeps it for the following ones; each
// round marks the word, waits for a key, takes the mark off and then acts on the key. The offset
// nFrom carries the progress, and each choice sets whether the next search starts behind the word
// or at it again. SpellCheckBeforeSend puts a yes or no question in front of this, and its TRUE
// means that sending goes on.
BYTE btSpellMarkColor = 0x4F;     // bright white on red: the word in the text
BYTE btSpellWindowColor = 0x70;   // black on grey, as the help window
BYTE btSpellTitleColor = 0x7F;
BYTE btSpellFieldColor = 0x1F;   // the word typed anew

namespace {

// With the bottom at row 23 the window takes rows 18 to 23: frame, word, two rows of suggestions,
// keys, frame.
constexpr INT16 kWindowRows = 6;   // the frame, the word, two rows of suggestions, the keys
constexpr int kFieldLength = 40;

// The window over the bottom rows of the editing area; the editor keeps to the rows above.
struct tSpellWindow {
    tPTEditState *pEditor;
    tPTWindowRecord *pRecord;
    INT16 nLeft, nTop, nRight, nBottom;
};

void OpenWindow(tSpellWindow *pWindow)
{
    const tPTEditOptions *pOptions = pWindow->pEditor->pOptions;
    pWindow->nLeft = pOptions->nAreaLeft;
    pWindow->nRight = pOptions->nAreaRight;
    pWindow->nBottom = pOptions->nAreaBottom;
    pWindow->nTop = static_cast<INT16>(pWindow->nBottom - kWindowRows + 1);
    // At least one row of text stays above it.
    if (pWindow->nTop <= pOptions->nAreaTop)
        pWindow->nTop = static_cast<INT16>(pOptions->nAreaTop + 1);
    pt_edit_limit_area(pWindow->pEditor, static_cast<INT16>(pWindow->nTop - 1));
    pWindow->pRecord = pt_window_create(pWindow->nLeft, pWindow->nTop, pWindow->nRight, pWindow->nBottom,
                                        " Spell check ", btSpellWindowColor, btSpellTitleColor,
                                        btSpellWindowColor, 0);
}

void CloseWindow(tSpellWindow *pWindow)
{
    // SpellCheck closes the window before an error notice and once more at its end, so a second
    // call must do nothing.
    if (pWindow->pRecord == nullptr)
        return;
    pt_window_remove(pWindow->pRecord);
    pWindow->pRecord = nullptr;
    pt_set_attrib(btTextColor);
    pt_edit_limit_area(pWindow->pEditor, 0);
}

INT16 InsideWidth(const tSpellWindow &Window)
{
    // The two frame columns are left out: a window from column 1 to 80 has 78 inside.
    return static_cast<INT16>(Window.nRight - Window.nLeft - 1);
}

// Writes text on a row inside the window, cut to the window and padded to its edge.
void WindowRow(const tSpellWindow &Window, INT16 nRow, const std::string &sText)
{
    // The bottom row is the frame, which a window cut short would otherwise have written over.
    if (nRow >= Window.nBottom)
        return;
    const INT16 nWidth = InsideWidth(Window);
    std::string sRow = sText.substr(0, static_cast<size_t>(nWidth));
    // The padding wipes what the row showed for the word before.
    sRow.resize(static_cast<size_t>(nWidth), ' ');
    pt_set_cursor(nRow, static_cast<INT16>(Window.nLeft + 1));
    pt_set_attrib(btSpellWindowColor);
    pt_disp(sRow.c_str(), static_cast<INT16>(sRow.size()), TRUE);
}

void ShowWord(const tSpellWindow &Window, const std::string &sWord, const std::vector<std::string> &asSuggestions)
{
    WindowRow(Window, static_cast<INT16>(Window.nTop + 1), " Not in the dictionary: " + sWord);
    // Four suggestions to a row, so two rows hold the eight that SpellSuggest returns at most.
    // With 78 columns inside, a cell is 19 wide and its text is cut to 18, which keeps a blank
    // between neighbours.
    const size_t nColumn = static_cast<size_t>(InsideWidth(Window) / 4);
    for (INT16 nRow = 0; nRow < 2; ++nRow) {
        std::string sRow;
        for (size_t i = static_cast<size_t>(nRow) * 4; i < asSuggestions.size() && i < static_cast<size_t>(nRow + 1) * 4; ++i) {
            std::string sCell = " " + std::to_string(i + 1) + " " + asSuggestions[i];
            sCell = sCell.substr(0, nColumn > 1 ? nColumn - 1 : nColumn);
            sCell.resize(nColumn, ' ');
            sRow += sCell;
        }
        if (nRow == 0 && asSuggestions.empty())
            sRow = " The dictionary has no suggestions.";
        WindowRow(Window, static_cast<INT16>(Window.nTop + 2 + nRow), sRow);
    }
    WindowRow(Window, static_cast<INT16>(Window.nTop + 4),
              asSuggestions.empty() ? " E type anew  S skip  I ignore  A add to my words  Q quit"
                                    : " 1-" + std::to_string(asSuggestions.size()) +
                                          " replace  E type anew  S skip  I ignore  A add to my words  Q quit");
}

// E: the word typed anew in the window; FALSE when the caller left it with Escape.
BOOL TypeAnew(const tSpellWindow &Window, const std::string &sWord, std::string *psNew)
{
    const std::string sLabel = " Replace with: ";
    WindowRow(Window, static_cast<INT16>(Window.nTop + 1), sLabel);
    // The label takes 15 columns and one stays free at the edge: of 78 that leaves 62, which is
    // cut to 40. A narrow window still gets a field of one character, and szField has room for the
    // longest one with its terminator.
    int nLength = InsideWidth(Window) - static_cast<int>(sLabel.size()) - 1;
    if (nLength > kFieldLength)
        nLength = kFieldLength;
    if (nLength < 1)
        nLength = 1;
    char szField[kFieldLength + 1];
    PTStringCopy(szField, sWord.c_str(), static_cast<INT16>(nLength + 1));
    const std::string sFormat(static_cast<size_t>(nLength), '*');
    const INT16 nResult = pt_edit_str(szField, sFormat.c_str(), static_cast<INT16>(Window.nTop + 1),
                                      static_cast<INT16>(Window.nLeft + 1 + sLabel.size()), btSpellWindowColor,
                                      btSpellFieldColor, ' ', FIELD_EDIT_EXISTING | FIELD_ESCAPE_CANCELS);
    if (nResult != FIELD_RESULT_ACCEPT)
        return FALSE;
    std::string sNew = szField;
    while (!sNew.empty() && sNew.back() == ' ')
        sNew.pop_back();
    while (!sNew.empty() && sNew.front() == ' ')
        sNew.erase(0, 1);
    *psNew = sNew;
    // A field left blank counts as no answer, so a word cannot be deleted this way. The label
    // stays on the word's row until ShowWord draws it again.
    return !sNew.empty();
}

void Unmark(tPTEditState *pEditor, const tSpellWord &Word)
{
    pt_set_attrib(btTextColor);
    pt_edit_mark(pEditor, static_cast<DWORD>(Word.nAt), static_cast<WORD>(Word.nLength), kPTNoColor);
}

}   // namespace

BOOL SpellCheck(tPTEditState *pEditor)
{
    if (!SpellReady()) {
        pt_show_notice(SpellUnavailableText());
        pt_set_attrib(btTextColor);
        return FALSE;
    }
    tSpellWindow Window = {pEditor, nullptr, 0, 0, 0, 0};
    int nChanged = 0;
    BOOL bToTheEnd = TRUE;
    size_t nFrom = 0;
    tSpellWord Word;
    // The text is fetched anew each round, since a replacement changes it. The search goes on from
    // nFrom, an offset into the text as it is now.
    while (SpellNextUnknown(pt_edit_text(pEditor), nFrom, &Word)) {
        // A copy, because the word is still needed after the text in the editor has changed.
        const std::string sWord(pt_edit_text(pEditor) + Word.nAt, Word.nLength);
        const std::vector<std::string> asSuggestions = SpellSuggest(sWord);
        if (Window.pRecord == nullptr)
            OpenWindow(&Window);
        ShowWord(Window, sWord, asSuggestions);
        pt_set_attrib(btTextColor);
        pt_edit_mark(pEditor, static_cast<DWORD>(Word.nAt), static_cast<WORD>(Word.nLength), btSpellMarkColor);

        std::string sKeys = "EeSsIiAaQq\x1b";
        // Only the digits of suggestions that exist are offered: three of them add "123". That
        // keeps the index taken from the key below inside asSuggestions.
        for (size_t i = 0; i < asSuggestions.size(); ++i)
            sKeys += static_cast<char>('1' + i);
        const char chKey = pt_get_answer(sKeys.c_str());
        // The mark goes before any change, while the word's offset and length still fit the text.
        Unmark(pEditor, Word);
        // Skip, ignore and add all go on behind the word; the other choices set nFrom themselves.
        nFrom = Word.nAt + Word.nLength;
        if (chKey >= '1' && chKey <= '8') {
            const std::string &sNew = asSuggestions[static_cast<size_t>(chKey - '1')];
            if (pt_edit_replace(pEditor, static_cast<DWORD>(Word.nAt), static_cast<DWORD>(Word.nLength),
                                sNew.c_str()) != EDIT_INSERTED)
                break;
            ++nChanged;
            // Goes on behind the replacement, which is not checked again: "teh" at 10 replaced by
            // "the" continues at 13.
            nFrom = Word.nAt + sNew.size();
        } else if (chKey == 'E' || chKey == 'e') {
            std::string sNew;
            // Escape, an empty field and the same word again all count as no change and lead back
            // to the question for this word.
            if (TypeAnew(Window, sWord, &sNew) && sNew != sWord) {
                if (pt_edit_replace(pEditor, static_cast<DWORD>(Word.nAt), static_cast<DWORD>(Word.nLength),
                                    sNew.c_str()) != EDIT_INSERTED)
                    break;
                ++nChanged;
                nFrom = Word.nAt;   // what was typed is checked in its turn
            } else {
                nFrom = Word.nAt;   // left as it was: asked again
            }
        } else if (chKey == 'I' || chKey == 'i') {
            SpellIgnore(sWord);
        } else if (chKey == 'A' || chKey == 'a') {
            if (!SpellAddWord(sWord)) {
                // Saved before the window is closed, which may change errno. The word is known
                // even though it was not written, so the loop does not stop at it again; the next
                // unknown word opens a new window.
                const int nError = errno;
                CloseWindow(&Window);
                // clang-format off
                pt_show_notice((std::string("Unable to add the word to your word list: ") +
                                pc_crt_error_text(nError) + ".").c_str());
                // clang-format on
            }
        } else if (chKey == 'Q' || chKey == 'q' || chKey == '\x1b') {
            // Replacements made before this stay in the text and are counted in the notice below.
            bToTheEnd = FALSE;
            break;
        }
    }
    CloseWindow(&Window);
    pt_show_notice(("Spell check done: " + std::to_string(nChanged) + " words changed.").c_str());
    pt_set_attrib(btTextColor);
    return bToTheEnd;
}

BOOL SpellCheckBeforeSend(tPTEditState *pEditor)
{
    tSpellWord Word;
    // The order matters: with the setting off no dictionary is loaded. A missing dictionary does
    // not hold up the message, and the question is asked only when there is at least one unknown
    // word.
    if (!bSpellCheckOnSend || pEditor == nullptr || !SpellReady() ||
        !SpellNextUnknown(pt_edit_text(pEditor), 0, &Word))
        return TRUE;
    static const char szQuestion[] = "Check the spelling before sending? [Y/n]";
    // The question is 40 characters, and a blank and a frame on each side make 44. On 80 columns
    // the box runs from 19 to 62, with 18 free on both sides.
    const INT16 nWidth = static_cast<INT16>(sizeof szQuestion - 1 + 4);
    const INT16 nLeft = static_cast<INT16>((80 - nWidth) / 2 + 1);
    tPTWindowRecord *pAsk = pt_window_create(nLeft, 11, static_cast<INT16>(nLeft + nWidth - 1), 13, nullptr,
                                             btSpellWindowColor, btSpellTitleColor, btSpellWindowColor, 0);
    pt_set_cursor(12, static_cast<INT16>(nLeft + 2));
    pt_set_attrib(btSpellWindowColor);
    pt_disp_str(szQuestion);
    const char chAnswer = pt_get_answer("YyNn\r\x1b");
    pt_window_remove(pAsk);
    pt_set_attrib(btTextColor);
    // Escape stops the sending without a check, while N goes on without one. Y and Enter are left
    // for the call at the end, where quitting the check gives FALSE as well.
    if (chAnswer == '\x1b')
        return FALSE;
    if (chAnswer == 'N' || chAnswer == 'n')
        return TRUE;
    return SpellCheck(pEditor);
}
