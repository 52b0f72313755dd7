// Swap engine and resident stub (PTSWAP).
//
// The program's image, from PSP:0100h to the end of its last memory block, is written to
// expanded memory in 16 KB pages or to the swap file in pieces of FFF0h bytes. The stub
// template, with the child's path, tail, EXEC block and the engine's numbers filled in,
// is copied over the image's first 3FDh bytes; the program's memory block is cut to the
// stub and the environment, DOS runs the child in the rest, and the stub reads the image
// back. The stub's work is done by PTSwapStub below, which takes everything it needs from
// the copy at PSP:0100h, as the resident code does once the engine is gone.
#include "kit/spawn/ptswap.h"

#include <cerrno>
#include <cstring>

#include "kit/kernel/ptutil.h"
#include "pc/dos.h"
#include "pc/dosfile.h"
#include "pc/ems.h"
#include "pc/exec.h"
#include "pc/memory.h"

// clang-format off
tPTSwapVector aPTSwapVectors[kPTSwapVectorEntries] = {
    {0x00, kPTVectorIret, 0, 0}, {0x01, kPTVectorIret, 0, 0}, {0x02, kPTVectorIret, 0, 0},
    {0x03, kPTVectorIret, 0, 0}, {0x1B, kPTVectorIret, 0, 0}, {0x23, kPTVectorIret, 0, 0},
    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},
    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},
    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},
    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},
    {0, kPTVectorFree, 0, 0},    {0, kPTVectorFree, 0, 0},    {0, kPTVectorEnd, 0, 0},
};
// clang-format on

