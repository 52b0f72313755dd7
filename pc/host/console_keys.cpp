// The console's translations: code page 437 to Unicode for drawing, the terminal's key
// sequences to BIOS key codes, and PC attributes to terminal colours.
#include <array>
#include <cstdio>

#include "pc/host/console.h"
#include "pc/host/cp437.h"
#include "pc/keyboard.h"

namespace {


// ASCII stand-ins for the codes outside 20h-7Eh, for a terminal that cannot show UTF-8:
// lines and corners of boxes become - | +, shades and blocks #, letters lose accents.
// clang-format off
constexpr char kAsciiLow[] = " oo*****#o#oo***><|!PS-|^v><+-^v";
constexpr char kAsciiHigh[] =
    "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--?" "?!<>" "###|++++++|+++++"
    "++++-++++++++-++" "+++++++++++#####" "aBGpSsutFTOd8fen" "=+><||/~o..vn2# ";
static_assert(sizeof kAsciiLow - 1 == 0x20 && sizeof kAsciiHigh - 1 == 0x80);
// clang-format on

// Scan codes of the US keyboard for the printable characters 20h to 7Eh; shifted and
// unshifted characters of a key share its scan code.
constexpr std::array<uint8_t, 95> kPrintableScan = [] {
    std::array<uint8_t, 95> scan{};
    auto row = [&scan](const char *plain, const char *shifted, uint8_t first) {
        for (int i = 0; plain[i] != '\0'; ++i) {
            scan[static_cast<uint8_t>(plain[i]) - 0x20] = static_cast<uint8_t>(first + i);
            scan[static_cast<uint8_t>(shifted[i]) - 0x20] = static_cast<uint8_t>(first + i);
        }
    };
    row("1234567890-=", "!@#$%^&*()_+", 0x02);
    row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
    row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
    row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
    scan[0] = 0x39;
    return scan;
}();

uint8_t ScanOf(uint8_t ch)
{
    return ch >= 0x20 && ch <= 0x7E ? kPrintableScan[ch - 0x20] : 0;
}

pc_console_key Key(uint16_t code, uint8_t shift = 0)
{
    return {code, shift};
}

pc_console_key PlainKey(uint8_t ch)
{
    switch (ch) {
    case 0x00: return Key(0x0300);
    case 0x08:
    case 0x7F: return Key(0x0E08);
    case 0x09: return Key(0x0F09);
    case 0x0D: return Key(0x1C0D);
    case 0x1B: return Key(0x011B);
    case 0x1C: return Key(0x2B1C);
    case 0x1D: return Key(0x1B1D);
    case 0x1E: return Key(0x071E);
    case 0x1F: return Key(0x0C1F);
    default: break;
    }
    if (ch < 0x20)  // Ctrl with a letter: the letter's scan code, the control character
        return Key(static_cast<uint16_t>(ScanOf(static_cast<uint8_t>('a' + ch - 1)) << 8 | ch));
    return Key(static_cast<uint16_t>(ScanOf(ch) << 8 | ch));
}

pc_console_key AltKey(uint8_t ch)
{
    if (ch >= 'A' && ch <= 'Z')
        ch = static_cast<uint8_t>(ch - 'A' + 'a');
    uint8_t scan = 0;
    if (ch >= 'a' && ch <= 'z')
        scan = ScanOf(ch);
    else if (ch >= '1' && ch <= '9')
        scan = static_cast<uint8_t>(0x78 + ch - '1');
    else if (ch == '0')
        scan = 0x81;
    else if (ch == '-')
        scan = 0x82;
    else if (ch == '=')
        scan = 0x83;
    else if (ch == 0x0D)
        scan = 0x1C;
    else if (ch == 0x7F || ch == 0x08)
        scan = 0x0E;
    return scan == 0 ? Key(0) : Key(static_cast<uint16_t>(scan << 8), pc_shift_alt);
}

// The shift bits of an xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl and sums).
uint8_t ModifierShift(int modifier)
{
    if (modifier < 2)
        return 0;
    const int bits = modifier - 1;
    uint8_t shift = 0;
    if (bits & 1)
        shift |= pc_shift_left;
    if (bits & 2)
        shift |= pc_shift_alt;
    if (bits & 4)
        shift |= pc_shift_ctrl;
    return shift;
}

// clang-format off
enum Named { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kNamedCount };
// clang-format on

// Scan codes of the grey keys: plain (and with Shift, which only sets the shift bit),
// with Ctrl, with Alt.
// clang-format off
constexpr uint8_t kNamedScan[kNamedCount][3] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};
// clang-format on

