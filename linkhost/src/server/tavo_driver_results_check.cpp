// The server passes some of the telegram library's results on to its clients
// under its own names: the numbers must stay the same.
#include "linkhost/tavo_driver_results.h"
#include "tavo_tel.h"

static_assert(TAVO_RC_NO_TEL_MEMORY == TAVO_ERR_NO_MEMORY);
static_assert(TAVO_RC_BAD_TEL_STRING == TAVO_ERR_INVALID_STRING);
static_assert(TAVO_RC_NO_TELEGRAM == TAVO_ERR_ALLOC);
static_assert(TAVO_RC_TEL_FULL == TAVO_ERR_TEL_FULL);