namespace {

// ---- The stub's layout, as PSP offsets ---------------------------------------------------
constexpr WORD kStubBase = 0x0100;
constexpr WORD kPath = 0x0100;        // 79
constexpr WORD kTail = 0x014F;        // 128
constexpr WORD kExecBlock = 0x021E;   // 14
constexpr WORD kFcb1 = 0x022C;        // 16
constexpr WORD kFcb2 = 0x023C;        // 16
constexpr WORD kReadBack = 0x024C;    // 4: bytes still to read back
constexpr WORD kExecError = 0x0250;
constexpr WORD kEnvSource = 0x0252;
constexpr WORD kEnvSize = 0x0254;
constexpr WORD kProgramParas = 0x0256;
constexpr WORD kAvailableParas = 0x0258;
constexpr WORD kSavedSize = 0x025A;
constexpr WORD kResidentParas = 0x025C;
constexpr WORD kFrameSegment = 0x025E;
constexpr WORD kHandle = 0x0260;
constexpr WORD kMedium = 0x0262;          // 0 EMS, 1 disk
constexpr WORD kPspWords = 0x0263;        // 4: PSP:002Eh and PSP:0030h
constexpr WORD kReturnAddress = 0x0267;   // 4
constexpr WORD kForeignFollows = 0x026B;
constexpr WORD kEnvCopyParas = 0x0050;   // the environment goes to PSP:0500h

constexpr BYTE kIret = 0xCF;
// The engine's own copy of the message, for failures once the stub's copy is gone.
constexpr char kSpawnError[] = "spawn error\r\n";
constexpr WORD kSpawnErrorLength = sizeof kSpawnError - 1;
constexpr BYTE kMediumEms = 0;
constexpr BYTE kMediumDisk = 1;
constexpr DWORD kDiskPiece = 0xFFF0;
constexpr DWORD kEmsPage = 16384;
constexpr WORD kBusyRetries = 0xFFFF;

// Engine codes.
constexpr WORD kCodeAccess = 5;
constexpr WORD kCodeNoMemory = 7;
constexpr WORD kCodeTop = 0x13;

// The template: fixed parts in place, the rest filled in by every spawn.
struct tStubTemplate {
    BYTE abt[kPTStubSize];
    constexpr tStubTemplate() : abt{}
    {
        for (WORD i = 0; i < kSpawnErrorLength; ++i)
            abt[kPTStubMessage - kStubBase + i] = (BYTE)kSpawnError[i];
        abt[kPTStubIret - kStubBase] = kIret;
    }
};
constexpr tStubTemplate kBlankTemplate;

// ---- Engine variables ----------------------------------------------------------------
struct tEngine {
    DWORD dwSwapSize;       // from the last _xsize
    WORD wProgramParas;     // P
    WORD wAvailableParas;   // A
    BOOL bForeignFollows;
    WORD wFrameSegment;   // from _chkems
    WORD wPsp;
    BYTE abtTemplate[kPTStubSize];
};
tEngine Engine;

// The template lives in the engine, in the program's load module: its IRET is taken to be
// at the start of the module, PSP+10h:03FCh, in the restored program as before.
WORD EngineIretSegment() { return (WORD)(Engine.wPsp + 0x10); }
constexpr WORD kEngineIretOffset = kPTStubIret - kStubBase;

DWORD Linear(WORD wSegment, WORD wOffset) { return pc_mem_address(wSegment, wOffset); }

void PutWord(BYTE *p, WORD w)
{
    p[0] = (BYTE)w;
    p[1] = (BYTE)(w >> 8);
}

void PutDWord(BYTE *p, DWORD d)
{
    PutWord(p, (WORD)d);
    PutWord(p + 2, (WORD)(d >> 16));
}

// Template fields by their PSP offset.
BYTE *Field(WORD wOffset) { return &Engine.abtTemplate[wOffset - kStubBase]; }

// Stub fields in memory at PSP:offset.
WORD StubWord(WORD wPsp, WORD wOffset) { return pc_mem_word(wPsp, wOffset); }
DWORD StubDWord(WORD wPsp, WORD wOffset)
{
    return (DWORD)StubWord(wPsp, wOffset) | ((DWORD)StubWord(wPsp, (WORD)(wOffset + 2)) << 16);
}

WORD Map(BYTE btPhysical, WORD wLogical, WORD wHandle)
{
    BYTE btStatus = kPcEmsBusy;
    for (WORD nTry = 0; nTry < kBusyRetries && btStatus == kPcEmsBusy; ++nTry)
        btStatus = pc_ems_map(btPhysical, wLogical, wHandle);
    return btStatus;
}

void Release(WORD wHandle)
{
    BYTE btStatus = kPcEmsBusy;
    for (WORD nTry = 0; nTry < kBusyRetries && btStatus == kPcEmsBusy; ++nTry)
        btStatus = pc_ems_release(wHandle);
}

void PointIret(tPTSwapVector *pTable, WORD wSegment, WORD wOffset)
{
    for (int i = 0; i < kPTSwapVectorEntries && pTable[i].btKind != kPTVectorEnd; ++i) {
        if (pTable[i].btKind == kPTVectorIret) {
            pTable[i].wSegment = wSegment;
            pTable[i].wOffset = wOffset;
        }
    }
}

// FNV-1a over the image: what comes back must be what went out.
DWORD ImageCheck(WORD wPsp, DWORD dwSize)
{
    DWORD dwHash = 2166136261u;
    BYTE abtPiece[4096];
    for (DWORD dwDone = 0; dwDone < dwSize;) {
        DWORD n = dwSize - dwDone < sizeof abtPiece ? dwSize - dwDone : (DWORD)sizeof abtPiece;
        pc_mem_read(Linear(wPsp, kStubBase) + dwDone, abtPiece, n);
        for (DWORD i = 0; i < n; ++i)
            dwHash = (dwHash ^ abtPiece[i]) * 16777619u;
        dwDone += n;
    }
    return dwHash;
}

// The program's image is gone for good: nothing can be reported back to the caller. The
// swap medium is given up (a swap file that can no longer be read back is no use).
[[noreturn]] void Fatal(const BYTE *pbtMessage, BOOL bEms, WORD wHandle, BOOL bFileOpen,
                        const char *pszSwapName)
{
    if (bEms) {
        Release(wHandle);
    } else if (pszSwapName != nullptr) {
        if (bFileOpen)
            pc_dos_close(wHandle);
        pc_dos_delete(pszSwapName);
    }
    WORD wDone = 0;
    pc_dos_write(2, pbtMessage, kSpawnErrorLength, &wDone);
    pc_dos_exit(1);
}

WORD MapCode(WORD wCode)
{
    if (wCode == 0)
        return 0;
    if ((pc_dos_version() & 0xFF) >= 3) {
        if (wCode >= 0x22)
            return kCodeTop;
        if (wCode == 0x20 || wCode == 0x21)
            return kCodeAccess;
    }
    return wCode > kCodeTop ? kCodeTop : wCode;
}

void DiscardSwapFile(WORD wHandle, const char *pszName)
{
    pc_dos_close(wHandle);
    pc_dos_delete(pszName);
}

// ---- Swap-out ------------------------------------------------------------------------

WORD SwapOutEms(WORD wPsp, WORD wHandle)
{
    const DWORD dwFrame = Linear(Engine.wFrameSegment, 0);
    DWORD dwSource = Linear(wPsp, kStubBase);
    DWORD dwLeft = Engine.dwSwapSize;
    for (WORD wPage = 0; dwLeft > 0; ++wPage) {
        if (Map(0, wPage, wHandle) != kPcEmsOk) {
            Release(wHandle);
            return kCodeAccess;
        }
        const DWORD n = dwLeft < kEmsPage ? dwLeft : kEmsPage;
        pc_mem_move(dwFrame, dwSource, n);
        dwSource += n;
        dwLeft -= n;
    }
    return 0;
}

WORD SwapOutDisk(WORD wPsp, WORD wHandle, const char *pszName)
{
    DWORD dwSource = Linear(wPsp, kStubBase);
    DWORD dwLeft = Engine.dwSwapSize;
    while (dwLeft > 0) {
        const WORD n = (WORD)(dwLeft < kDiskPiece ? dwLeft : kDiskPiece);
        const BYTE *pbtPiece = pc_mem_linear(dwSource, n);
        WORD wDone = 0;
        if (pbtPiece == nullptr || pc_dos_write(wHandle, pbtPiece, n, &wDone) != 0 || wDone != n) {
            // A part-written swap file is of no use to anyone: it goes too.
            DiscardSwapFile(wHandle, pszName);
            return kCodeAccess;
        }
        dwSource += n;
        dwLeft -= n;
    }
    pc_dos_close(wHandle);
    return 0;
}

// ---- The resident stub -----------------------------------------------------------------

void StubSetBlock(WORD wMcb, BYTE btSignature, WORD wOwner, WORD wSize)
{
    pc_mem_set_byte(wMcb, 0, btSignature);
    pc_mem_set_word(wMcb, kPcMcbOwnerOffset, wOwner);
    pc_mem_set_word(wMcb, kPcMcbSizeOffset, wSize);
}

// Reads the image back after its first 3FDh bytes; false on any failure.
bool StubReadBack(WORD wPsp)
{
    DWORD dwLeft = StubDWord(wPsp, kReadBack);
    DWORD dwTo = Linear(wPsp, (WORD)(kStubBase + kPTStubSize));
    const WORD wHandle = StubWord(wPsp, kHandle);
    if (pc_mem_byte(wPsp, kMedium) == kMediumEms) {
        const DWORD dwFrame = Linear(StubWord(wPsp, kFrameSegment), 0);
        DWORD dwOffset = kPTStubSize;
        for (WORD wPage = 0; dwLeft > 0; ++wPage) {
            if (Map(0, wPage, wHandle) != kPcEmsOk)
                return false;
            const DWORD dwRoom = kEmsPage - dwOffset;
            const DWORD n = dwLeft < dwRoom ? dwLeft : dwRoom;
            if (!pc_mem_move(dwTo, dwFrame + dwOffset, n))
                return false;
            dwTo += n;
            dwLeft -= n;
            dwOffset = 0;
        }
        return true;
    }
    char szName[kPTStubNameSize];
    pc_mem_read(Linear(wPsp, kPTStubSwapName), szName, sizeof szName);
    szName[kPTStubNameSize - 1] = '\0';
    WORD wFile = 0;
    if (pc_dos_open(szName, 0, &wFile) != 0)
        return false;
    pc_mem_set_word(wPsp, kHandle, wFile);
    DWORD dwPosition = 0;
    if (pc_dos_seek(wFile, 0, kPTStubSize, &dwPosition) != 0 || dwPosition != kPTStubSize)
        return false;
    while (dwLeft > 0) {
        const WORD n = (WORD)(dwLeft < kDiskPiece ? dwLeft : kDiskPiece);
        BYTE *pbtPiece = pc_mem_linear(dwTo, n);
        WORD wDone = 0;
        if (pbtPiece == nullptr || pc_dos_read(wFile, pbtPiece, n, &wDone) != 0 || wDone != n)
            return false;
        dwTo += n;
        dwLeft -= n;
    }
    return true;
}

// The stub's run: from the shrink of the program's block to the image read back. Returns
// the EXEC error code.
WORD PTSwapStub(WORD wPsp)
{
    // The environment copy goes into the resident part, and the EXEC block names it.
    const WORD wEnvTarget = (WORD)(wPsp + kEnvCopyParas);
    pc_mem_move(Linear(wEnvTarget, 0), Linear(StubWord(wPsp, kEnvSource), 0),
                StubWord(wPsp, kEnvSize));
    pc_mem_set_word(wPsp, kExecBlock, wEnvTarget);

    // Cut the program's block to the resident part; the rest is free for the child.
    const WORD wMcb = (WORD)(wPsp - 1);
    const WORD wResident = StubWord(wPsp, kResidentParas);
    const WORD wAvailable = StubWord(wPsp, kAvailableParas);
    const BYTE btFollower = pc_mem_byte(wPsp, kForeignFollows) ? kPcMcbMore : kPcMcbLast;
    pc_mem_set_word(wPsp, kSavedSize, pc_mem_word(wMcb, kPcMcbSizeOffset));
    pc_mem_set_byte(wMcb, 0, kPcMcbMore);
    pc_mem_set_word(wMcb, kPcMcbSizeOffset, wResident);
    StubSetBlock((WORD)(wPsp + wResident), btFollower, kPcMemOwnerFree,
                 (WORD)(wAvailable - wResident - 1));

    // Run the child with the PSP's two words kept.
    pc_mem_set_word(wPsp, kPspWords, pc_mem_word(wPsp, 0x2E));
    pc_mem_set_word(wPsp, (WORD)(kPspWords + 2), pc_mem_word(wPsp, 0x30));
    char szPath[kPTStubNameSize];
    pc_mem_read(Linear(wPsp, kPath), szPath, sizeof szPath);
    szPath[kPTStubNameSize - 1] = '\0';
    pc_dos_exec_block Block;
    Block.environment = StubWord(wPsp, kExecBlock);
    Block.tail = pc_mem_linear(Linear(StubWord(wPsp, kExecBlock + 4), StubWord(wPsp, kExecBlock + 2)), 128);
    Block.fcb1 = pc_mem_linear(Linear(StubWord(wPsp, kExecBlock + 8), StubWord(wPsp, kExecBlock + 6)), 16);
    Block.fcb2 = pc_mem_linear(Linear(StubWord(wPsp, kExecBlock + 12), StubWord(wPsp, kExecBlock + 10)), 16);
    pc_mem_set_word(wPsp, kExecError, pc_dos_exec(szPath, &Block));
    pc_mem_set_word(wPsp, 0x2E, StubWord(wPsp, kPspWords));
    pc_mem_set_word(wPsp, 0x30, StubWord(wPsp, (WORD)(kPspWords + 2)));

    // Take the program's memory back; a child left in the way means the end.
    const BOOL bEms = pc_mem_byte(wPsp, kMedium) == kMediumEms;
    BYTE abtMessage[kSpawnErrorLength];
    pc_mem_read(Linear(wPsp, kPTStubMessage), abtMessage, sizeof abtMessage);
    WORD wLargest = 0;
    char szSwapName[kPTStubNameSize];
    pc_mem_read(Linear(wPsp, kPTStubSwapName), szSwapName, sizeof szSwapName);
    szSwapName[kPTStubNameSize - 1] = '\0';
    if (pc_dos_resize(wPsp, StubWord(wPsp, kSavedSize), &wLargest) != 0)
        Fatal(abtMessage, bEms, StubWord(wPsp, kHandle), FALSE, szSwapName);
    const WORD wProgram = StubWord(wPsp, kProgramParas);
    if (wAvailable != wProgram)
        StubSetBlock((WORD)(wPsp + wProgram), btFollower, kPcMemOwnerFree,
                     (WORD)(wAvailable - wProgram - 1));

    if (!StubReadBack(wPsp))
        Fatal(abtMessage, bEms, StubWord(wPsp, kHandle), TRUE, szSwapName);
    return StubWord(wPsp, kExecError);
}

// ---- Without swapping --------------------------------------------------------------------

WORD SpawnInPlace(const char *pszPath, WORD wEnvSegment, tPTSwapVector *pTable)
{
    pc_dos_exec_block Block;
    Block.environment = wEnvSegment;
    Block.tail = Field(kTail);
    Block.fcb1 = Field(kFcb1);
    Block.fcb2 = Field(kFcb2);
    PointIret(pTable, EngineIretSegment(), kEngineIretOffset);
    _setvect(pTable);
    return MapCode(pc_dos_exec(pszPath, &Block));
}

}   // namespace

