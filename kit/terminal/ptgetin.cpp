// Remote input decoding (PTGETIN).
#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptplat.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "kit/terminal/ptgetin.h"

// clang-format off
const tPTKeySequence aKeySequences[kPTKeySequenceCount] = {
    {"\x1b" "A", 0x48, FALSE},     {"\x1b" "B", 0x50, FALSE},
    {"\x1b" "C", 0x4D, FALSE},     {"\x1b" "D", 0x4B, FALSE},
    {"\x1b" "H", 0x47, FALSE},     {"\x1b" "K", 0x4F, FALSE},
    {"\x1b" "P", 0x3B, FALSE},     {"\x1b" "Q", 0x3C, FALSE},
    {"\x1b" "?w", 0x3D, FALSE},    {"\x1b" "?x", 0x3E, FALSE},
    {"\x1b" "?t", 0x3F, FALSE},    {"\x1b" "?u", 0x40, FALSE},
    {"\x1b" "?q", 0x41, FALSE},    {"\x1b" "?r", 0x42, FALSE},
    {"\x1b" "?p", 0x43, FALSE},    {"\x1b" "[A", 0x48, FALSE},
    {"\x1b" "[B", 0x50, FALSE},    {"\x1b" "[C", 0x4D, FALSE},
    {"\x1b" "[D", 0x4B, FALSE},    {"\x1b" "[M", 0x49, FALSE},
    {"\x1b" "[H\x1b" "[2J", 0x51, FALSE},
    {"\x1b" "[H", 0x47, FALSE},    {"\x1b" "[K", 0x4F, FALSE},
    {"\x1b" "OP", 0x3B, FALSE},    {"\x1b" "OQ", 0x3C, FALSE},
    {"\x1b" "OR", 0x3D, FALSE},    {"\x1b" "OS", 0x3E, FALSE},
    {"\x1b" "[17~", 0x40, FALSE},  {"\x1b" "[18~", 0x41, FALSE},
    {"\x1b" "[19~", 0x42, FALSE},  {"\x1b" "[20~", 0x43, FALSE},
    {"\x1b" "[21~", 0x44, FALSE},  {"\x1b" "[L", 0x47, FALSE},
    {"\x1b" "Ow", 0x3D, FALSE},    {"\x1b" "Ox", 0x3E, FALSE},
    {"\x1b" "Ot", 0x3F, FALSE},    {"\x1b" "Ou", 0x40, FALSE},
    {"\x1b" "Oq", 0x41, FALSE},    {"\x1b" "Or", 0x42, FALSE},
    {"\x1b" "Op", 0x43, FALSE},    {"\x1b" "OA", 0x48, FALSE},
    {"\x1b" "OB", 0x50, FALSE},    {"\x1b" "OC", 0x4D, FALSE},
    {"\x1b" "OD", 0x4B, FALSE},    {"\x1b" "OH", 0x47, FALSE},
    {"\x1b" "OK", 0x4F, FALSE},    {"\x16\x09", 0x52, TRUE},
    {"\x7f", 0x53, FALSE},         {"\x05", 0x48, TRUE},
    {"\x18", 0x50, TRUE},          {"\x13", 0x4B, TRUE},
    {"\x04", 0x4D, TRUE},          {"\x07", 0x53, TRUE},
    {"\x16", 0x52, TRUE},
    // The same keys as the terminals of today send them: VT-class terminals (xterm,
    // PuTTY, tmux, rxvt, the Linux console) and ANSI-BBS terminals.
    {"\x1b" "[1~", kPTKeyHome, FALSE},     {"\x1b" "[2~", kPTKeyInsert, FALSE},
    {"\x1b" "[3~", kPTKeyDelete, FALSE},   {"\x1b" "[4~", kPTKeyEnd, FALSE},
    {"\x1b" "[5~", kPTKeyPageUp, FALSE},   {"\x1b" "[6~", kPTKeyPageDown, FALSE},
    {"\x1b" "[7~", kPTKeyHome, FALSE},     {"\x1b" "[8~", kPTKeyEnd, FALSE},
    {"\x1b" "[F", kPTKeyEnd, FALSE},       {"\x1b" "OF", kPTKeyEnd, FALSE},
    {"\x1b" "[V", kPTKeyPageUp, FALSE},    {"\x1b" "[U", kPTKeyPageDown, FALSE},
    {"\x1b" "[@", kPTKeyInsert, FALSE},
    {"\x1b" "[11~", kPTKeyF1, FALSE},      {"\x1b" "[12~", kPTKeyF2, FALSE},
    {"\x1b" "[13~", kPTKeyF3, FALSE},      {"\x1b" "[14~", kPTKeyF4, FALSE},
    {"\x1b" "[15~", kPTKeyF5, FALSE},
    {"\x1b" "[[A", kPTKeyF1, FALSE},       {"\x1b" "[[B", kPTKeyF2, FALSE},
    {"\x1b" "[[C", kPTKeyF3, FALSE},       {"\x1b" "[[D", kPTKeyF4, FALSE},
    {"\x1b" "[[E", kPTKeyF5, FALSE},
    {"\x1b" "[23~", kPTKeyF11, FALSE},     {"\x1b" "[24~", kPTKeyF12, FALSE},
};
// clang-format on

