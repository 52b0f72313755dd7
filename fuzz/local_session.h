// The session the kit's fuzz targets run in: local mode on a virtual clock that moves 5 ms
// at each idle call, an ANSI terminal, the input queue, no kernel runs, and a waiting
// operation answered by an idle hook that queues a key whenever nothing has come for
// a while (so no wait lasts for ever).
#pragma once

#include <cstdlib>
#include <vector>

#include <portico/portico.h>
#include "kit/kernel/ptinque.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/screen/ptscrn.h"
#include "kit/session/ptinex.h"
#include "kit/terminal/ptgetin.h"
#include "pc/clock.h"
#include "pc/idle.h"
#include "pc/video.h"

namespace fuzz {

inline char chWaitAnswer;
inline int nQuietIdles;

inline void AnswerWaits()
{
    if (PTInQueueWaiting(hPTInputQueue)) {
        nQuietIdles = 0;
        return;
    }
    // Longer than the key latency, so a lone Escape is taken for itself.
    if (++nQuietIdles < 100)
        return;
    nQuietIdles = 0;
    const tPTInputEvent Event{kPTEventCharacter, FALSE, static_cast<BYTE>(chWaitAnswer)};
    PTInQueueAddEvent(hPTInputQueue, &Event);
}

inline void StartLocalSession(char chAnswer)
{
    chWaitAnswer = chAnswer;
    static bool bStarted = false;
    if (bStarted)
        return;
    bStarted = true;
    setenv("PORTICO_CONSOLE", "none", 1);
    pc_clock_use_virtual(1700000000);
    pc_clock_set_idle_step_ms(5);
    bPTInitialized = TRUE;
    bKernelActive = TRUE;
    pt_control.baud = 0;
    pt_control.user_ansi = TRUE;
    pt_control.pt_cur_attrib = -1;
    PTScrnInitialize();
    PTScrnSetBoundary(1, 1, 80, 23);
    PTInQueueAlloc(&hPTInputQueue, 128);
    pc_idle_add_hook(AnswerWaits);
}

// Takes every key and decoding state a run left behind, so runs do not depend on each other.
inline void DrainInput()
{
    tPTInputEvent Event;
    while (pt_get_input(&Event, 0, 0)) {
    }
    PTInQueueEmpty(hPTInputQueue);
    PTGetInputReset();
    nQuietIdles = 0;
}

// The cursor on the screen and nothing written past the 4000 bytes of the text screen.
class ScreenGuard {
public:
    ScreenGuard() : beyond(pc_video_memory() + 4000, pc_video_memory() + pc_video_memory_bytes) {}
    void Check() const
    {
        tPTScrnTextInfo Info;
        PTScrnGetTextInfo(&Info);
        if (Info.btCursorColumn < 1 || Info.btCursorColumn > 80 || Info.btCursorRow < 1 || Info.btCursorRow > 23)
            std::abort();
        for (size_t i = 0; i < beyond.size(); ++i)
            if (pc_video_memory()[4000 + i] != beyond[i])
                std::abort();
    }

private:
    std::vector<uint8_t> beyond;
};

}   // namespace fuzz