int PTSwapCodeToErrno(WORD wCode)
{
    // clang-format off
    static const int anErrno[kCodeTop + 1] = {
        0,      EINVAL, ENOENT, ENOENT, EMFILE, EACCES, EBADF,  ENOMEM, ENOMEM, ENOMEM,
        E2BIG,  ENOEXEC, EINVAL, EINVAL, -1,    EXDEV,  EACCES, EXDEV,  ENOENT, -1,
    };
    // clang-format on
    return wCode <= kCodeTop ? anErrno[wCode] : -1;
}

WORD _xsize(WORD wPsp, DWORD *pdwSwapSize, DWORD *pdwTotal)
{
    // 16-bit segments: a walk that wraps past FFFFh is a broken chain.
    DWORD dwMcb = (DWORD)wPsp - 1;
    DWORD dwLastOwnedEnd = wPsp;
    DWORD dwStop = 0;
    BOOL bForeign = FALSE;
    for (;;) {
        if (dwMcb > 0xFFFF)
            return kCodeNoMemory;
        const WORD wMcb = (WORD)dwMcb;
        const BYTE btSignature = pc_mem_byte(wMcb, 0);
        if (btSignature != kPcMcbMore && btSignature != kPcMcbLast)
            return kCodeNoMemory;
        const WORD wOwner = pc_mem_word(wMcb, kPcMcbOwnerOffset);
        const DWORD dwEnd = dwMcb + 1 + pc_mem_word(wMcb, kPcMcbSizeOffset);
        if (wOwner != wPsp && wOwner != kPcMemOwnerFree) {
            dwStop = dwMcb;
            bForeign = TRUE;
            break;
        }
        if (wOwner == wPsp)
            dwLastOwnedEnd = dwEnd;
        if (btSignature == kPcMcbLast) {
            dwStop = dwEnd;
            break;
        }
        dwMcb = dwEnd;
    }
    if (dwStop > 0xFFFF || dwLastOwnedEnd < (DWORD)wPsp + 0x10)
        return kCodeNoMemory;
    const WORD wProgram = (WORD)(dwLastOwnedEnd - wPsp);
    const WORD wAvailable = (WORD)(dwStop - wPsp);
    Engine.wProgramParas = wProgram;
    Engine.wAvailableParas = wAvailable;
    Engine.bForeignFollows = bForeign;
    Engine.dwSwapSize = (DWORD)(wProgram - 0x10) * 16;
    *pdwSwapSize = Engine.dwSwapSize;
    *pdwTotal = (DWORD)wAvailable * 16;
    return 0;
}