constexpr INT16 kNoMatch = kPTKeySequenceCount;
// The most bytes gathered; entries are far shorter, so only a control sequence (below)
// grows this long, and the rest of it is read to its end and dropped.
constexpr size_t kMaxSequence = 31;

static char szKeySequence[kMaxSequence + 1];
static BOOL abSequenceRemote[kMaxSequence];   // bRemote of each gathered byte
// The byte has waited out the latency already (it came after a key delivered when the
// latency was over): a sequence that holds one is over at once.
static BOOL abSequenceStale[kMaxSequence];
static size_t nSequenceLength = 0;
// The longest start of the gathered bytes that is complete: an entry (nSequenceMatch, of
// nMatchLength bytes), or a control sequence that no entry knows (nIgnoreLength bytes).
static INT16 nSequenceMatch = kNoMatch;
static size_t nMatchLength = 0;
static size_t nIgnoreLength = 0;
static BOOL bExtendedPrefix = FALSE;
static BOOL bPrefixRemote = FALSE;   // bRemote of the NUL that began bExtendedPrefix
static BOOL bSequenceTiming = FALSE;
static BOOL bSkippingControl = FALSE;   // inside a control sequence too long to keep
static BOOL bSequenceStale = FALSE;     // a gathered byte has waited out the latency
static tPTTimer SequenceTimer;
// Input already taken from the queue that is decoded again before the queue's next
// event: the bytes after a key that was delivered, oldest first.
struct tReplayed {
    tPTInputEvent Event;
    BOOL bStale;
};
static tReplayed aReplay[kMaxSequence + 2];
static size_t nReplay = 0;

void PTGetInputReset(void)
{
    szKeySequence[0] = '\0';
    nSequenceLength = 0;
    nSequenceMatch = kNoMatch;
    nMatchLength = 0;
    nIgnoreLength = 0;
    bExtendedPrefix = FALSE;
    bSequenceTiming = FALSE;
    bSkippingControl = FALSE;
    bSequenceStale = FALSE;
}

void PTGetInputDiscard(void)
{
    nReplay = 0;
}

static BOOL PTEntryUsable(INT16 nEntry, WORD wFlags)
{
    return !(wFlags & kPTGetInNoControlKeys) || !aKeySequences[nEntry].bControlKey;
}

static INT16 PTFindEntry(const char *pszSequence, WORD wFlags)
{
    for (INT16 n = 0; n < kPTKeySequenceCount; ++n) {
        if (PTEntryUsable(n, wFlags) && strcmp(aKeySequences[n].pszSequence, pszSequence) == 0)
            return n;
    }
    return kNoMatch;
}

