// The fixture of the editor's tests: a remote caller on a virtual line (or local mode),
// an editor state prepared as pt_multiline_edit prepares it, and keys fed to it one at
// a time as its key loop would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <portico/portico.h>
#include "kit/widgets/ptedit.h"
#include "support/vline.h"
#include "support/vpc_editor.h"
#include "support/vpc_screen.h"
#include "support/vpc_terminal.h"

struct EditKey {
    INT16 nType;
    BYTE chCode;
};
inline EditKey Ch(char ch) { return {kPTEventCharacter, static_cast<BYTE>(ch)}; }
inline EditKey Ext(BYTE btScan) { return {kPTEventExtendedKey, btScan}; }
inline const EditKey kEnter = Ch('\r');
inline const EditKey kBackspace = Ch('\b');
inline const EditKey kTab = Ch('\t');
inline const EditKey kCtrlY = Ch(0x19);
inline const EditKey kEscape = Ch(0x1B);
inline const EditKey kUp = Ext(kPTKeyUp);
inline const EditKey kDown = Ext(kPTKeyDown);
inline const EditKey kLeft = Ext(kPTKeyLeft);
inline const EditKey kRight = Ext(kPTKeyRight);
inline const EditKey kHome = Ext(kPTKeyHome);
inline const EditKey kEnd = Ext(kPTKeyEnd);
inline const EditKey kPgUp = Ext(kPTKeyPageUp);
inline const EditKey kPgDn = Ext(kPTKeyPageDown);
inline const EditKey kInsert = Ext(kPTKeyInsert);
inline const EditKey kDelete = Ext(kPTKeyDelete);

class EditorTest : public ::testing::Test {
protected:
    VLine Line;
    tPTEditOptions Options{};
    tPTEditState State{};
    bool bStarted = false;
    bool bBegun = false;
    std::string InitialSent;   // what the first drawing of the area sent
    DWORD dwEditFlags = 0;     // the commands Begin switches on
    INT16 nPromptRow = 0;

    void Start(VpcTerm Term = VpcTerm::kAnsi, bool bRemote = true)
    {
        vpc_terminal_start(bRemote ? &Line : nullptr, Term);
        bStarted = true;
        vpc_editor_realloc_calls = 0;
        vpc_editor_realloc_last_size = 0;
        vpc_editor_realloc_refuse = false;
    }

    // Prepares the editor on a heap copy of the text (in a block of nSize bytes, or just
    // big enough) and draws the area, as pt_multiline_edit does before its key loop.
    void Begin(std::string_view Text, tPTEditTextFormat Format = FORMAT_PARAGRAPH_BREAKS,
               size_t nSize = 0, INT16 nLeft = 1, INT16 nTop = 7, INT16 nRight = 80,
               INT16 nBottom = 23)
    {
        if (!bStarted) Start();
        Options = tPTEditOptions{};
        Options.nAreaLeft = nLeft;
        Options.nAreaTop = nTop;
        Options.nAreaRight = nRight;
        Options.nAreaBottom = nBottom;
        Options.TextFormat = Format;
        Options.pfBufferRealloc = vpc_editor_realloc;
        Options.dwEditFlags = dwEditFlags;
        Options.nPromptRow = nPromptRow;
        if (nSize == 0) nSize = Text.size() + 1;
        char *pchText = vpc_editor_heap_text(Text, nSize);
        ASSERT_EQ(PTEditBegin(&State, pchText, static_cast<WORD>(nSize), &Options), 0);
        bBegun = true;
        PTEditDrawAll(&State);
        PTEditCheckCursor(&State);
        InitialSent = vline_take_sent(&Line);
    }

    // One key as the key loop handles it; -1 means editing goes on.
    INT16 Press(EditKey Key)
    {
        tPTInputEvent Event{Key.nType, TRUE, Key.chCode};
        const INT16 nResult = PTEditHandleEvent(&State, &Event);
        if (nResult < 0) PTEditCheckCursor(&State);
        return nResult;
    }
    void Press(std::initializer_list<EditKey> Keys)
    {
        for (EditKey Key : Keys) Press(Key);
    }
    void Type(std::string_view Text)
    {
        for (char ch : Text) Press(Ch(ch));
    }

    std::string Text() const { return State.pchText; }
    std::vector<std::string> Lines() const { return vpc_editor_lines(State); }
    void ExpectCursor(WORD unLine, WORD unColumn) const
    {
        EXPECT_EQ(State.unCursorLine, unLine);
        EXPECT_EQ(State.unCursorColumn, unColumn);
    }
    // The area on the local screen shows the lines the index says it shows.
    void ExpectScreenMatches() const
    {
        EXPECT_EQ(vpc_editor_local_rows(Options.nAreaLeft, Options.nAreaTop, Options.nAreaRight,
                                        Options.nAreaBottom),
                  vpc_editor_expected_rows(State));
    }

    // Ends the edit begun and frees its text, so that the next Begin starts afresh.
    void End()
    {
        PTEditEnd(&State);
        free(State.pchText);
        bBegun = false;
    }

    void TearDown() override
    {
        if (bBegun) End();
        if (bStarted) vpc_terminal_stop();
    }
};