pc_console_key NamedKey(Named key, int modifier)
{
    const uint8_t shift = ModifierShift(modifier);
    // clang-format off
    const int column = (shift & pc_shift_ctrl) ? 1 : (shift & pc_shift_alt) ? 2 : 0;
    // clang-format on
    return Key(static_cast<uint16_t>(kNamedScan[key][column] << 8), shift);
}

// F1 to F12 (number 1 to 12) with the modifier's BIOS code.
pc_console_key FunctionKey(int number, int modifier)
{
    const uint8_t shift = ModifierShift(modifier);
    uint8_t scan;
    if (number <= 10) {
        scan = static_cast<uint8_t>(0x3B + number - 1);
        if (shift & pc_shift_alt)
            scan = static_cast<uint8_t>(0x68 + number - 1);
        else if (shift & pc_shift_ctrl)
            scan = static_cast<uint8_t>(0x5E + number - 1);
        else if (shift & pc_shift_left)
            scan = static_cast<uint8_t>(0x54 + number - 1);
    } else {
        const int index = number - 11;
        scan = static_cast<uint8_t>(0x85 + index);
        if (shift & pc_shift_alt)
            scan = static_cast<uint8_t>(0x8B + index);
        else if (shift & pc_shift_ctrl)
            scan = static_cast<uint8_t>(0x89 + index);
        else if (shift & pc_shift_left)
            scan = static_cast<uint8_t>(0x87 + index);
    }
    return Key(static_cast<uint16_t>(scan << 8), shift);
}

pc_console_key FinalKey(uint8_t final, int p1, int modifier)
{
    switch (final) {
    case 'A': return NamedKey(kUp, modifier);
    case 'B': return NamedKey(kDown, modifier);
    case 'C': return NamedKey(kRight, modifier);
    case 'D': return NamedKey(kLeft, modifier);
    case 'H': return NamedKey(kHome, modifier);
    case 'F': return NamedKey(kEnd, modifier);
    case 'E': return Key(0x4C00, ModifierShift(modifier));
    case 'P': return FunctionKey(1, modifier);
    case 'Q': return FunctionKey(2, modifier);
    case 'R': return FunctionKey(3, modifier);
    case 'S': return FunctionKey(4, modifier);
    case 'Z': return Key(0x0F00, pc_shift_left);
    case 'M': return Key(0x1C0D);  // keypad Enter in application mode
    case '~':
        switch (p1) {
        case 1:
        case 7: return NamedKey(kHome, modifier);
        case 2: return NamedKey(kIns, modifier);
        case 3: return NamedKey(kDel, modifier);
        case 4:
        case 8: return NamedKey(kEnd, modifier);
        case 5: return NamedKey(kPgUp, modifier);
        case 6: return NamedKey(kPgDn, modifier);
        // clang-format off
        case 11: case 12: case 13: case 14: case 15: return FunctionKey(p1 - 10, modifier);
        case 17: case 18: case 19: case 20: case 21: return FunctionKey(p1 - 11, modifier);
        case 23: case 24: return FunctionKey(p1 - 12, modifier);
        // clang-format on
        default: return Key(0);
        }
    default:
        return Key(0);
    }
}

// Longest escape sequence taken whole; anything longer is thrown away in pieces.
constexpr size_t kMaxSequence = 16;