// The entry the gathered bytes are (kNoMatch when none), and whether some entry begins
// with them and goes on past them (*pbLonger), in one pass over the table. The gathered
// bytes hold no NUL, so an entry that agrees with all of them is at least as long.
static INT16 PTMatchGathered(WORD wFlags, BOOL *pbLonger)
{
    INT16 nEqual = kNoMatch;
    *pbLonger = FALSE;
    for (INT16 n = 0; n < kPTKeySequenceCount; ++n) {
        const char *pszEntry = aKeySequences[n].pszSequence;
        if (!PTEntryUsable(n, wFlags) || strncmp(pszEntry, szKeySequence, nSequenceLength) != 0)
            continue;
        if (pszEntry[nSequenceLength] != '\0')
            *pbLonger = TRUE;
        else if (nEqual == kNoMatch)
            nEqual = n;
    }
    return nEqual;
}

// A control sequence: ESC [ or ESC O, parameter bytes 30h-3Fh, intermediate bytes
// 20h-2Fh, one final byte 40h-7Eh.
// clang-format off
enum class tControl { kNone, kPrefix, kComplete };
// clang-format on

static BOOL PTParameterByte(BYTE ch) { return ch >= 0x30 && ch <= 0x3F; }
static BOOL PTIntermediateByte(BYTE ch) { return ch >= 0x20 && ch <= 0x2F; }
static BOOL PTFinalByte(BYTE ch) { return ch >= 0x40 && ch <= 0x7E; }

static tControl PTControlState(void)
{
    const BYTE *pch = reinterpret_cast<const BYTE *>(szKeySequence);
    const size_t n = nSequenceLength;
    if (n < 2 || pch[0] != 0x1b || (pch[1] != '[' && pch[1] != 'O')) return tControl::kNone;
    size_t i = 2;
    while (i < n && PTParameterByte(pch[i])) ++i;
    while (i < n && PTIntermediateByte(pch[i])) ++i;
    if (i == n) return tControl::kPrefix;
    return i + 1 == n && PTFinalByte(pch[i]) ? tControl::kComplete : tControl::kNone;
}

// A key with modifiers as xterm sends it, ESC [ n ; m final (m: Shift, Alt, Ctrl): the
// entry of the key without them, ESC [ n final, or ESC [ final and ESC O final for n = 1.
static INT16 PTModifiedKeyEntry(WORD wFlags)
{
    const char *pszSemicolon = strchr(szKeySequence, ';');
    if (szKeySequence[1] != '[' || pszSemicolon == nullptr) return kNoMatch;
    const char *pch = pszSemicolon + 1;
    while (*pch >= '0' && *pch <= '9') ++pch;
    if (pch == pszSemicolon + 1 || pch[1] != '\0') return kNoMatch;
    const char chFinal = *pch;
    const size_t nNumber = static_cast<size_t>(pszSemicolon - szKeySequence) - 2;
    for (size_t i = 0; i < nNumber; ++i)
        if (szKeySequence[2 + i] < '0' || szKeySequence[2 + i] > '9') return kNoMatch;
    char szPlain[kMaxSequence + 1];
    memcpy(szPlain, szKeySequence, 2 + nNumber);
    szPlain[2 + nNumber] = chFinal;
    szPlain[3 + nNumber] = '\0';
    INT16 nEntry = PTFindEntry(szPlain, wFlags);
    if (nEntry == kNoMatch && nNumber == 1 && szKeySequence[2] == '1') {
        const char szBare[4] = {'\x1b', '[', chFinal, '\0'};
        const char szSS3[4] = {'\x1b', 'O', chFinal, '\0'};
        nEntry = PTFindEntry(szBare, wFlags);
        if (nEntry == kNoMatch) nEntry = PTFindEntry(szSS3, wFlags);
    }
    return nEntry;
}

static void PTMakeKeyEvent(tPTInputEvent *pEvent, BYTE chScanCode, BOOL bRemote)
{
    pEvent->nType = kPTEventExtendedKey;
    pEvent->bRemote = bRemote;
    pEvent->chCode = chScanCode;
}

