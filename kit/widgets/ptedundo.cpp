// Undo and redo for the multi-line editor (PTEDUNDO): every change to the text kept as
// the characters it removed and inserted, grouped into steps, within a memory bound.
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include <portico/portico.h>

#include "kit/kernel/ptplat.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptgetin.h"
#include "kit/widgets/ptedit.h"

namespace {

// At dwAt, sRemoved was replaced by sInserted.
struct tPTUndoOp {
    DWORD dwAt;
    std::string sRemoved;
    std::string sInserted;
};

struct tPTUndoStep {
    BYTE btKind;
    DWORD dwCursorBefore;
    std::vector<tPTUndoOp> aOps;
    DWORD dwBytes;
};

constexpr DWORD kStepOverhead = sizeof(tPTUndoStep) + 16;

DWORD OpBytes(const tPTUndoOp &Op)
{
    return static_cast<DWORD>(sizeof(tPTUndoOp) + Op.sRemoved.capacity() + Op.sInserted.capacity());
}

}   // namespace

struct tPTEditUndo {
    std::deque<tPTUndoStep> aUndo;    // oldest first; the back one may be open
    std::vector<tPTUndoStep> aRedo;   // the next to redo last
    DWORD dwBytes = 0;                // both lists together
    BOOL bOpen = FALSE;               // later changes of the same run join aUndo.back()
    BOOL bPending = FALSE;            // a change of btPendingKind is about to start a step
    BYTE btPendingKind = 0;
    DWORD dwPendingCursor = 0;
    BOOL bLost = FALSE;   // the open step outgrew the bound and was dropped
    WORD unGroupDepth = 0;
    BOOL bApplying = FALSE;   // undo or redo is changing the text
    tPTTimer RunTimer{};      // a pause this long ends a run of typing
};

BOOL PTEditUndoCreate(tPTEditState *pState)
{
    pState->pUndo = new (std::nothrow) tPTEditUndo;
    return pState->pUndo != nullptr;
}

void PTEditUndoFree(tPTEditState *pState)
{
    delete pState->pUndo;
    pState->pUndo = nullptr;
}

void PTEditUndoBreak(tPTEditState *pState)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr || pUndo->unGroupDepth > 0) return;
    pUndo->bOpen = FALSE;
    pUndo->bPending = FALSE;
    pUndo->bLost = FALSE;
}

void PTEditUndoStart(tPTEditState *pState, BYTE btKind)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr || pUndo->unGroupDepth > 0) return;
    if (btKind == 0) {
        PTEditUndoBreak(pState);
        return;
    }
    const BOOL bRun = btKind == kPTUndoTyping || btKind == kPTUndoErasing;
    if (bRun) {
        const BOOL bGoesOn = pUndo->bOpen && !pUndo->aUndo.empty() && pUndo->aUndo.back().btKind == btKind &&
                             !PTTimerElapsed(&pUndo->RunTimer);
        const BOOL bPendingRun = pUndo->bPending && pUndo->btPendingKind == btKind &&
                                 !PTTimerElapsed(&pUndo->RunTimer);
        PTTimerStart(&pUndo->RunTimer, 1000);
        if (bGoesOn || bPendingRun) return;
    }
    pUndo->bOpen = FALSE;
    pUndo->bLost = FALSE;
    pUndo->bPending = TRUE;
    pUndo->btPendingKind = btKind;
    pUndo->dwPendingCursor = PTEditCursorOffset(pState);
}

// Drops the oldest steps until the history fits its bound again.
static void PTEditUndoTrim(tPTEditUndo *pUndo)
{
    while (pUndo->dwBytes > kPTEditUndoLimit && !pUndo->aUndo.empty()) {
        pUndo->dwBytes -= pUndo->aUndo.front().dwBytes;
        if (pUndo->aUndo.size() == 1 && pUndo->bOpen) {
            // The change going on is bigger than the bound by itself: it cannot be undone.
            pUndo->bOpen = FALSE;
            pUndo->bLost = TRUE;
        }
        pUndo->aUndo.pop_front();
    }
}

