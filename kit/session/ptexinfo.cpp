// EXITINFO.BBS records: the form chosen by the file's size, the members read from it,
// and the same buffer patched with the changed members and written back in place.
#include "kit/session/ptexinfo.h"

#include <cstdlib>
#include <cstring>

#include <portico/portico.h>
#include "kit/kernel/ptplat.h"
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstand.h"
#include "kit/session/ptdropf.h"
#include "kit/session/ptinex.h"
#include "kit/session/pttypes.h"
#include "pc/clock.h"
#include "pc/crt.h"

// Read buffers kept between start-up and shutdown. PTReadExitInfo fills the ones its form needs:
// the first for the basic and long forms, the first two for the extended form, the last alone for
// RemoteAccess 2. PTWriteExitInfo patches the same bytes, so whatever no put function touches goes
// back as it was read. Null means not loaded.
BYTE *pExitInfoRecord;
BYTE *pExtendedExitInfo;
BYTE *pRA2ExitInfoRecord;

namespace {

// The entries start at 0x1C7 and take 9 bytes each, a length byte and 8 characters, so 20 of them
// end at 0x1C7 + 180 = 0x27B, where the current menu's name follows. A larger value here would run
// over that name.
constexpr int kLongMenuEntries = 20;

// The number of bytes of the long form read at start-up, written back the same.
INT16 nLongFormBytes;

WORD GetWord(const BYTE *pbt, size_t nOffset)
{
    // Low byte first, whatever the host's byte order: the bytes 34 12 (hex) give 0x1234.
    return static_cast<WORD>(pbt[nOffset] | (pbt[nOffset + 1] << 8));
}

// Takes a DWORD so that wider members can be passed without a cast; only the low 16 bits are
// stored. A last-read number of 70000 would go into a basic record as 70000 - 65536 = 4464.
void PutWord(BYTE *pbt, size_t nOffset, DWORD dwValue)
{
    pbt[nOffset] = static_cast<BYTE>(dwValue);
    pbt[nOffset + 1] = static_cast<BYTE>(dwValue >> 8);
}

DWORD GetDWord(const BYTE *pbt, size_t nOffset)
{
    // Each byte is widened before the shift. Left as an int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<DWORD>(pbt[nOffset]) | (static_cast<DWORD>(pbt[nOffset + 1]) << 8) |
           (static_cast<DWORD>(pbt[nOffset + 2]) << 16) | (static_cast<DWORD>(pbt[nOffset + 3]) << 24);
}

void PutDWord(BYTE *pbt, size_t nOffset, DWORD dwValue)
{
    for (int i = 0; i < 4; ++i)
        pbt[nOffset + i] = static_cast<BYTE>(dwValue >> (8 * i));
}

// A counted string of btField characters into a char[N] member, and back. The field
// holds as many as the member unless it is shorter (the basic record's phones hold 12).
// What users typed is drawn by doors: a control byte in it is held as a space, and a
// member that is still what the field reads as goes back as the BBS's own bytes.
template <size_t N>
void GetString(char (&szMember)[N], const BYTE *pbt, size_t nOffset, BYTE btField = static_cast<BYTE>(N - 1))
{
    // btField is passed as the field's limit, so a damaged length byte is not the only thing that
    // says how much to take. With the default N - 1, the characters and the terminator exactly
    // fill the member.
    PTStringPascalToC(szMember, reinterpret_cast<const char *>(pbt + nOffset), btField);
    PTStringShowable(szMember, szMember, static_cast<INT16>(N));
}

// Leaves the record alone unless the member differs from what GetString makes of the field now.
// This also keeps the leftover bytes behind a short string, which a rewrite need not preserve.
template <size_t N>
void PutString(BYTE *pbt, size_t nOffset, const char (&szMember)[N], BYTE btField = static_cast<BYTE>(N - 1))
{
    // A member is always terminated, but one filled by the application might not be.
    char szBounded[N];
    PTStringCopy(szBounded, szMember, static_cast<INT16>(N));
    char szAsRead[N];
    // The comparison has to go through the same conversion as the read. A field holding A, 0x01, B
    // reads as "A B"; if the member is still "A B" the two match and the 0x01 stays in the record,
    // whereas comparing with the raw bytes would see a change.
    GetString(szAsRead, pbt, nOffset, btField);
    if (std::strcmp(szAsRead, szBounded) == 0)
        return;
    PTStringCToPascal(reinterpret_cast<char *>(pbt + nOffset), btField, szBounded);
}

// The basic record's phone numbers: counted strings of 12.
constexpr BYTE kBasicPhoneLength = 12;

// Blocks copy runs of consecutive control-record members as they lie in memory.
void GetBlock(void *pMembers, const BYTE *pbt, size_t nOffset, size_t nSize)
{
    // No conversion takes place, so the members from pMembers onwards must have the same order,
    // sizes and byte order as the record and no padding between them. Inserting or moving a member
    // of pt_control inside such a run shifts everything after it, on reading and on writing alike.
    std::memcpy(pMembers, pbt + nOffset, nSize);
}

void PutBlock(BYTE *pbt, size_t nOffset, const void *pMembers, size_t nSize)
{
    // Unlike PutString this overwrites without comparing, so all nSize bytes come from the
    // members. A byte in the run that needs its own encoding must be put after the block.
    std::memcpy(pbt + nOffset, pMembers, nSize);
}

BYTE *Allocate(size_t nSize)
{
    // Zeroed memory matters: when a file is shorter than the buffer, the fields beyond its end
    // read as 0 or as empty strings, because a counted string with length byte 0 is empty.
    return static_cast<BYTE *>(std::calloc(nSize, 1));
}

// Takes the pointer by reference and nulls it, so releasing twice does no harm and the null checks
// in the write functions can tell that a record is gone.
void Release(BYTE *&pbt)
{
    std::free(pbt);
    pbt = nullptr;
}

// Must run after the attribute bytes have been read. An attribute of 0x0C has bit 0x08 set and
// gives user_ansi 1; an attrib2 of 0x02 gives user_avatar 1. The put functions store the attribute
// bytes themselves, not these two derived members.
void SetGraphicsFromAttributes()
{
    pt_control.user_ansi = (pt_control.user_attribute & 0x08) ? 1 : 0;
    pt_control.user_avatar = (pt_control.user_attrib2 & 0x02) ? 1 : 0;
}

// ---- The basic-form additions (also in the extended form's basic record) -------------

void GetBasicAdditions()
{
    // These fields start at 0x1C5, just behind the part PTReadExitInfoPrimitive handles. The long
    // form uses the same offsets for other things, so the caller picks the matching additions
    // function once the file size has settled the form.
    GetString(pt_control.user_timeofcreation, pExitInfoRecord, 0x1C5);
    GetString(pt_control.user_logonpassword, pExitInfoRecord, 0x1CB);
    pt_control.user_wantchat = pExitInfoRecord[0x1DB];
}

// Has to run before PTWriteExitInfoPrimitive, which writes the buffer out and then frees it.
void PutBasicAdditions()
{
    PutString(pExitInfoRecord, 0x1C5, pt_control.user_timeofcreation);
    PutString(pExitInfoRecord, 0x1CB, pt_control.user_logonpassword);
    pExitInfoRecord[0x1DB] = pt_control.user_wantchat;
}

// ---- The long form's menu stack ------------------------------------------------------

void GetLongAdditions()
{
    BYTE *pbt = pExitInfoRecord;
    pt_control.user_wantchat = pbt[0x1C5];
    int nEntries = pbt[0x1C6];
    // A count above 20 is cut, so the loop never reads past the record's entries into the current
    // menu's name.
    if (nEntries > kLongMenuEntries)
        nEntries = kLongMenuEntries;
    for (int i = 0; i < nEntries; ++i)
        GetString(pt_control.user_menustack[i], pbt, 0x1C7 + 9 * i);
    // The current menu is stored apart from the stack but becomes the entry just above it in
    // memory. With 3 stacked menus, entries 0 to 2 come from the table, entry 3 from 0x27B, and
    // the stack pointer is 3.
    GetString(pt_control.user_menustack[nEntries], pbt, 0x27B);
    pt_control.user_menustackpointer = static_cast<BYTE>(nEntries);
    pt_control.user_rip = pbt[0x2BE];
}

void PutLongAdditions(BOOL bHangUp)
{
    BYTE *pbt = pExitInfoRecord;
    pbt[0x1C5] = pt_control.user_wantchat;
    // The record holds 20 entries; a deeper stack keeps its first 20 and the current menu.
    int nEntries = pt_control.user_menustackpointer;
    // The count is cut before it is stored, so the byte at 0x1C6 agrees with the entries written
    // below it. A stack pointer of 25 stores 20, while the name at 0x27B still comes from entry
    // 25. The stack has 50 entries, hence the test against 50 before it is indexed with the
    // pointer.
    if (nEntries > kLongMenuEntries)
        nEntries = kLongMenuEntries;
    pbt[0x1C6] = static_cast<BYTE>(nEntries);
    for (int i = 0; i < nEntries; ++i)
        PutString(pbt, 0x1C7 + 9 * i, pt_control.user_menustack[i]);
    // clang-format off
    PutString(pbt, 0x27B, pt_control.user_menustack[pt_control.user_menustackpointer < 50
                                                        ? pt_control.user_menustackpointer
                                                        : kLongMenuEntries]);
    // clang-format on
    pbt[0x2BC] = bHangUp ? 1 : 0;
    // Any nonzero value is stored as 1, though the read takes the byte as it is.
    pbt[0x2BE] = pt_control.user_rip ? 1 : 0;
}

// ---- The extended part ---------------------------------------------------------------

void GetExtendedPart()
{
    const BYTE *pbt = pExtendedExitInfo;
    // The cast to INT16 restores the sign: the stored word 0xFFFB becomes -5. PutExtendedPart goes
    // back through WORD, which keeps the same 16 bits.
    pt_control.user_deducted_time = static_cast<INT16>(GetWord(pbt, 0x000));
    for (int i = 0; i < 50; ++i)
        GetString(pt_control.user_menustack[i], pbt, 0x002 + 9 * i);
    pt_control.user_menustackpointer = pbt[0x1C4];
    GetString(pt_control.user_handle, pbt, 0x1C5);
    GetString(pt_control.user_comment, pbt, 0x1E9);
    GetString(pt_control.user_firstcall, pbt, 0x23A);
    // This form carries 25 bytes of the combined record, against 200 in the RemoteAccess 2 record.
    // Only the first 25 bytes of the member are filled here, and only those are written back.
    GetBlock(pt_control.user_combinedrecord, pbt, 0x243, 25);
    GetString(pt_control.user_birthday, pbt, 0x25C);
    GetString(pt_control.user_subdate, pbt, 0x265);
    pt_control.user_screenwidth = pbt[0x26E];
    pt_control.user_msg_area = pbt[0x26F];
    pt_control.user_file_area = pbt[0x270];
    pt_control.user_language = pbt[0x271];
    pt_control.user_date_format = pbt[0x272];
    GetString(pt_control.user_forward_to, pbt, 0x273);
    GetBlock(&pt_control.user_error_free, pbt, 0x2C2, 3);
    GetString(pt_control.user_emsi_crtdef, pbt, 0x2C5);
    GetString(pt_control.user_emsi_protocols, pbt, 0x2EE);
    GetString(pt_control.user_emsi_capabilities, pbt, 0x317);
    GetString(pt_control.user_emsi_requests, pbt, 0x340);
    GetString(pt_control.user_emsi_software, pbt, 0x369);
    GetBlock(&pt_control.user_hold_attr1, pbt, 0x392, 3);
}

void PutExtendedPart()
{
    BYTE *pbt = pExtendedExitInfo;
    PutWord(pbt, 0x000, static_cast<WORD>(pt_control.user_deducted_time));
    // Fifty entries of 9 bytes run from 0x002 to 0x002 + 450 = 0x1C4, which is the stack pointer's
    // byte. All fifty are offered to PutString, and those that did not change keep their bytes.
    for (int i = 0; i < 50; ++i)
        PutString(pbt, 0x002 + 9 * i, pt_control.user_menustack[i]);
    pbt[0x1C4] = pt_control.user_menustackpointer;
    PutString(pbt, 0x1C5, pt_control.user_handle);
    PutString(pbt, 0x1E9, pt_control.user_comment);
    PutString(pbt, 0x23A, pt_control.user_firstcall);
    PutBlock(pbt, 0x243, pt_control.user_combinedrecord, 25);
    PutString(pbt, 0x25C, pt_control.user_birthday);
    PutString(pbt, 0x265, pt_control.user_subdate);
    pbt[0x26E] = pt_control.user_screenwidth;
    // The areas take one byte each in this form, so a number above 255 loses its high part: area
    // 300 would be stored as 44. The RemoteAccess 2 record copies the area members as a block
    // instead.
    pbt[0x26F] = static_cast<BYTE>(pt_control.user_msg_area);
    pbt[0x270] = static_cast<BYTE>(pt_control.user_file_area);
    pbt[0x271] = pt_control.user_language;
    pbt[0x272] = pt_control.user_date_format;
    PutString(pbt, 0x273, pt_control.user_forward_to);
    PutBlock(pbt, 0x2C2, &pt_control.user_error_free, 3);
    PutString(pbt, 0x2C5, pt_control.user_emsi_crtdef);
    PutString(pbt, 0x2EE, pt_control.user_emsi_protocols);
    PutString(pbt, 0x317, pt_control.user_emsi_capabilities);
    PutString(pbt, 0x340, pt_control.user_emsi_requests);
    PutString(pbt, 0x369, pt_control.user_emsi_software);
    PutBlock(pbt, 0x392, &pt_control.user_hold_attr1, 3);
}

// ---- The RemoteAccess 2 record -------------------------------------------------------

constexpr size_t kRA2SexCode = 0x4B2;
constexpr size_t kRA2StatusLine = 0x8D7;

// Expects pRA2ExitInfoRecord to hold a whole record of kPTExitInfoRA2Size bytes and checks neither
// that nor null. The offsets are mirrored one for one in PutRA2Record, so a change to a field here
// needs the same change there.
void GetRA2Record()
{
    const BYTE *pbt = pRA2ExitInfoRecord;
    pt_control.baud = GetWord(pbt, 0x000);
    pt_control.system_calls = static_cast<INT32>(GetDWord(pbt, 0x002));
    GetString(pt_control.system_last_caller, pbt, 0x006);
    GetString(pt_control.system_last_handle, pbt, 0x02A);
    GetString(pt_control.timelog_start_date, pbt, 0x0AA);
    GetBlock(pt_control.timelog_busyperhour, pbt, 0x0B3, 62);
    GetString(pt_control.user_name, pbt, 0x0F1);
    GetString(pt_control.user_location, pbt, 0x115);
    GetString(pt_control.user_org, pbt, 0x12F);
    // Each address line takes 51 bytes, a length byte and 50 characters; three of them end at
    // 0x162 + 153 = 0x1FB, where the handle begins.
    for (int i = 0; i < 3; ++i)
        GetString(pt_control.user_address[i], pbt, 0x162 + 51 * i);
    GetString(pt_control.user_handle, pbt, 0x1FB);
    GetString(pt_control.user_comment, pbt, 0x21F);
    pt_control.user_pwd_crc = static_cast<INT32>(GetDWord(pbt, 0x270));
    GetString(pt_control.user_dataphone, pbt, 0x274);
    GetString(pt_control.user_homephone, pbt, 0x284);
    GetString(pt_control.user_lasttime, pbt, 0x294);
    GetString(pt_control.user_lastdate, pbt, 0x29A);
    pt_control.user_attribute = pbt[0x2A3];
    pt_control.user_attrib2 = pbt[0x2A4];
    GetBlock(pt_control.user_flags, pbt, 0x2A5, 14);
    pt_control.user_security = GetWord(pbt, 0x2B3);
    pt_control.user_lastread = GetDWord(pbt, 0x2B5);
    GetBlock(&pt_control.user_numcalls, pbt, 0x2B9, 29);
    pt_control.user_group = GetWord(pbt, 0x2D6);
    GetBlock(pt_control.user_combinedrecord, pbt, 0x2D8, 200);
    GetString(pt_control.user_firstcall, pbt, 0x468);
    GetString(pt_control.user_birthday, pbt, 0x471);
    GetString(pt_control.user_subdate, pbt, 0x47A);
    pt_control.user_screenwidth = pbt[0x483];
    pt_control.user_language = pbt[0x484];
    pt_control.user_date_format = pbt[0x485];
    GetString(pt_control.user_forward_to, pbt, 0x486);
    GetBlock(&pt_control.user_msg_area, pbt, 0x4AA, 15);
    // The block just above spans 0x4AA to 0x4B8 and so includes this byte in raw form. The letter
    // is worked out from the record afterwards: code 1 gives 'M', any other value 'F'.
    pt_control.user_sex = (pbt[kRA2SexCode] == 1) ? 'M' : 'F';
    pt_control.user_attrib3 = pbt[0x4B9];
    GetString(pt_control.user_password, pbt, 0x4BA);
    pt_control.event_status = pbt[0x4E9];
    GetString(pt_control.event_starttime, pbt, 0x4EA);
    GetBlock(&pt_control.event_errorlevel, pbt, 0x4F0, 3);
    GetString(pt_control.event_last_run, pbt, 0x4F3);
    GetBlock(&pt_control.user_netmailentered, pbt, 0x4FC, 2);
    GetString(pt_control.user_logintime, pbt, 0x4FE);
    GetString(pt_control.user_logindate, pbt, 0x504);
    GetBlock(&pt_control.user_timelimit, pbt, 0x50D, 6);
    GetBlock(&pt_control.user_num, pbt, 0x513, 8);
    GetString(pt_control.user_timeofcreation, pbt, 0x51B);
    pt_control.user_logon_pwd_crc = static_cast<INT32>(GetDWord(pbt, 0x521));
    pt_control.user_wantchat = pbt[0x525];
    pt_control.user_deducted_time = static_cast<INT16>(GetWord(pbt, 0x526));
    for (int i = 0; i < 50; ++i)
        GetString(pt_control.user_menustack[i], pbt, 0x528 + 9 * i);
    pt_control.user_menustackpointer = pbt[0x6EA];
    GetBlock(&pt_control.user_error_free, pbt, 0x7B3, 3);
    GetString(pt_control.user_emsi_crtdef, pbt, 0x7B6);
    GetString(pt_control.user_emsi_protocols, pbt, 0x7DF);
    GetString(pt_control.user_emsi_capabilities, pbt, 0x808);
    GetString(pt_control.user_emsi_requests, pbt, 0x831);
    GetString(pt_control.user_emsi_software, pbt, 0x85A);
    GetBlock(&pt_control.user_hold_attr1, pbt, 0x883, 3);
    GetString(pt_control.user_reasonforchat, pbt, 0x886);
    btInitialStatusLine = static_cast<BYTE>(pbt[kRA2StatusLine] - 1);
    GetString(pt_control.user_last_cost_menu, pbt, 0x8D8);
    pt_control.user_menu_cost = GetWord(pbt, 0x8E1);
    pt_control.user_rip = pbt[0x8E4];
    pt_control.user_rip_ver = pbt[0x8E5];
    SetGraphicsFromAttributes();
}

// Patches the record in memory only; PTWriteExitInfo then writes it to the file. Gaps between the
// offsets used here keep what the BBS stored in them.
void PutRA2Record()
{
    BYTE *pbt = pRA2ExitInfoRecord;
    PutWord(pbt, 0x000, pt_control.baud);
    PutDWord(pbt, 0x002, static_cast<DWORD>(pt_control.system_calls));
    PutString(pbt, 0x006, pt_control.system_last_caller);
    PutString(pbt, 0x02A, pt_control.system_last_handle);
    PutString(pbt, 0x0AA, pt_control.timelog_start_date);
    PutBlock(pbt, 0x0B3, pt_control.timelog_busyperhour, 62);
    PutString(pbt, 0x0F1, pt_control.user_name);
    PutString(pbt, 0x115, pt_control.user_location);
    PutString(pbt, 0x12F, pt_control.user_org);
    for (int i = 0; i < 3; ++i)
        PutString(pbt, 0x162 + 51 * i, pt_control.user_address[i]);
    PutString(pbt, 0x1FB, pt_control.user_handle);
    PutString(pbt, 0x21F, pt_control.user_comment);
    PutDWord(pbt, 0x270, static_cast<DWORD>(pt_control.user_pwd_crc));
    PutString(pbt, 0x274, pt_control.user_dataphone);
    PutString(pbt, 0x284, pt_control.user_homephone);
    PutString(pbt, 0x294, pt_control.user_lasttime);
    PutString(pbt, 0x29A, pt_control.user_lastdate);
    pbt[0x2A3] = pt_control.user_attribute;
    pbt[0x2A4] = pt_control.user_attrib2;
    PutBlock(pbt, 0x2A5, pt_control.user_flags, 14);
    PutWord(pbt, 0x2B3, pt_control.user_security);
    PutDWord(pbt, 0x2B5, pt_control.user_lastread);
    PutBlock(pbt, 0x2B9, &pt_control.user_numcalls, 29);
    PutWord(pbt, 0x2D6, pt_control.user_group);
    PutBlock(pbt, 0x2D8, pt_control.user_combinedrecord, 200);
    PutString(pbt, 0x468, pt_control.user_firstcall);
    PutString(pbt, 0x471, pt_control.user_birthday);
    PutString(pbt, 0x47A, pt_control.user_subdate);
    pbt[0x483] = pt_control.user_screenwidth;
    pbt[0x484] = pt_control.user_language;
    pbt[0x485] = pt_control.user_date_format;
    PutString(pbt, 0x486, pt_control.user_forward_to);
    PutBlock(pbt, 0x4AA, &pt_control.user_msg_area, 15);
    // Must follow the 15-byte block above, which covers 0x4B2 and would otherwise leave an
    // unconverted member byte there instead of the code 1 or 2.
    pbt[kRA2SexCode] = (pt_control.user_sex == 'M') ? 1 : 2;
    pbt[0x4B9] = pt_control.user_attrib3;
    PutString(pbt, 0x4BA, pt_control.user_password);
    pbt[0x4E9] = pt_control.event_status;
    PutString(pbt, 0x4EA, pt_control.event_starttime);
    PutBlock(pbt, 0x4F0, &pt_control.event_errorlevel, 3);
    PutString(pbt, 0x4F3, pt_control.event_last_run);
    PutBlock(pbt, 0x4FC, &pt_control.user_netmailentered, 2);
    PutString(pbt, 0x4FE, pt_control.user_logintime);
    PutString(pbt, 0x504, pt_control.user_logindate);
    PutBlock(pbt, 0x50D, &pt_control.user_timelimit, 6);
    PutBlock(pbt, 0x513, &pt_control.user_num, 8);
    PutString(pbt, 0x51B, pt_control.user_timeofcreation);
    PutDWord(pbt, 0x521, static_cast<DWORD>(pt_control.user_logon_pwd_crc));
    pbt[0x525] = pt_control.user_wantchat;
    PutWord(pbt, 0x526, static_cast<WORD>(pt_control.user_deducted_time));
    for (int i = 0; i < 50; ++i)
        PutString(pbt, 0x528 + 9 * i, pt_control.user_menustack[i]);
    pbt[0x6EA] = pt_control.user_menustackpointer;
    PutBlock(pbt, 0x7B3, &pt_control.user_error_free, 3);
    PutString(pbt, 0x7B6, pt_control.user_emsi_crtdef);
    PutString(pbt, 0x7DF, pt_control.user_emsi_protocols);
    PutString(pbt, 0x808, pt_control.user_emsi_capabilities);
    PutString(pbt, 0x831, pt_control.user_emsi_requests);
    PutString(pbt, 0x85A, pt_control.user_emsi_software);
    PutBlock(pbt, 0x883, &pt_control.user_hold_attr1, 3);
    PutString(pbt, 0x886, pt_control.user_reasonforchat);
    // Without bRAStatus the status line byte stays as it was read.
    if (bRAStatus)
        pbt[kRA2StatusLine] = static_cast<BYTE>(btCurrentStatusLine + 1);
    PutString(pbt, 0x8D8, pt_control.user_last_cost_menu);
    PutWord(pbt, 0x8E1, pt_control.user_menu_cost);
    pbt[0x8E4] = pt_control.user_rip;
    pbt[0x8E5] = pt_control.user_rip_ver;
}

BOOL ReadBytes(FILE *pf, BYTE *pbt, size_t nCount)
{
    return std::fread(pbt, 1, nCount, pf) == nCount;
}

BOOL WriteBytes(FILE *pf, const BYTE *pbt, size_t nCount)
{
    return std::fwrite(pbt, 1, nCount, pf) == nCount;
}

}   // namespace

