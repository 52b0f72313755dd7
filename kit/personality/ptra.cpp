// The RemoteAccess-style personality.
#include "kit/session/portico.h"

void pdef_ra(BYTE) {}
