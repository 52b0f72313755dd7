/*
 * Sets up enough of the kit by hand to draw and take input without pt_init, then checks that both
 * sides see the same screen. vpc_terminal_decode_ansi turns the caller's bytes into cells laid out
 * like those of vpc_terminal_cells, and vpc_terminal_caller_difference sets the two against each
 * other. Start and stop form a pair around the global input queue and serial port.
 */
#include "support/vpc_terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptutil.h"
#include "kit/personality/ptstat.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/video.h"

void vpc_terminal_start(VLine *line, VpcTerm term)
{
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(5);
    pc_video_reset();
    // Marks the kit as started, since pt_init is not called here.
    bPTInitialized = TRUE;
    bKernelActive = TRUE;   // a kernel run returns at once: tests queue input themselves
    pt_control.user_ansi = term == VpcTerm::kAnsi;
    pt_control.user_avatar = term == VpcTerm::kAvatar;
    pt_control.pt_cur_attrib = -1;
    pt_control.pt_always_clear = TRUE;
    pt_control.pt_color_delimiter = '`';
    for (int i = 0; i < kPTNumColorNames; ++i)
        PTStringCopy(pt_control.pt_color_names[i], kPTDefaultColorNames[i], kPTCfgEntryLength);
    const BYTE abtBox[8] = {218, 196, 191, 179, 192, 217, 0, 0};
    memcpy(pt_control.pt_box_chars, abtBox, sizeof abtBox);
    PTScrnInitialize();
    // Output is held to rows 1 to 23, the same rows that vpc_terminal_caller_difference compares.
    PTScrnSetBoundary(1, 1, 80, 23);
    PTInQueueAlloc(&hPTInputQueue, 128);
    if (line != nullptr) {
        // The virtual line is attached to port 0 before the kit opens that port.
        vline_attach(line, 0);
        PTComAlloc(&hSerialPort);
        PTComSetPort(hSerialPort, 0);
        PTComOpen(hSerialPort);
        pt_control.baud = 38400;
    } else {
        pt_control.baud = 0;
    }
}

void vpc_terminal_stop(void)
{
    // A local session has no port and passes this by. Clearing each handle after freeing it keeps
    // a second stop from freeing it again.
    if (hSerialPort != nullptr) {
        PTComClose(hSerialPort);
        PTComFree(hSerialPort);
        hSerialPort = nullptr;
    }
    if (hPTInputQueue != nullptr) {
        PTInQueueFree(hPTInputQueue);
        hPTInputQueue = nullptr;
    }
    PTScrnShutdown();
}

void vpc_terminal_queue(std::string_view bytes, bool remote)
{
    for (char ch : bytes) {
        tPTInputEvent Event{kPTEventCharacter, static_cast<BOOL>(remote), static_cast<BYTE>(ch)};
        PTInQueueAddEvent(hPTInputQueue, &Event);
    }
}

std::string vpc_terminal_cells(void)
{
    // Start limits the boundary to 23 rows, so it is widened to read all 25 (80 x 25 x 2 = 4000
    // bytes). The boundary and cursor are put back so that reading does not disturb the test's
    // output.
    tPTScrnTextInfo Saved;
    PTScrnGetTextInfo(&Saved);
    PTScrnSetBoundary(1, 1, 80, 25);
    std::string cells(4000, '\0');
    PTScrnGetText(1, 1, 80, 25, cells.data());
    PTScrnSetBoundary(Saved.btLeft, Saved.btTop, Saved.btRight, Saved.btBottom);
    PTScrnSetCursorPos(Saved.btCursorColumn, Saved.btCursorRow);
    return cells;
}