WORD _chkems(const char *pszDevice, WORD *pwMapSize)
{
    WORD wHandle = 0;
    if (pc_dos_open(pszDevice, 0, &wHandle) != 0)
        return 1;
    WORD wInfo = 0;
    BYTE btReady = 0;
    const bool bDevice = pc_dos_ioctl_info(wHandle, &wInfo) == 0 && (wInfo & 0x80);
    const bool bReady = pc_dos_ioctl_output_status(wHandle, &btReady) == 0 && btReady != 0;
    pc_dos_close(wHandle);
    if (!bDevice || !bReady)
        return 1;
    BYTE btVersion = 0;
    if (pc_ems_status() != kPcEmsOk || pc_ems_version(&btVersion) != kPcEmsOk || btVersion < 0x32)
        return 1;
    WORD wFrame = 0;
    BYTE btSize = 0;
    if (pc_ems_get_frame(&wFrame) != kPcEmsOk || pc_ems_map_area_size(&btSize) != kPcEmsOk)
        return 1;
    Engine.wFrameSegment = wFrame;
    *pwMapSize = btSize;
    return 0;
}

WORD _savemap(BYTE *pbtMapArea) { return pc_ems_save_map(pbtMapArea); }
WORD _restmap(const BYTE *pbtMapArea) { return pc_ems_restore_map(pbtMapArea); }
WORD _getems(WORD wPages, WORD *pwHandle) { return pc_ems_allocate(wPages, pwHandle); }

