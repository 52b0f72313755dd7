// A virtual PC for the in-process benchmarks: the kit brought up by hand on a virtual
// clock, with a caller's line on COM1 that takes everything and only counts the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <portico/portico.h>
#include "kit/kernel/ptkrnl.h"
#include "kit/screen/ptscrn.h"
#include "kit/serial/ptcom.h"
#include "kit/session/ptinex.h"
#include "pc/clock.h"
#include "pc/line.h"
#include "pc/video.h"

// Bytes the caller has been sent.
inline uint64_t g_dwBytesSent = 0;

inline void BenchStartPC(void)
{
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(5);
    pc_video_reset();
    bPTInitialized = TRUE;
    bKernelActive = TRUE;   // the benchmarks feed the editor directly
    pt_control.pt_cur_attrib = -1;
    PTScrnInitialize();
    PTScrnSetBoundary(1, 1, 80, 23);
    pc_line Line{};
    Line.open = [](void *) { return true; };
    Line.read = [](void *, uint8_t *, size_t) { return 0L; };
    Line.write = [](void *, const uint8_t *, size_t nLength) {
        g_dwBytesSent += nLength;
        return static_cast<long>(nLength);
    };
    Line.carrier = [](void *) { return true; };
    pc_line_attach(0, &Line);
    PTComAlloc(&hSerialPort);
    PTComSetPort(hSerialPort, 0);
    PTComOpen(hSerialPort);
    pt_control.baud = 38400;
}