// The script writes two bytes per cell, in the order video memory has them. Bold red on blue gives
// 4 | 8 | 10h = 1Ch, and a colour name outside the table falls back to 7 for the foreground or 0
// for the background. Byte C4h travels as U+E0C4 and comes back as C4h, and the latin-1 output
// keeps each value one byte long.
static const char *kDecoder = R"(
import sys, pyte
rows = int(sys.argv[2])
screen = pyte.Screen(80, rows)
stream = pyte.Stream(screen)
# Code page 437 bytes stand for themselves: those from 80h up travel as private-use
# characters, which no terminal takes for C1 controls; a form feed clears a BBS caller's
# screen.
raw = open(sys.argv[1], 'rb').read()
data = ''.join(chr(b) if b < 0x80 else chr(0xE000 + b) for b in raw)
stream.feed(data.replace('\x0c', '\x1b[2J\x1b[H'))
index = {'black': 0, 'blue': 1, 'green': 2, 'cyan': 3, 'red': 4, 'magenta': 5,
         'brown': 6, 'white': 7}
out = []
for y in range(rows):
    line = screen.buffer[y]
    for x in range(80):
        cell = line[x]
        attr = index.get(cell.fg, 7) | (index.get(cell.bg, 0) << 4)
        if cell.bold:
            attr |= 0x08
        if getattr(cell, 'blink', False):
            attr |= 0x80
        ch = cell.data[:1] if cell.data else ' '
        out.append(chr(ord(ch) - 0xE000) if ord(ch) >= 0xE000 else ch)
        out.append(chr(attr))
sys.stdout.buffer.write(''.join(out).encode('latin-1'))
)";

std::string vpc_terminal_decode_ansi(const std::string &bytes, int rows, std::string *why)
{
    char szData[] = "/tmp/vpc_terminal_XXXXXX";
    int fd = mkstemp(szData);
    if (fd < 0) {
        *why = "no temporary file";
        return "";
    }
    // A short write counts as a failure too, and the file is removed before leaving.
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        unlink(szData);
        *why = "cannot write the bytes";
        return "";
    }
    close(fd);
    std::string script = std::string(szData) + ".py";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << kDecoder;

    std::string result;
    // Tries the system's own interpreter first, then the one found on the path, as pyte may be
    // installed for just one of them.
    for (const char *pszPython : {"/usr/bin/python3", "python3"}) {
        std::string command = std::string(pszPython) + " " + script + " " + szData + " " +
                              std::to_string(rows) + " 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) continue;
        char buffer[4096];
        size_t n;
        result.clear();
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
        int status = pclose(pipe);
        // A run counts when it ended with status 0 and gave the full screen, 3680 bytes for 23
        // rows. Anything else is thrown away before the next try.
        if (status == 0 && result.size() == static_cast<size_t>(160 * rows)) break;
        result.clear();
    }
    unlink(szData);
    unlink(script.c_str());
    if (result.empty()) *why = "python3 with pyte is not available";
    return result;
}

std::string vpc_terminal_caller_difference(const std::string &remote)
{
    const std::string local = vpc_terminal_cells();
    if (remote.size() < 23u * 80 * 2) return "the caller's screen is incomplete";
    for (int nCell = 0; nCell < 23 * 80; ++nCell) {
        // A zero character shows as a blank, so the two are treated as equal.
        const char chLocal = local[nCell * 2] == 0 ? ' ' : local[nCell * 2];
        const char chRemote = remote[nCell * 2] == 0 ? ' ' : remote[nCell * 2];
        // For a blank, 70h keeps just the background: attributes 1Eh and 17h both become 10h and
        // agree. Under a visible character all eight bits count.
        const BYTE btMask = chLocal == ' ' ? 0x70 : 0xFF;
        const BYTE btLocal = static_cast<BYTE>(local[nCell * 2 + 1]) & btMask;
        const BYTE btRemote = static_cast<BYTE>(remote[nCell * 2 + 1]) & btMask;
        if (chLocal != chRemote || btLocal != btRemote) {
            char szWhere[96];
            // Cell 85, for instance, is reported as row 2, column 6.
            std::snprintf(szWhere, sizeof szWhere, "row %d, column %d: caller '%c' %02X, local '%c' %02X",
                          nCell / 80 + 1, nCell % 80 + 1, chRemote, btRemote, chLocal, btLocal);
            return szWhere;
        }
    }
    return "";
}
