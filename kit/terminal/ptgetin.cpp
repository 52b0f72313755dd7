// Remote input decoding (PTGETIN).
#include <cstring>

#include "kit/session/portico.h"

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
};

constexpr INT16 kNoMatch = kPTKeySequenceCount;
constexpr size_t kMaxSequence = 9;

static char szKeySequence[kMaxSequence + 1];
static INT16 nSequenceMatch = kNoMatch;
static BOOL bExtendedPrefix = FALSE;
static BOOL bSequenceTiming = FALSE;
static BOOL bSequenceRemote = FALSE;
static tPTTimer SequenceTimer;
// An event decoded together with the one a call delivered, handed out by the next call.
static BOOL bEventHeld = FALSE;
static tPTInputEvent HeldEvent;

void PTGetInputReset(void)
{
    szKeySequence[0] = '\0';
    nSequenceMatch = kNoMatch;
    bExtendedPrefix = FALSE;
    bSequenceTiming = FALSE;
}

static BOOL PTEntryUsable(INT16 nEntry, WORD wFlags)
{
    return !(wFlags & kPTGetInNoControlKeys) || !aKeySequences[nEntry].bControlKey;
}

static INT16 PTFindEqualEntry(WORD wFlags)
{
    for (INT16 n = 0; n < kPTKeySequenceCount; ++n) {
        if (PTEntryUsable(n, wFlags) && strcmp(aKeySequences[n].pszSequence, szKeySequence) == 0)
            return n;
    }
    return kNoMatch;
}

// Does some entry other than nExcept begin with the gathered sequence and go on past it?
static BOOL PTLongerEntryExists(INT16 nExcept, WORD wFlags)
{
    const size_t nLength = strlen(szKeySequence);
    for (INT16 n = 0; n < kPTKeySequenceCount; ++n) {
        if (n == nExcept || !PTEntryUsable(n, wFlags)) continue;
        const char *pszEntry = aKeySequences[n].pszSequence;
        if (strlen(pszEntry) > nLength && strncmp(pszEntry, szKeySequence, nLength) == 0)
            return TRUE;
    }
    return FALSE;
}

static void PTMakeKeyEvent(tPTInputEvent *pEvent, BYTE chScanCode, BOOL bRemote)
{
    pEvent->nType = kPTEventExtendedKey;
    pEvent->bRemote = bRemote;
    pEvent->chCode = chScanCode;
}

static void PTDeliverEntry(tPTInputEvent *pEvent, INT16 nEntry)
{
    PTMakeKeyEvent(pEvent, aKeySequences[nEntry].chScanCode, bSequenceRemote);
}

static BOOL PTLoneEscape(void)
{
    return szKeySequence[0] == 0x1b && szKeySequence[1] == '\0';
}

// kDeliverKeep: delivered, and the decoding state already holds what comes next.
enum class tDecode { kDeliver, kDeliverKeep, kMore };

// One event taken from the queue: delivers into pOut or asks for the next event.
static tDecode PTDecodeEvent(const tPTInputEvent &Event, tPTInputEvent *pOut, WORD wFlags)
{
    if ((wFlags & kPTGetInRaw) || Event.nType != kPTEventCharacter) {
        *pOut = Event;
        return tDecode::kDeliver;
    }
    if (bExtendedPrefix) {
        PTMakeKeyEvent(pOut, Event.chCode, Event.bRemote);
        return tDecode::kDeliver;
    }
    if (Event.chCode == 0) {
        bExtendedPrefix = TRUE;
        return tDecode::kMore;
    }
    size_t nLength = strlen(szKeySequence);
    if (nLength >= kMaxSequence) {
        PTGetInputReset();
        return tDecode::kMore;
    }
    const INT16 nPreviousMatch = nSequenceMatch;
    const BOOL bPreviousRemote = bSequenceRemote;
    szKeySequence[nLength] = static_cast<char>(Event.chCode);
    szKeySequence[nLength + 1] = '\0';
    bSequenceRemote = Event.bRemote;

    nSequenceMatch = PTFindEqualEntry(wFlags);
    if (nSequenceMatch != kNoMatch) {
        if ((bSequenceTiming && PTTimerElapsed(&SequenceTimer)) ||
            !PTLongerEntryExists(nSequenceMatch, wFlags)) {
            PTDeliverEntry(pOut, nSequenceMatch);
            return tDecode::kDeliver;
        }
        return tDecode::kMore;
    }

    // A complete key (Ctrl-V, ESC [H) followed by a character that can continue no entry:
    // the key is delivered and the character starts afresh, instead of both being lost.
    if (nPreviousMatch != kNoMatch && !PTLongerEntryExists(kNoMatch, wFlags)) {
        PTMakeKeyEvent(pOut, aKeySequences[nPreviousMatch].chScanCode, bPreviousRemote);
        PTGetInputReset();
        tPTInputEvent Next{};
        if (PTDecodeEvent(Event, &Next, wFlags) != tDecode::kMore) {
            PTGetInputReset();
            HeldEvent = Next;
            bEventHeld = TRUE;
        }
        return tDecode::kDeliverKeep;
    }

    PTTimerStart(&SequenceTimer,
                 pt_control.pt_max_key_latency != 0 ? pt_control.pt_max_key_latency : 250);
    bSequenceTiming = TRUE;
    if (nLength == 0 && !PTLongerEntryExists(kNoMatch, wFlags)) {
        *pOut = Event;
        return tDecode::kDeliver;
    }
    return tDecode::kMore;
}