// Reads nCount bytes from the file's current position and fills the members all forms but
// RemoteAccess 2 share, up to offset 0x1C4. What follows depends on the form and is left to the
// caller. A failed read leaves the buffer allocated; PTReadExitInfo frees it.
BOOL PTReadExitInfoPrimitive(FILE *pfFile, INT16 nCount)
{
    if (nCount < 0 || nCount > kPTExitInfoLongMaxSize)
        return FALSE;
    Release(pExitInfoRecord);
    // The buffer gets the largest size whatever nCount is, so every fixed offset used on it stays
    // inside, even for a shorter file.
    pExitInfoRecord = Allocate(kPTExitInfoLongMaxSize);
    if (pExitInfoRecord == nullptr)
        return FALSE;
    if (!ReadBytes(pfFile, pExitInfoRecord, static_cast<size_t>(nCount)))
        return FALSE;

    const BYTE *pbt = pExitInfoRecord;
    pt_control.baud = GetWord(pbt, 0x000);
    pt_control.system_calls = static_cast<INT32>(GetDWord(pbt, 0x002));
    GetString(pt_control.system_last_caller, pbt, 0x006);
    GetString(pt_control.timelog_start_date, pbt, 0x0AA);
    GetBlock(pt_control.timelog_busyperhour, pbt, 0x0B3, 62);
    GetString(pt_control.user_name, pbt, 0x0F1);
    GetString(pt_control.user_location, pbt, 0x115);
    GetString(pt_control.user_password, pbt, 0x12F);
    // The limit of 12 matches the spacing: 0x13F plus a length byte and 12 characters is 0x14C,
    // where the second number starts. The default limit would follow the member's size instead.
    GetString(pt_control.user_dataphone, pbt, 0x13F, kBasicPhoneLength);
    GetString(pt_control.user_homephone, pbt, 0x14C, kBasicPhoneLength);
    GetString(pt_control.user_lasttime, pbt, 0x159);
    GetString(pt_control.user_lastdate, pbt, 0x15F);
    GetBlock(&pt_control.user_attribute, pbt, 0x168, 5);
    pt_control.user_net_credit = GetWord(pbt, 0x16D);
    pt_control.user_pending = GetWord(pbt, 0x16F);
    pt_control.user_messages = GetWord(pbt, 0x171);
    // The last-read number is a word here and a double word in the RemoteAccess 2 record; the
    // member is wide enough for both.
    pt_control.user_lastread = GetWord(pbt, 0x173);
    pt_control.user_security = GetWord(pbt, 0x175);
    pt_control.user_numcalls = GetWord(pbt, 0x177);
    pt_control.user_uploads = GetWord(pbt, 0x179);
    pt_control.user_downloads = GetWord(pbt, 0x17B);
    pt_control.user_upk = GetWord(pbt, 0x17D);
    pt_control.user_downk = GetWord(pbt, 0x17F);
    pt_control.user_todayk = GetWord(pbt, 0x181);
    GetBlock(&pt_control.user_time_used, pbt, 0x183, 6);
    pt_control.user_group = pbt[0x189];
    pt_control.user_xi_record = GetWord(pbt, 0x18A);
    pt_control.event_status = pbt[0x18F];
    GetString(pt_control.event_starttime, pbt, 0x190);
    GetBlock(&pt_control.event_errorlevel, pbt, 0x196, 3);
    GetString(pt_control.event_last_run, pbt, 0x199);
    GetBlock(&pt_control.user_netmailentered, pbt, 0x1A2, 2);
    GetString(pt_control.user_logintime, pbt, 0x1A4);
    GetString(pt_control.user_logindate, pbt, 0x1AA);
    GetBlock(&pt_control.user_loginsec, pbt, 0x1B5, 16);
    SetGraphicsFromAttributes();
    return TRUE;
}