BYTE PTAltScanCode(char ch)
{
    // The PC keyboard's rows: Alt with a key gives the key's position, not its letter.
    static constexpr const char *apszRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    static constexpr BYTE abtRowStart[] = {0x10, 0x1E, 0x2C};
    if (ch >= '1' && ch <= '9') return static_cast<BYTE>(0x78 + (ch - '1'));
    if (ch == '0') return 0x81;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    for (size_t nRow = 0; nRow < 3; ++nRow) {
        const char *pch = ch != '\0' ? strchr(apszRows[nRow], ch) : nullptr;
        if (pch != nullptr) return static_cast<BYTE>(abtRowStart[nRow] + (pch - apszRows[nRow]));
    }
    return 0;
}

// ESC and a letter or digit that came with it: a terminal's Alt key (VT-class terminals
// send Alt as ESC before the key). The classic table's ESC-letter keys stay theirs.
static BOOL PTGatheredAltKey(void)
{
    return nSequenceLength >= 2 && szKeySequence[0] == 0x1b && nSequenceMatch == kNoMatch &&
           nIgnoreLength == 0 && PTAltScanCode(szKeySequence[1]) != 0;
}

// Puts events back in front of the replay, keeping their order.
static void PTReplayFront(const tReplayed *pEvents, size_t nCount)
{
    if (nCount > sizeof aReplay / sizeof aReplay[0] - nReplay)
        nCount = sizeof aReplay / sizeof aReplay[0] - nReplay;   // cannot happen: see PTFlush
    memmove(aReplay + nCount, aReplay, nReplay * sizeof aReplay[0]);
    memcpy(aReplay, pEvents, nCount * sizeof aReplay[0]);
    nReplay += nCount;
}

static BOOL PTReplayTake(tPTInputEvent *pEvent, BOOL *pbStale)
{
    if (nReplay == 0) return FALSE;
    *pEvent = aReplay[0].Event;
    *pbStale = aReplay[0].bStale;
    --nReplay;
    memmove(aReplay, aReplay + 1, nReplay * sizeof aReplay[0]);
    return TRUE;
}

static tReplayed PTGatheredEvent(size_t nIndex, BOOL bStale)
{
    return tReplayed{tPTInputEvent{kPTEventCharacter, abSequenceRemote[nIndex],
                                   static_cast<BYTE>(szKeySequence[nIndex])},
                     bStale || abSequenceStale[nIndex]};
}

// clang-format off
enum class tDecode { kDeliver, kMore };
// clang-format on

// The gathered bytes can grow into nothing longer (or their time is up, bTimedOut): the
// longest complete start of them is delivered (an unknown control sequence: dropped), or
// else the first byte as itself, and the rest is decoded afresh, followed by pBreaking.
// The bytes only move between the gathered sequence and the replay, so both together
// never hold more than kMaxSequence + 1 events.
static tDecode PTFlush(tPTInputEvent *pOut, const tReplayed *pBreaking, BOOL bTimedOut)
{
    size_t nUsed = 1;
    BOOL bDelivered = TRUE;
    if (nSequenceMatch != kNoMatch && nMatchLength >= nIgnoreLength) {
        PTMakeKeyEvent(pOut, aKeySequences[nSequenceMatch].chScanCode,
                       abSequenceRemote[nMatchLength - 1]);
        nUsed = nMatchLength;
    } else if (PTGatheredAltKey()) {
        // ESC O, which an SS3 key would have gone on from.
        PTMakeKeyEvent(pOut, PTAltScanCode(szKeySequence[1]), abSequenceRemote[1]);
        nUsed = 2;
    } else if (nIgnoreLength > 0) {
        nUsed = nIgnoreLength;
        bDelivered = FALSE;
    } else {
        *pOut = PTGatheredEvent(0, FALSE).Event;
    }
    tReplayed aRest[kMaxSequence + 1];
    size_t nRest = 0;
    for (size_t i = nUsed; i < nSequenceLength; ++i) aRest[nRest++] = PTGatheredEvent(i, bTimedOut);
    if (pBreaking != nullptr) aRest[nRest++] = *pBreaking;
    PTGetInputReset();
    PTReplayFront(aRest, nRest);
    return bDelivered ? tDecode::kDeliver : tDecode::kMore;
}