void PTEditUndoNote(tPTEditState *pState, DWORD dwAt, const char *pchRemoved, DWORD dwRemoved,
                    const char *pchInserted, DWORD dwInserted)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr || pUndo->bApplying || (dwRemoved == 0 && dwInserted == 0)) return;
    if (!pUndo->aRedo.empty()) {
        for (const tPTUndoStep &Step : pUndo->aRedo) pUndo->dwBytes -= Step.dwBytes;
        pUndo->aRedo.clear();
    }
    if (pUndo->bLost) return;
    if (!pUndo->bOpen) {
        tPTUndoStep Step{};
        Step.btKind = pUndo->bPending ? pUndo->btPendingKind : static_cast<BYTE>(kPTUndoCompound);
        Step.dwCursorBefore = pUndo->bPending ? pUndo->dwPendingCursor : dwAt;
        Step.dwBytes = kStepOverhead;
        pUndo->aUndo.push_back(std::move(Step));
        pUndo->dwBytes += kStepOverhead;
        pUndo->bOpen = TRUE;
        pUndo->bPending = FALSE;
    }
    tPTUndoStep &Step = pUndo->aUndo.back();
    if (!Step.aOps.empty()) {
        tPTUndoOp &Last = Step.aOps.back();
        const DWORD dwLastEnd = Last.dwAt + static_cast<DWORD>(Last.sInserted.size());
        const DWORD dwOld = OpBytes(Last);
        BOOL bJoined = FALSE;
        if (dwAt == dwLastEnd) {
            // Right after the last change (typing on): both grow.
            Last.sRemoved.append(pchRemoved != nullptr ? pchRemoved : "", dwRemoved);
            Last.sInserted.append(pchInserted != nullptr ? pchInserted : "", dwInserted);
            bJoined = TRUE;
        } else if (dwAt >= Last.dwAt && dwAt + dwRemoved <= dwLastEnd) {
            // Inside what the last change inserted (the spaces a key opened, Backspace over
            // what was typed): that text changes.
            Last.sInserted.replace(dwAt - Last.dwAt, dwRemoved, pchInserted != nullptr ? pchInserted : "",
                                   dwInserted);
            bJoined = TRUE;
        } else if (dwRemoved > 0 && dwInserted == 0 && dwAt + dwRemoved == Last.dwAt &&
                   Last.sInserted.empty()) {
            // Deleting backwards in a run of deletions.
            Last.sRemoved.insert(0, pchRemoved, dwRemoved);
            Last.dwAt = dwAt;
            bJoined = TRUE;
        }
        if (bJoined) {
            const DWORD dwNew = OpBytes(Last);
            Step.dwBytes += dwNew - dwOld;
            pUndo->dwBytes += dwNew - dwOld;
            PTEditUndoTrim(pUndo);
            return;
        }
    }
    tPTUndoOp Op{dwAt, std::string(pchRemoved != nullptr ? pchRemoved : "", dwRemoved),
                 std::string(pchInserted != nullptr ? pchInserted : "", dwInserted)};
    const DWORD dwNew = OpBytes(Op);
    Step.aOps.push_back(std::move(Op));
    Step.dwBytes += dwNew;
    pUndo->dwBytes += dwNew;
    PTEditUndoTrim(pUndo);
}

void PTEditBeginChange(tPTEditState *pState)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr) return;
    if (pUndo->unGroupDepth++ > 0) return;
    pUndo->bOpen = FALSE;
    pUndo->bLost = FALSE;
    pUndo->bPending = TRUE;
    pUndo->btPendingKind = kPTUndoCompound;
    pUndo->dwPendingCursor = PTEditCursorOffset(pState);
}

void PTEditEndChange(tPTEditState *pState)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr || pUndo->unGroupDepth == 0) return;
    if (--pUndo->unGroupDepth == 0) PTEditUndoBreak(pState);
}

void pt_edit_begin_change(tPTEditState *pState)
{
    if (pState != nullptr) PTEditBeginChange(pState);
}

void pt_edit_end_change(tPTEditState *pState)
{
    if (pState != nullptr) PTEditEndChange(pState);
}