// The form's additions must already be in the buffer, because it is released after the write
// whether or not that succeeded. A second call therefore finds null and returns FALSE. The baud
// word at 0x000 is not patched and goes back as read.
BOOL PTWriteExitInfoPrimitive(FILE *pfFile, INT16 nCount)
{
    if (pExitInfoRecord == nullptr || nCount < 0 || nCount > kPTExitInfoLongMaxSize)
        return FALSE;
    BYTE *pbt = pExitInfoRecord;
    PutDWord(pbt, 0x002, static_cast<DWORD>(pt_control.system_calls));
    PutString(pbt, 0x006, pt_control.system_last_caller);
    PutString(pbt, 0x0AA, pt_control.timelog_start_date);
    PutBlock(pbt, 0x0B3, pt_control.timelog_busyperhour, 62);
    PutString(pbt, 0x0F1, pt_control.user_name);
    PutString(pbt, 0x115, pt_control.user_location);
    PutString(pbt, 0x12F, pt_control.user_password);
    PutString(pbt, 0x13F, pt_control.user_dataphone, kBasicPhoneLength);
    PutString(pbt, 0x14C, pt_control.user_homephone, kBasicPhoneLength);
    PutString(pbt, 0x159, pt_control.user_lasttime);
    PutString(pbt, 0x15F, pt_control.user_lastdate);
    PutBlock(pbt, 0x168, &pt_control.user_attribute, 5);
    PutWord(pbt, 0x16D, pt_control.user_net_credit);
    PutWord(pbt, 0x16F, pt_control.user_pending);
    PutWord(pbt, 0x171, pt_control.user_messages);
    PutWord(pbt, 0x173, pt_control.user_lastread);
    PutWord(pbt, 0x175, pt_control.user_security);
    PutWord(pbt, 0x177, pt_control.user_numcalls);
    PutWord(pbt, 0x179, pt_control.user_uploads);
    PutWord(pbt, 0x17B, pt_control.user_downloads);
    PutWord(pbt, 0x17D, pt_control.user_upk);
    PutWord(pbt, 0x17F, pt_control.user_downk);
    PutWord(pbt, 0x181, pt_control.user_todayk);
    PutBlock(pbt, 0x183, &pt_control.user_time_used, 6);
    pbt[0x189] = static_cast<BYTE>(pt_control.user_group);
    PutWord(pbt, 0x18A, pt_control.user_xi_record);
    pbt[0x18F] = pt_control.event_status;
    PutString(pbt, 0x190, pt_control.event_starttime);
    PutBlock(pbt, 0x196, &pt_control.event_errorlevel, 3);
    PutString(pbt, 0x199, pt_control.event_last_run);
    PutBlock(pbt, 0x1A2, &pt_control.user_netmailentered, 2);
    PutString(pbt, 0x1A4, pt_control.user_logintime);
    PutString(pbt, 0x1AA, pt_control.user_logindate);

    // The stored limit moves by the time the sysop added or took away: the kernel counts
    // user_timelimit down by the minutes spent, so those are added back. 16-bit, as the
    // field is.
    INT32 lMinutes = static_cast<INT32>((pc_clock_unix_time() - nStartupUnixTime) / 60);
    // With 60 minutes at the start, 10 spent and 15 added by the sysop, user_timelimit is 65 and
    // the change is 60 - 65 - 10 = -15. Subtracting it below turns a stored limit of 100 into 115.
    // If nobody touched the time, 60 - 50 - 10 = 0 leaves the limit alone.
    INT16 nChange = static_cast<INT16>(nInitialRemaining - pt_control.user_timelimit - lMinutes);
    PutWord(pbt, 0x1B3, static_cast<WORD>(static_cast<INT16>(GetWord(pbt, 0x1B3)) - nChange));

    PutBlock(pbt, 0x1B5, &pt_control.user_loginsec, 16);
    BOOL bWritten = WriteBytes(pfFile, pbt, static_cast<size_t>(nCount));
    Release(pExitInfoRecord);
    return bWritten;
}