static void PTStartLatency(BOOL bStale)
{
    if (bStale) bSequenceStale = TRUE;
    PTTimerStart(&SequenceTimer,
                 pt_control.pt_max_key_latency != 0 ? pt_control.pt_max_key_latency : 250);
    bSequenceTiming = TRUE;
}

// One event (bStale: it has waited out the latency already): delivers into pOut, or asks
// for the next event.
static tDecode PTDecodeEvent(const tPTInputEvent &Event, BOOL bStale, tPTInputEvent *pOut,
                             WORD wFlags)
{
    if (wFlags & kPTGetInRaw) {
        *pOut = Event;
        return tDecode::kDeliver;
    }
    const BOOL bCharacter = Event.nType == kPTEventCharacter;
    if (bSkippingControl) {
        if (bCharacter && (PTParameterByte(Event.chCode) || PTIntermediateByte(Event.chCode))) {
            PTStartLatency(bStale);
            return tDecode::kMore;
        }
        PTGetInputReset();
        if (bCharacter && PTFinalByte(Event.chCode)) return tDecode::kMore;
        // Anything else ends the sequence and is taken as itself.
    }
    if (bExtendedPrefix) {
        PTMakeKeyEvent(pOut, Event.chCode, Event.bRemote);
        PTGetInputReset();
        return tDecode::kDeliver;
    }
    if (!bCharacter || Event.chCode == 0) {
        if (nSequenceLength > 0) {
            const tReplayed Breaking = {Event, bStale};
            return PTFlush(pOut, &Breaking, FALSE);
        }
        if (!bCharacter) {
            *pOut = Event;
            return tDecode::kDeliver;
        }
        bExtendedPrefix = TRUE;
        bPrefixRemote = Event.bRemote;
        return tDecode::kMore;
    }
    if (nSequenceLength == kMaxSequence) {
        // Only a control sequence grows this long: read the rest of it and drop it all.
        PTGetInputReset();
        bSkippingControl = TRUE;
        return PTDecodeEvent(Event, bStale, pOut, wFlags);
    }

    szKeySequence[nSequenceLength] = static_cast<char>(Event.chCode);
    abSequenceRemote[nSequenceLength] = Event.bRemote;
    abSequenceStale[nSequenceLength] = bStale;
    szKeySequence[++nSequenceLength] = '\0';

    BOOL bLonger;
    const INT16 nEqual = PTMatchGathered(wFlags, &bLonger);
    if (nEqual != kNoMatch) {
        if (!bLonger) {
            PTMakeKeyEvent(pOut, aKeySequences[nEqual].chScanCode, Event.bRemote);
            PTGetInputReset();
            return tDecode::kDeliver;
        }
        // A longer entry may follow (ESC [H, then ESC [2J; Ctrl-V, then Tab). No latency
        // is started for it, so Ctrl-V waits for the next character.
        nSequenceMatch = nEqual;
        nMatchLength = nSequenceLength;
        return tDecode::kMore;
    }
    const tControl Control = PTControlState();
    if (Control == tControl::kComplete) {
        if (!bLonger) {
            // No entry knows it: read whole and dropped, unless it is a known key with
            // modifiers.
            const INT16 nKey = PTModifiedKeyEntry(wFlags);
            PTGetInputReset();
            if (nKey == kNoMatch) return tDecode::kMore;
            PTMakeKeyEvent(pOut, aKeySequences[nKey].chScanCode, Event.bRemote);
            return tDecode::kDeliver;
        }
        nIgnoreLength = nSequenceLength;
    }
    if (bLonger || Control == tControl::kPrefix) {
        PTStartLatency(bStale);
        return tDecode::kMore;
    }
    if (nSequenceLength == 2 && PTGatheredAltKey()) {
        PTMakeKeyEvent(pOut, PTAltScanCode(szKeySequence[1]), Event.bRemote);
        PTGetInputReset();
        return tDecode::kDeliver;
    }
    return PTFlush(pOut, nullptr, FALSE);
}

