// Console probe: draws a known screen through the local screen driver on the sysop's
// console, then writes every key it reads (BIOS code and shift state, in hex) to the file
// named on the command line (after a first line "ready" once the screen is drawn), until
// 'q'. Used by the console's end-to-end test.
//
//   rows 1-8, columns 1-32:   the 256 character codes, 32 a row, in attribute 07h
//   rows 1-16, columns 41-56: 'x' in every attribute, row r column c = (r-1)*16 + (c-41)
//   rows 18-22, columns 2-30: a framed window titled "Probe", with "Ready." inside
//   the cursor at column 60, row 20
//
// With a second argument N, the probe first says that the caller's line uses host
// handle N, as a line on the sysop's own terminal would.
#include <cstdio>
#include <cstdlib>

#include <portico/portico.h>
#include "kit/screen/ptscrn.h"
#include "pc/host/console.h"
#include "pc/keyboard.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: console_probe KEYFILE [LINE-FD]\n");
        return 2;
    }
    std::FILE *pfKeys = std::fopen(argv[1], "w");
    if (pfKeys == nullptr) {
        std::perror(argv[1]);
        return 2;
    }

    if (argc > 2)
        pc_console_line_uses_fd(std::atoi(argv[2]));
    pt_control.pt_silent_mode = FALSE;
    PTScrnInitialize();

    BYTE abtCells[32 * 2];
    for (int nRow = 0; nRow < 8; ++nRow) {
        for (int i = 0; i < 32; ++i) {
            abtCells[i * 2] = static_cast<BYTE>(nRow * 32 + i);
            abtCells[i * 2 + 1] = 0x07;
        }
        PTScrnPutText(1, static_cast<BYTE>(nRow + 1), 32, static_cast<BYTE>(nRow + 1), abtCells);
    }
    for (int nRow = 0; nRow < 16; ++nRow) {
        for (int i = 0; i < 16; ++i) {
            abtCells[i * 2] = 'x';
            abtCells[i * 2 + 1] = static_cast<BYTE>(nRow * 16 + i);
        }
        PTScrnPutText(41, static_cast<BYTE>(nRow + 1), 56, static_cast<BYTE>(nRow + 1), abtCells);
    }
    tPTScrnWindow *pWindow = PTScrnCreateWindow(2, 18, 30, 22, 0x1F, "Probe", 0x1E);
    PTScrnSetCursorPos(4, 20);
    PTScrnDisplayString("Ready.");
    PTScrnSetAttribute(0x07);
    PTScrnSetCursorPos(60, 20);
    std::fprintf(pfKeys, "ready\n");
    std::fflush(pfKeys);

    for (;;) {
        const uint16_t wKey = pc_int16_read_key();
        std::fprintf(pfKeys, "%04X %02X\n", wKey, pc_int16_shift_state());
        std::fflush(pfKeys);
        if ((wKey & 0xFF) == 'q')
            break;
    }
    PTScrnDestroyWindow(pWindow);
    std::fclose(pfKeys);
    return 0;
}