// On success exactly one form's buffers stay loaded for PTWriteExitInfo, and pt_info_type says
// which. On failure the buffers are freed and pt_info_type is not touched, so the caller can go on
// to another drop file.
BOOL PTReadExitInfo(void)
{
    pt_control.pt_extended_info = FALSE;
    pt_control.pt_ra_info = FALSE;

    char szPath[kPTMaxPath];
    if (PTMakeFilename(szPath, szExitinfoBBSPath, "EXITINFO.BBS", sizeof(szPath)) != kPTRCSuccess)
        return FALSE;
    if (PTDropFileLinkRefused(szPath))
        return FALSE;
    FILE *pf = pc_crt_fopen(szPath, "rb");
    if (pf == nullptr)
        return FALSE;

    BOOL bRead = FALSE;
    BYTE btForm = INFO_NONE;
    INT32 lSize = PTFileSize(pf);
    // The sizes are tested from the largest down, since each test only sets a lower bound. Bytes
    // beyond the RemoteAccess 2 size are not read, and the write in place later leaves them
    // standing.
    if (lSize >= kPTExitInfoRA2Size) {
        pRA2ExitInfoRecord = Allocate(kPTExitInfoRA2Size);
        if (pRA2ExitInfoRecord != nullptr && ReadBytes(pf, pRA2ExitInfoRecord, kPTExitInfoRA2Size)) {
            GetRA2Record();
            pt_control.pt_ra_info = TRUE;
            btForm = INFO_EXITINFO_RA2;
            bRead = TRUE;
        }
    } else if (lSize >= kPTExitInfoBasicSize + kPTExitInfoExtendedSize) {
        if (PTReadExitInfoPrimitive(pf, kPTExitInfoBasicSize)) {
            pExtendedExitInfo = Allocate(kPTExitInfoExtendedSize);
            // Continues where the basic record's read stopped, so the two reads must stay in this
            // order.
            if (pExtendedExitInfo != nullptr && ReadBytes(pf, pExtendedExitInfo, kPTExitInfoExtendedSize)) {
                GetBasicAdditions();
                GetExtendedPart();
                pt_control.pt_ra_info = TRUE;
                btForm = INFO_EXITINFO_EXTENDED;
                bRead = TRUE;
            }
        }
    } else if (lSize > kPTExitInfoBasicSize) {
        // The cut to the buffer's size also keeps the value within INT16. The count is remembered
        // so that the write covers the same bytes and does not make the file longer.
        nLongFormBytes = static_cast<INT16>(lSize < kPTExitInfoLongMaxSize ? lSize : kPTExitInfoLongMaxSize);
        if (PTReadExitInfoPrimitive(pf, nLongFormBytes)) {
            GetLongAdditions();
            btForm = INFO_EXITINFO_LONG;
            bRead = TRUE;
        }
    } else if (lSize >= kPTExitInfoMinimumSize) {
        // A file of exactly the basic size ends up here, as may a shorter one down to the minimum;
        // fields past its end then read as zero.
        if (PTReadExitInfoPrimitive(pf, static_cast<INT16>(lSize))) {
            GetBasicAdditions();
            btForm = INFO_EXITINFO_BASIC;
            bRead = TRUE;
        }
    }
    std::fclose(pf);

    if (!bRead) {
        pt_control.pt_ra_info = FALSE;
        PTFreeExitInfo();
        return FALSE;
    }
    pt_control.pt_extended_info = TRUE;
    pt_control.pt_info_type = btForm;
    pt_control.pt_page_pausing = (pt_control.user_attribute & 0x04) ? 1 : 0;
    return TRUE;
}