// Puts a step's changes into the text backwards (undo) or forwards (redo) and shows the
// result, the cursor at dwCursor.
static INT16 PTEditUndoApply(tPTEditState *pState, const tPTUndoStep &Step, BOOL bBackwards, DWORD dwCursor)
{
    // The text only ever passes through sizes it once had, but the block is made big enough
    // for all of them first, so that it does not move with the text half changed.
    size_t nLength = strlen(pState->pchText), nMost = nLength;
    const size_t nOps = Step.aOps.size();
    for (size_t i = 0; i < nOps; ++i) {
        const tPTUndoOp &Op = Step.aOps[bBackwards ? nOps - 1 - i : i];
        const size_t nOut = bBackwards ? Op.sInserted.size() : Op.sRemoved.size();
        const size_t nIn = bBackwards ? Op.sRemoved.size() : Op.sInserted.size();
        if (Op.dwAt + nOut > nLength) return kPTEditIndexFailed;   // never: the history is the text's
        nLength = nLength - nOut + nIn;
        if (nLength > nMost) nMost = nLength;
    }
    if (nMost + 1 > pState->unTextSize) {
        const INT16 nGrow = PTEditGrowText(pState, static_cast<DWORD>(nMost + 1));
        if (nGrow != kPTEditOK) return nGrow;
    }
    PTEditTakeSnapshot(pState);
    pState->pUndo->bApplying = TRUE;
    nLength = strlen(pState->pchText);
    for (size_t i = 0; i < nOps; ++i) {
        const tPTUndoOp &Op = Step.aOps[bBackwards ? nOps - 1 - i : i];
        const std::string &sOut = bBackwards ? Op.sInserted : Op.sRemoved;
        const std::string &sIn = bBackwards ? Op.sRemoved : Op.sInserted;
        char *pchAt = pState->pchText + Op.dwAt;
        memmove(pchAt + sIn.size(), pchAt + sOut.size(), nLength - Op.dwAt - sOut.size() + 1);
        memcpy(pchAt, sIn.data(), sIn.size());
        PTEditNoteChange(pState, Op.dwAt, static_cast<DWORD>(sOut.size()), static_cast<DWORD>(sIn.size()));
        nLength = nLength - sOut.size() + sIn.size();
    }
    const BOOL bBuilt = PTEditReflow(pState);
    pState->pUndo->bApplying = FALSE;
    if (!bBuilt) return kPTEditIndexFailed;
    PTEditCursorToOffset(pState, dwCursor);
    PTEditShowChange(pState);
    return kPTEditOK;
}

INT16 PTEditUndo(tPTEditState *pState)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr) return kPTEditOK;
    PTEditUndoBreak(pState);
    if (pUndo->aUndo.empty()) {
        pt_putch('\a');
        return kPTEditOK;
    }
    const INT16 nResult = PTEditUndoApply(pState, pUndo->aUndo.back(), TRUE, pUndo->aUndo.back().dwCursorBefore);
    if (nResult != kPTEditOK) {
        if (nResult == kPTEditNoRoom) pt_putch('\a');
        return nResult;
    }
    pUndo->aRedo.push_back(std::move(pUndo->aUndo.back()));
    pUndo->aUndo.pop_back();
    return kPTEditOK;
}

INT16 PTEditRedo(tPTEditState *pState)
{
    tPTEditUndo *pUndo = pState->pUndo;
    if (pUndo == nullptr) return kPTEditOK;
    PTEditUndoBreak(pState);
    if (pUndo->aRedo.empty()) {
        pt_putch('\a');
        return kPTEditOK;
    }
    const tPTUndoStep &Step = pUndo->aRedo.back();
    const tPTUndoOp &Last = Step.aOps.back();
    const DWORD dwAfter = Last.dwAt + static_cast<DWORD>(Last.sInserted.size());
    const INT16 nResult = PTEditUndoApply(pState, Step, FALSE, dwAfter);
    if (nResult != kPTEditOK) {
        if (nResult == kPTEditNoRoom) pt_putch('\a');
        return nResult;
    }
    pUndo->aUndo.push_back(std::move(pUndo->aRedo.back()));
    pUndo->aRedo.pop_back();
    return kPTEditOK;
}

DWORD PTEditUndoBytes(const tPTEditState *pState)
{
    return pState->pUndo != nullptr ? pState->pUndo->dwBytes : 0;
}

WORD PTEditUndoSteps(const tPTEditState *pState)
{
    return pState->pUndo != nullptr ? static_cast<WORD>(pState->pUndo->aUndo.size()) : 0;
}

WORD PTEditRedoSteps(const tPTEditState *pState)
{
    return pState->pUndo != nullptr ? static_cast<WORD>(pState->pUndo->aRedo.size()) : 0;
}