// clang-format off
enum class tWait { kGot, kAgain, kGiveUp };
// clang-format on

// The next event from the queue, waiting as the call's limit and the latency allow.
static tWait PTWaitForEvent(tPTInputEvent *pEvent, tPTMilliSec TimeToWait, tPTTimer *pCallTimer)
{
    if (hPTInputQueue == nullptr) return tWait::kGiveUp;   // the session has ended
    const BOOL bForever = TimeToWait == kPTNoTimeout;
    if (TimeToWait == 0 || (!bForever && PTTimerElapsed(pCallTimer))) {
        // No time to wait: an event queued already is still taken.
        if (!PTInQueueWaiting(hPTInputQueue)) return tWait::kGiveUp;
        PTInQueueGetNextEvent(hPTInputQueue, pEvent, kPTNoTimeout);
        return tWait::kGot;
    }
    tPTMilliSec Wait = bForever ? kPTNoTimeout : PTTimerLeft(pCallTimer);
    // A timer's last tick reads as 0 ms left but has not elapsed yet: wait it out.
    if (Wait == 0) Wait = 1;
    if (bSequenceTiming) {
        tPTMilliSec Left = PTTimerLeft(&SequenceTimer);
        if (Left == 0) Left = 1;
        if (Left < Wait) Wait = Left;
    }
    return PTInQueueGetNextEvent(hPTInputQueue, pEvent, Wait) == kPTRCSuccess ? tWait::kGot
                                                                              : tWait::kAgain;
}

BOOL pt_get_input(tPTInputEvent *pInputEvent, tPTMilliSec TimeToWait, WORD wFlags)
{
    if (!bPTInitialized) pt_init();
    if (pInputEvent == nullptr) {
        pt_control.pt_error = 3;
        return FALSE;
    }
    pt_kernel();

    if ((wFlags & kPTGetInRaw) && (nSequenceLength > 0 || bExtendedPrefix)) {
        // Raw input hands out what was gathered first, as it came.
        tReplayed aGathered[kMaxSequence + 1];
        size_t nGathered = 0;
        if (bExtendedPrefix)
            aGathered[nGathered++] = {tPTInputEvent{kPTEventCharacter, bPrefixRemote, 0}, FALSE};
        for (size_t i = 0; i < nSequenceLength; ++i) aGathered[nGathered++] = PTGatheredEvent(i, FALSE);
        PTGetInputReset();
        PTReplayFront(aGathered, nGathered);
    }

    tPTTimer CallTimer{};
    if (TimeToWait != 0 && TimeToWait != kPTNoTimeout) PTTimerStart(&CallTimer, TimeToWait);
    for (;;) {
        tPTInputEvent Event{};
        BOOL bStale = FALSE;
        if (!PTReplayTake(&Event, &bStale)) {
            if (bSequenceTiming && (bSequenceStale || PTTimerElapsed(&SequenceTimer))) {
                // The latency is over: what was gathered can grow no more.
                if (bSkippingControl) {
                    PTGetInputReset();
                    continue;
                }
                if (nSequenceLength > 0) {
                    if (PTFlush(pInputEvent, nullptr, TRUE) == tDecode::kDeliver) return TRUE;
                    continue;
                }
            }
            const tWait Got = PTWaitForEvent(&Event, TimeToWait, &CallTimer);
            if (Got == tWait::kGiveUp) return FALSE;
            if (Got == tWait::kAgain) continue;
        }
        if (PTDecodeEvent(Event, bStale, pInputEvent, wFlags) == tDecode::kDeliver) return TRUE;
    }
}
