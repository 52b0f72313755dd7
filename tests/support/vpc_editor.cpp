/*
 * Supplies the multi-line editor's tests with input, text blocks and views of its output. Queued
 * keys and heap text go in; the rows expected from the editor's state can then be compared with
 * video memory, or with what an AVATAR byte stream draws in a separate cell buffer. The
 * reallocation counters and the refusal flag are globals that keep their values until a test sets
 * them again.
 */
#include "support/vpc_editor.h"

#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/emulation/ptemu.h"
#include "kit/kernel/ptinque.h"
#include "kit/widgets/ptedit.h"
#include "support/vpc_screen.h"

int vpc_editor_realloc_calls = 0;
size_t vpc_editor_realloc_last_size = 0;
bool vpc_editor_realloc_refuse = false;

void vpc_editor_queue_chars(std::string_view bytes)
{
    for (char ch : bytes) {
        tPTInputEvent Event{kPTEventCharacter, FALSE, static_cast<BYTE>(ch)};
        PTInQueueAddEvent(hPTInputQueue, &Event);
    }
}

void vpc_editor_queue_key(BYTE btScanCode)
{
    tPTInputEvent Event{kPTEventExtendedKey, FALSE, btScanCode};
    PTInQueueAddEvent(hPTInputQueue, &Event);
}

char *vpc_editor_heap_text(std::string_view text, size_t nSize)
{
    if (nSize < text.size() + 1) nSize = text.size() + 1;
    char *pch = static_cast<char *>(malloc(nSize));
    memcpy(pch, text.data(), text.size());
    pch[text.size()] = '\0';
    return pch;
}

// Refused calls are counted too, and they leave the old block untouched and still owned by the
// caller. pBlock must hold NUL-terminated text, since its length decides how much is copied.
void *vpc_editor_realloc(void *pBlock, size_t nSize)
{
    ++vpc_editor_realloc_calls;
    vpc_editor_realloc_last_size = nSize;
    if (vpc_editor_realloc_refuse) return nullptr;
    void *pNew = malloc(nSize);
    if (pNew == nullptr) return nullptr;
    // The old block's size is not known here; the text in it is NUL-terminated.
    const size_t nUsed = strlen(static_cast<const char *>(pBlock)) + 1;
    // Growing "hello" to 10 bytes copies 6, NUL included; shrinking it to 4 copies just 4 and
    // leaves no NUL.
    memcpy(pNew, pBlock, nUsed < nSize ? nUsed : nSize);
    free(pBlock);
    return pNew;
}

std::vector<std::string> vpc_editor_local_rows(int nLeft, int nTop, int nRight, int nBottom)
{
    std::vector<std::string> rows;
    for (int nRow = nTop; nRow <= nBottom; ++nRow)
        rows.push_back(vpc_screen_text(nLeft, nRow, nRight - nLeft + 1));
    return rows;
}

std::vector<std::string> vpc_editor_lines(const tPTEditState &State)
{
    std::vector<std::string> lines;
    for (WORD unLine = 0; unLine < State.unLineCount; ++unLine)
        lines.emplace_back(State.apchLineStart[unLine], PTEditLineLength(&State, unLine));
    return lines;
}

std::vector<std::string> vpc_editor_expected_rows(const tPTEditState &State)
{
    const std::vector<std::string> lines = vpc_editor_lines(State);
    std::vector<std::string> rows;
    for (WORD unRow = 0; unRow < State.unAreaHeight; ++unRow) {
        const size_t nLine = static_cast<size_t>(State.unFirstShownLine) + unRow;
        std::string row = nLine < lines.size() ? lines[nLine] : std::string();
        for (char &ch : row)
            if (static_cast<uint8_t>(ch) < 0x20 || ch == 0x7F) ch = ' ';
        // Pads a short line and also cuts one that is longer than the area.
        row.resize(State.unAreaWidth, ' ');
        rows.push_back(row);
    }
    return rows;
}

std::string vpc_editor_decode_avatar(const std::string &bytes, int nRows)
{
    // The interpreter draws straight into this buffer of 80 x 25 two-byte cells, so it must
    // outlive pScreen.
    std::vector<BYTE> cells(4000, 0);
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    tPTEmuCellScreen *pScreen = PTEmuCellScreenCreate(cells.data());
    if (pScreen == nullptr) return "";
    // A probe first: an interpreter that cannot place a character rebuilds nothing.
    const char achProbe[] = "\x16\x08\x01\x01Q";
    // The length 5 leaves out the literal's NUL. When the probe works, Q lands in the top left
    // cell, which is blanked again below.
    PTEmuCellScreenInterpret(pScreen, achProbe, 5);
    const bool bWorks = cells[0] == 'Q';
    cells[0] = ' ';
    std::string out;
    if (bWorks) {
        // Puts the cursor back at row 1, column 1, since drawing the probe moved it on.
        PTEmuCellScreenInterpret(pScreen, "\x16\x08\x01\x01", 4);
        PTEmuCellScreenInterpret(pScreen, bytes.data(), bytes.size());
        for (int nRow = 0; nRow < nRows; ++nRow)
            for (int nColumn = 0; nColumn < 80; ++nColumn)
                out += static_cast<char>(cells[(nRow * 80 + nColumn) * 2]);
    }
    PTEmuCellScreenDestroy(pScreen);
    return out;
}
