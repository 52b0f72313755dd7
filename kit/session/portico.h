// Portico: the door kit's public header. A door program includes this and links
// against libportico.a.
#pragma once

#include "kit/session/pttypes.h"

// ---- The control record -------------------------------------------------------------
// (tPTControl and pt_control are declared here.)

// ---- Public operations, by module ---------------------------------------------------
#include "kit/session/ptinex.h"
#include "kit/session/ptcmdln.h"
#include "kit/kernel/ptkrnl.h"
#include "kit/kernel/ptplat.h"
#include "kit/serial/ptcom.h"
#include "kit/screen/ptscrn.h"
#include "kit/terminal/ptcore.h"
#include "kit/terminal/ptgraph.h"
#include "kit/terminal/ptprntf.h"
#include "kit/terminal/ptgetin.h"
#include "kit/terminal/ptblock.h"
#include "kit/terminal/ptwin.h"
#include "kit/widgets/ptedit.h"
#include "kit/widgets/ptpopup.h"
#include "kit/emulation/ptemu.h"
#include "kit/personality/ptstand.h"
#include "kit/personality/ptra.h"
#include "kit/spawn/ptspawn.h"
