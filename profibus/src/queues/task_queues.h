// The card task queues: per card (0..7) a table of 22 small bounded queues that
// carry pointer-sized values (request blocks, handles) between the COM threads and
// the card's sending and receiving threads. Queue 0 holds requests, queue 1 free
// request handles, queue h + 1 the answers for handle h.
//
// Each queue is a ring of `size` entries; 0 marks an empty entry and is never
// stored. A counting semaphore counts the stored values, a lock guards the ring.
// Any number of threads may post and pend at once; values leave in the order they
// were stored. No lock is held while waiting or sleeping.
#pragma once
#include <cstdint>

#include "format/dpr_errors.h"

namespace profibus {

inline constexpr int kTasQueueCount = 22;
inline constexpr int kMaxCards = 8;

using TasValue = std::uintptr_t;

PbError TasInit(int card);                                            // -> 0
PbError TasQcreate(int queue, std::int16_t size, int card);           // -> 0 or 12
PbError TQpost(int queue, TasValue value, int card);                  // -> 0, 7 or 12
PbError TQpend(int queue, std::uint32_t timeout_ms, TasValue* value, int card);  // -> 0, 10 or 12
PbError TasQdelete(int queue, int card);                              // -> 0 or 12

}  // namespace profibus
