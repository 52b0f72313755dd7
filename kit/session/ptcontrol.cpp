// The one control record: static storage, every byte zero when the program starts.
#include <portico/portico.h>

tPTControl pt_control;