BOOL pt_get_input(tPTInputEvent *pInputEvent, tPTMilliSec TimeToWait, WORD wFlags)
{
    if (!bPTInitialized) pt_init();
    if (pInputEvent == nullptr) {
        pt_control.pt_error = 3;
        return FALSE;
    }
    pt_kernel();
    if (bEventHeld) {
        bEventHeld = FALSE;
        *pInputEvent = HeldEvent;
        return TRUE;
    }

    const BOOL bForever = TimeToWait == kPTNoTimeout;
    tPTTimer CallTimer{};
    if (TimeToWait != 0 && !bForever) PTTimerStart(&CallTimer, TimeToWait);

    BOOL bDelivered = FALSE;
    tPTInputEvent Out{};
    while (!bDelivered) {
        if (TimeToWait == 0 && !PTInQueueWaiting(hPTInputQueue)) break;

        tPTMilliSec Wait = (TimeToWait == 0 || bForever) ? kPTNoTimeout : PTTimerLeft(&CallTimer);
        const BOOL bLatencyOver = bSequenceTiming && PTTimerElapsed(&SequenceTimer);
        const BOOL bReady = bLatencyOver && (nSequenceMatch != kNoMatch || PTLoneEscape());
        if (bReady) {
            Wait = 0;
        } else if (bSequenceTiming && !bLatencyOver) {
            tPTMilliSec Left = PTTimerLeft(&SequenceTimer);
            // The timer's last tick reads as 0 ms left but has not elapsed yet: wait it out.
            if (Left == 0) Left = 1;
            if (Left < Wait) Wait = Left;
        }
        // A gathered sequence that is neither an entry nor a lone ESC sets no limit of its
        // own once its latency is over: later characters join it until the 9-character
        // limit drops it. An event already queued is taken while the call's time lasts,
        // even in its last tick.
        if (Wait == 0 && !bReady && TimeToWait != 0 && !bForever &&
            !PTTimerElapsed(&CallTimer) && PTInQueueWaiting(hPTInputQueue))
            Wait = 1;

        tPTInputEvent Event{};
        if (Wait == 0) break;  // ready to deliver, or the call's time is up
        if (PTInQueueGetNextEvent(hPTInputQueue, &Event, Wait) != kPTRCSuccess) {
            if (TimeToWait != 0 && !bForever && PTTimerElapsed(&CallTimer)) break;
            continue;  // the latency ran out first: look again
        }
        const tDecode Result = PTDecodeEvent(Event, &Out, wFlags);
        if (Result == tDecode::kDeliverKeep) {
            *pInputEvent = Out;
            return TRUE;
        }
        bDelivered = Result == tDecode::kDeliver;
    }

    if (!bDelivered && bSequenceTiming && PTTimerElapsed(&SequenceTimer)) {
        if (nSequenceMatch != kNoMatch) {
            PTDeliverEntry(&Out, nSequenceMatch);
            bDelivered = TRUE;
        } else if (PTLoneEscape()) {
            Out.nType = kPTEventCharacter;
            Out.bRemote = bSequenceRemote;
            Out.chCode = 0x1b;
            bDelivered = TRUE;
        }
    }
    if (bDelivered) {
        PTGetInputReset();
        *pInputEvent = Out;
    }
    return bDelivered;
}