WORD _dskspace(BYTE btDrive, WORD *pwBytesPerCluster, WORD *pwFreeClusters)
{
    uint16_t wSectors = 0, wFree = 0, wBytes = 0, wTotal = 0;
    if (pc_dos_disk_free(btDrive, &wSectors, &wFree, &wBytes, &wTotal) != 0)
        return 0xFFFF;
    // 16-bit, as DOS gives it: 64 sectors of 512 bytes is 8000h.
    *pwBytesPerCluster = (WORD)(wSectors * wBytes);
    *pwFreeClusters = wFree;
    return 0;
}

WORD _getrc(void) { return pc_dos_get_return_code(); }

WORD _create(const char *pszName, WORD *pwHandle)
{
    // Create-new from DOS 3 on, so a file that appeared meanwhile is never overwritten.
    if ((pc_dos_version() & 0xFF) >= 3)
        return pc_dos_create_new(pszName, 0, pwHandle);
    return pc_dos_create(pszName, 0, pwHandle);
}

WORD _getcd(BYTE btDrive, char *pszBuffer)
{
    return pc_dos_get_current_dir(btDrive, pszBuffer, kPTDosDirectorySize);
}

BYTE _getdrv(void) { return pc_dos_get_drive(); }

void _getvect(BYTE btVector, WORD *pwSegment, WORD *pwOffset)
{
    pc_dos_get_vector(btVector, pwSegment, pwOffset);
}

