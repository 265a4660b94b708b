// The host routines the library calls (MyFree, mystrncpy, strtoupper, strtolower). They are
// declared, with what the library relies on, in the public header; libmsakit.so leaves them
// undefined and resolves them from the program or from msakit_host (host/).
#pragma once

#include "msakit.h"
