// Line-error bits from the growth of the driver's error counters.
#include "platform/serial.h"

namespace platform {

DWORD line_error_bits(const LineErrorCounts& before, const LineErrorCounts& after) {
  DWORD bits = 0;
  if (after.buf_overrun != before.buf_overrun) bits |= CE_RXOVER;
  if (after.overrun != before.overrun) bits |= CE_OVERRUN;
  if (after.parity != before.parity) bits |= CE_RXPARITY;
  if (after.frame != before.frame) bits |= CE_FRAME;
  if (after.brk != before.brk) bits |= CE_BREAK;
  return bits;
}

}  // namespace platform
