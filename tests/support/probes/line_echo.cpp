// line_echo: opens COM1 (PORTICO_COM1) through the serial port operations, sends back
// every byte the caller types and shows it on standard output. Ctrl-D from the caller
// hangs up (exit 3); carrier loss ends the program (exit 0); a port that cannot be
// opened is exit 1.
#include <cstdio>

#include <portico/portico.h>
#include "kit/serial/ptcom.h"
#include "kit/session/pttypes.h"
#include "pc/idle.h"

namespace {

void Idle() { pc_dos_idle(); }

}   // namespace

int main()
{
    tPortHandle hPort = nullptr;
    if (PTComAlloc(&hPort) != kPTRCSuccess) return 1;
    PTComSetPort(hPort, 0);
    PTComSetIdleFunction(hPort, Idle);
    if (PTComOpen(hPort) != kPTRCSuccess) {
        std::printf("line_echo: Unable to access serial port, cannot continue.\n");
        PTComFree(hPort);
        return 1;
    }
    PTComSetDTR(hPort, TRUE);
    PTComSendBuffer(hPort, "line_echo ready\r\n", 17);
    std::printf("line_echo ready\r\n");
    std::fflush(stdout);

    int nExit = 0;
    for (;;) {
        BOOL bCarrier = FALSE;
        PTComCarrier(hPort, &bCarrier);
        if (!bCarrier) break;
        BYTE abtBuffer[512];
        WORD nRead = 0;
        PTComGetBuffer(hPort, abtBuffer, sizeof abtBuffer, &nRead);
        if (nRead == 0) {
            pc_dos_idle();
            continue;
        }
        WORD nEcho = 0;
        while (nEcho < nRead && abtBuffer[nEcho] != 0x04) ++nEcho;
        PTComSendBuffer(hPort, abtBuffer, nEcho);
        std::fwrite(abtBuffer, 1, nEcho, stdout);
        std::fflush(stdout);
        if (nEcho < nRead) {
            WORD nOut = 1;
            for (int nPass = 0; nPass < 2000 && nOut != 0; ++nPass) {
                PTComOutbound(hPort, &nOut);
                if (nOut != 0) pc_dos_idle();
            }
            PTComSetDTR(hPort, FALSE);
            nExit = 3;
            break;
        }
    }
    PTComClose(hPort);
    PTComFree(hPort);
    return nExit;
}