size_t DecodeEscape(const uint8_t *bytes, size_t count, bool more_may_follow, pc_console_key *key)
{
    if (count < 2) {
        if (more_may_follow)
            return 0;
        *key = Key(0x011B);
        return 1;
    }
    const uint8_t introducer = bytes[1];
    if (introducer != '[' && introducer != 'O') {
        pc_console_key alt = AltKey(introducer);
        if (alt.code == 0) {  // no Alt combination: the Escape key, then the byte itself
            *key = Key(0x011B);
            return 1;
        }
        *key = alt;
        return 2;
    }

    // The Linux console's F1 to F5: ESC [ [ A .. E.
    if (introducer == '[' && count >= 3 && bytes[2] == '[') {
        if (count < 4) {
            if (more_may_follow)
                return 0;
            *key = Key(0x011B);
            return 1;
        }
        *key = bytes[3] >= 'A' && bytes[3] <= 'E' ? FunctionKey(bytes[3] - 'A' + 1, 1) : Key(0);
        return 4;
    }

    int params[2] = {0, 1};
    int index = 0;
    bool seen_digit = false;
    for (size_t i = 2; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b >= '0' && b <= '9') {
            if (index < 2) {
                if (!seen_digit)
                    params[index] = 0;
                params[index] = params[index] * 10 + (b - '0');
                if (params[index] > 999)
                    params[index] = 999;
            }
            seen_digit = true;
        } else if (b == ';') {
            ++index;
            seen_digit = false;
        } else if (b >= 0x40 && b <= 0x7E) {
            *key = FinalKey(b, params[0], params[1]);
            return i + 1;
        } else if (b < 0x20 || b >= 0x80) {
            // Not part of a sequence: the ESC was the Escape key.
            *key = Key(0x011B);
            return 1;
        }
        if (i + 1 >= kMaxSequence) {
            *key = Key(0);
            return i + 1;
        }
    }
    if (more_may_follow)
        return 0;
    if (count == 2 && introducer == 'O') {  // nothing followed: Alt-O after all
        *key = AltKey('o');
        return 2;
    }
    *key = Key(0x011B);
    return 1;
}

size_t DecodeUtf8(const uint8_t *bytes, size_t count, bool more_may_follow, pc_console_key *key)
{
    char32_t ch = 0;
    const size_t length = pc_utf8_decode(bytes, count, &ch);
    if (length == 0) {
        if (more_may_follow)
            return 0;
        *key = Key(0);
        return count;
    }
    const int code = ch != 0 ? pc_cp437_from_unicode(ch) : -1;
    *key = code > 0 ? Key(static_cast<uint16_t>(code)) : Key(0);
    return length;
}

}  // namespace

char pc_console_ascii_glyph(uint8_t code)
{
    if (code < 0x20)
        return kAsciiLow[code];
    if (code == 0x7F)
        return '^';
    if (code >= 0x80)
        return kAsciiHigh[code - 0x80];
    return static_cast<char>(code);
}

size_t pc_console_decode_key(const uint8_t *bytes, size_t count, bool more_may_follow,
                             pc_console_key *key)
{
    if (count == 0 || bytes == nullptr || key == nullptr)
        return 0;
    if (bytes[0] == 0x1B)
        return DecodeEscape(bytes, count, more_may_follow, key);
    if (bytes[0] >= 0x80)
        return DecodeUtf8(bytes, count, more_may_follow, key);
    *key = PlainKey(bytes[0]);
    return 1;
}

size_t pc_console_attribute_sgr(uint8_t attribute, char *out, size_t size)
{
    // PC colour order is blue-green-red from bit 0; the terminal's is red-green-blue.
    static constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int foreground = kTerminalColour[attribute & 7] + ((attribute & 0x08) ? 90 : 30);
    const int background = kTerminalColour[(attribute >> 4) & 7] + 40;
    const int length = std::snprintf(out, size, "\x1b[0;%d;%d%sm", foreground, background,
                                     (attribute & 0x80) ? ";5" : "");
    // clang-format off
    return length < 0 ? 0 : static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
    // clang-format on
}