void _setvect(const tPTSwapVector *pTable)
{
    for (int i = 0; i < kPTSwapVectorEntries && pTable[i].btKind != kPTVectorEnd; ++i)
        if (pTable[i].btKind == kPTVectorFrozen || pTable[i].btKind == kPTVectorIret)
            pc_dos_set_vector(pTable[i].btVector, pTable[i].wSegment, pTable[i].wOffset);
}

void _setdrvcd(BYTE btDrive, const char *pszDirectory)
{
    pc_dos_set_drive(btDrive);
    pc_dos_set_current_dir(pszDirectory);
}

WORD _xspawn(const char *pszPath, const BYTE *pbtTail, WORD wEnvSegment, WORD wEnvOffset,
             tPTSwapVector *pTable, BOOL bNoSwap, WORD wEnvSize, const char *pszSwapName,
             WORD wHandle)
{
    tEngine &e = Engine;
    const WORD wPsp = pc_dos_get_psp();
    e.wPsp = wPsp;
    const BOOL bEms = pszSwapName == nullptr || pszSwapName[0] == '\0';

    // The template: path, tail, the two FCBs parsed from the tail.
    memcpy(e.abtTemplate, kBlankTemplate.abt, sizeof e.abtTemplate);
    PTStringCopy(reinterpret_cast<char *>(Field(kPath)), pszPath, kPTStubNameSize);
    const WORD wTailBytes = (WORD)((pbtTail[0] > 126 ? 126 : pbtTail[0]) + 2);
    memcpy(Field(kTail), pbtTail, wTailBytes);
    char szTailText[128];
    memcpy(szTailText, pbtTail + 1, wTailBytes - 2);
    szTailText[wTailBytes - 2] = '\0';
    const char *pszNext = szTailText;
    pc_dos_parse_fcb(pszNext, 0x01, Field(kFcb1), &pszNext);
    pc_dos_parse_fcb(pszNext, 0x01, Field(kFcb2), &pszNext);
    const WORD wEnv = (WORD)(wEnvSegment + wEnvOffset / 16);

    if (bNoSwap)
        return SpawnInPlace(pszPath, wEnv, pTable);

    // The numbers the stub works with.
    const WORD wResident = (WORD)(((DWORD)wEnvSize + 0x51B) / 16);
    PutDWord(Field(kReadBack), e.dwSwapSize - kPTStubSize);
    PutWord(Field(kEnvSource), wEnv);
    PutWord(Field(kEnvSize), wEnvSize);
    PutWord(Field(kProgramParas), e.wProgramParas);
    PutWord(Field(kAvailableParas), e.wAvailableParas);
    PutWord(Field(kResidentParas), wResident);
    PutWord(Field(kFrameSegment), e.wFrameSegment);
    PutWord(Field(kHandle), wHandle);
    *Field(kMedium) = bEms ? kMediumEms : kMediumDisk;
    *Field(kForeignFollows) = e.bForeignFollows ? 1 : 0;
    if (!bEms)
        PTStringCopy(reinterpret_cast<char *>(Field(kPTStubSwapName)), pszSwapName,
                     kPTStubNameSize);
    PutWord(Field(kExecBlock + 2), kTail);
    PutWord(Field(kExecBlock + 4), wPsp);
    PutWord(Field(kExecBlock + 6), kFcb1);
    PutWord(Field(kExecBlock + 8), wPsp);
    PutWord(Field(kExecBlock + 10), kFcb2);
    PutWord(Field(kExecBlock + 12), wPsp);
    PutWord(Field(kReturnAddress), kEngineIretOffset);
    PutWord(Field(kReturnAddress + 2), EngineIretSegment());

    if (wResident >= e.wAvailableParas || e.dwSwapSize < kPTStubSize) {
        if (bEms)
            Release(wHandle);
        else
            DiscardSwapFile(wHandle, pszSwapName);
        return kCodeNoMemory;
    }

    const DWORD dwImageCheck = ImageCheck(wPsp, e.dwSwapSize);
    const WORD wOut = bEms ? SwapOutEms(wPsp, wHandle) : SwapOutDisk(wPsp, wHandle, pszSwapName);
    if (wOut != 0)
        return wOut;

    PointIret(pTable, EngineIretSegment(), kEngineIretOffset);
    _setvect(pTable);
    pc_mem_write(Linear(wPsp, kStubBase), e.abtTemplate, kPTStubSize);
    PointIret(pTable, wPsp, kPTStubIret);
    _setvect(pTable);

    // The stub runs (its stack at PSP:02FAh, below its code) and comes back here.
    const WORD wResult = PTSwapStub(wPsp);

    // Back in the program: the stub is about to be overwritten.
    const WORD wBackHandle = StubWord(wPsp, kHandle);
    PointIret(pTable, EngineIretSegment(), kEngineIretOffset);
    _setvect(pTable);
    const BYTE *pbtMessage = reinterpret_cast<const BYTE *>(kSpawnError);
    if (bEms) {
        if (Map(0, 0, wBackHandle) != kPcEmsOk ||
            !pc_mem_move(Linear(wPsp, kStubBase), Linear(e.wFrameSegment, 0), kPTStubSize))
            Fatal(pbtMessage, TRUE, wBackHandle, FALSE, nullptr);
        Release(wBackHandle);
    } else {
        DWORD dwPosition = 0;
        BYTE *pbtStart = pc_mem_linear(Linear(wPsp, kStubBase), kPTStubSize);
        WORD wDone = 0;
        if (pc_dos_seek(wBackHandle, 0, 0, &dwPosition) != 0 || pbtStart == nullptr ||
            pc_dos_read(wBackHandle, pbtStart, kPTStubSize, &wDone) != 0 || wDone != kPTStubSize)
            Fatal(pbtMessage, FALSE, wBackHandle, TRUE, pszSwapName);
        DiscardSwapFile(wBackHandle, pszSwapName);
    }
    if (ImageCheck(wPsp, e.dwSwapSize) != dwImageCheck)
        Fatal(pbtMessage, FALSE, 0, FALSE, nullptr);
    return MapCode(wResult);
}