// Goes by pt_info_type to find which buffers hold the record, so that member must still be what
// PTReadExitInfo set. The buffers are freed at the end even when nothing could be written, which
// means the record can be written back once per read.
BOOL PTWriteExitInfo(BOOL bHangUp)
{
    char szPath[kPTMaxPath];
    FILE *pf = nullptr;
    // Mode "r+b" needs an existing file and does not truncate it, so bytes past the written record
    // survive.
    if (PTMakeFilename(szPath, szExitinfoBBSPath, "EXITINFO.BBS", sizeof(szPath)) == kPTRCSuccess)
        pf = pc_crt_fopen(szPath, "r+b");
    BOOL bWritten = pf != nullptr;
    if (pf != nullptr) {
        switch (pt_control.pt_info_type) {
        case INFO_EXITINFO_RA2:
            if (pRA2ExitInfoRecord != nullptr) {
                PutRA2Record();
                bWritten = WriteBytes(pf, pRA2ExitInfoRecord, kPTExitInfoRA2Size);
            }
            break;
        case INFO_EXITINFO_BASIC:
            if (pExitInfoRecord != nullptr) {
                PutBasicAdditions();
                bWritten = PTWriteExitInfoPrimitive(pf, kPTExitInfoBasicSize);
            }
            break;
        case INFO_EXITINFO_EXTENDED:
            if (pExitInfoRecord != nullptr && pExtendedExitInfo != nullptr) {
                // Both additions go in before the primitive write, which frees the basic buffer.
                // The extended part follows it in the file, and && skips that part if the first
                // write failed.
                PutExtendedPart();
                PutBasicAdditions();
                bWritten = PTWriteExitInfoPrimitive(pf, kPTExitInfoBasicSize) &&
                           WriteBytes(pf, pExtendedExitInfo, kPTExitInfoExtendedSize);
            }
            break;
        case INFO_EXITINFO_LONG:
            if (pExitInfoRecord != nullptr) {
                PutLongAdditions(bHangUp);
                bWritten = PTWriteExitInfoPrimitive(pf, nLongFormBytes);
            }
            break;
        default:
            break;
        }
        // Buffered output may reach the disk only at the close, so a full disk can show up here
        // first and has to count as a failed write.
        if (std::fclose(pf) != 0)
            bWritten = FALSE;
    }
    PTFreeExitInfo();
    return bWritten;
}

// May be called at any time and more than once, as Release copes with null and clears each
// pointer.
void PTFreeExitInfo(void)
{
    Release(pExitInfoRecord);
    Release(pExtendedExitInfo);
    Release(pRA2ExitInfoRecord);
}
