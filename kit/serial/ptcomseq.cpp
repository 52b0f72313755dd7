// The port's output history (PTCOMSEQ): the last bytes handed to the driver with, for
// each, whether a control sequence is still open after it.
#include "kit/serial/ptcomseq.h"

#include <array>

#include <portico/portico.h>

namespace {

// The FOSSIL driver's and the kit's transmit buffers hold at most this much.
constexpr DWORD kHistory = 8192;

// A scanner state: what is open after a byte (high 4 bits) and, for codes with a
// fixed number of parameter bytes, how many are still to come (low 12 bits).
constexpr WORD kGround = 0x0000;
constexpr WORD kEscape = 0x1000;            // ESC seen
constexpr WORD kCsi = 0x2000;               // ESC [ and parameters
constexpr WORD kAvatarCode = 0x3000;        // ^V seen: the command byte comes
constexpr WORD kAvatarArgs = 0x4000;        // parameter bytes to come (count below)
constexpr WORD kAvatarRunLength = 0x5000;   // ^V ^Y: the length of the pattern comes
constexpr WORD kKindMask = 0xF000;

std::array<BYTE, kHistory> abtSent;
std::array<WORD, kHistory> awStateAfter;
DWORD dwTotal = 0;
WORD wState = kGround;

WORD Args(unsigned nCount)
{
    return nCount == 0 ? kGround : WORD(kAvatarArgs | (nCount & 0x0FFF));
}

WORD AvatarCommand(BYTE btCommand)
{
    switch (btCommand) {
    case 0x01: return Args(1);   // attribute
    case 0x08: return Args(2);   // cursor to row, column
    case 0x0A:
    case 0x0B: return Args(5);   // scroll an area up or down
    case 0x0C: return Args(3);   // clear an area
    case 0x0D: return Args(4);   // fill an area
    case 0x19: return kAvatarRunLength;
    default: return kGround;
    }
}

WORD Next(WORD wFrom, BYTE bt, BOOL bAvatar)
{
    switch (wFrom & kKindMask) {
    case kEscape: return bt == '[' ? kCsi : kGround;
    case kCsi: return (bt >= 0x20 && bt <= 0x3F) ? kCsi : kGround;
    case kAvatarCode: return AvatarCommand(bt);
    case kAvatarArgs: return Args((wFrom & 0x0FFFu) - 1);
    case kAvatarRunLength: return Args(unsigned(bt) + 1);   // the pattern, then its count
    default:
        if (bt == 0x1B) return kEscape;
        if (bAvatar && bt == 0x16) return kAvatarCode;
        if (bAvatar && bt == 0x19) return Args(2);   // ^Y character count
        return kGround;
    }
}

}   // namespace

void PTComSeqRecord(const BYTE *pbtBytes, WORD nCount)
{
    const BOOL bAvatar = pt_control.user_avatar != 0;
    for (WORD i = 0; i < nCount; ++i) {
        wState = Next(wState, pbtBytes[i], bAvatar);
        abtSent[dwTotal % kHistory] = pbtBytes[i];
        awStateAfter[dwTotal % kHistory] = wState;
        ++dwTotal;
    }
}

void PTComSeqReset(void)
{
    dwTotal = 0;
    wState = kGround;
}

WORD PTComSeqCut(WORD nPending, BYTE *pbtKeep, WORD nKeepSize)
{
    if (nPending == 0)
        return 0;
    if (nPending > dwTotal || nPending >= kHistory) {
        // Not all of it was seen: nothing is known of where the cut falls.
        PTComSeqReset();
        return 0;
    }
    const DWORD dwCut = dwTotal - nPending;
    const WORD wBefore = dwCut == 0 ? kGround : awStateAfter[(dwCut - 1) % kHistory];
    WORD nKeep = 0;
    if (wBefore != kGround) {
        for (DWORD i = dwCut; i < dwTotal && nKeep < nKeepSize; ++i) {
            pbtKeep[nKeep++] = abtSent[i % kHistory];
            if (awStateAfter[i % kHistory] == kGround)
                break;
        }
    }
    dwTotal = dwCut;
    wState = wBefore;
    return nKeep;
}
