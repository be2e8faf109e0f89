// The dual-port memory driver (see dpr_driver.h).
#include "driver/dpr_driver.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "card/card_memory.h"
#include "card/vendor_binding.h"
#include "format/dpr_convert.h"
#include "log/service_log.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "queues/task_queues.h"

namespace profibus {

namespace {

enum { kEvIsr = 0, kEvQueued = 1, kEvEnded = 2, kEvStop = 3 };

// The block owns its data: desc.data points into bytes, so a copied block would point into the
// original's memory. Queue 0 carries the bare pointer, and whoever takes it out must delete it.
struct RequestBlock {
  DprHeader header;
  DprDataDesc desc;
  std::vector<std::uint8_t> bytes;
};

// Unlike in a request, desc.data is a separate buffer that needs DprBufFree; deleting the block
// alone leaks it.
struct AnswerBlock {
  DprHeader header;
  DprDataDesc desc;
};

// The events are indexed with the kEv values. put_gate starts closed and holds at most one permit,
// so one request at a time goes to the card. Both threads use this record through a plain pointer,
// so it must outlive them.
struct DprCard {
  std::uint8_t task_count = 0;
  platform::Semaphore put_gate{0, 1};
  std::array<platform::Event, 4> send_ev;
  std::array<platform::Event, 4> recv_ev;
  platform::Thread put_thread;
  platform::Thread get_thread;
};

// A card's state is shared-owned: a request still waiting for its answer while the
// card is closed (another client's log-off restarts it) keeps the record it uses,
// and its wait ends with the deleted queue's time-out.
std::mutex g_cards_mutex;
// An empty slot means the card is not running. The slots are read and written under g_cards_mutex.
std::shared_ptr<DprCard> g_cards[kMaxCards];
std::atomic<int> g_in_use{0};
std::atomic<int> g_in_use_max{0};
std::mutex g_spont_mutex;
DprSpontHandler g_spont;

std::shared_ptr<DprCard> card_state(int card) {
  if (card < 0 || card >= kMaxCards) return nullptr;
  std::lock_guard l(g_cards_mutex);
  return g_cards[card];
}

// Zero bytes become blanks because the result is printed with %s, which would stop at the first
// zero: 41 00 42 prints as "A B".
std::string as_chars(const std::uint8_t* p, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(p[i] ? static_cast<char>(p[i]) : ' ');
  return s;
}

std::string as_hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  // Two hex digits, a blank and the terminating zero fill the four bytes exactly.
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x ", p[i]);
    s += b;
  }
  return s;
}

void free_answer(AnswerBlock* a) {
  if (!a) return;
  DprBufFree(a->desc);
  delete a;
}

// Logs whether a card thread is alive after a queue failure, keeping a copy of
// the log when it has died.
void check_thread(platform::Thread& t, const char* who, const char* suffix, int card) {
  if (!t.running()) {
    PbLog(1, "[%d]%s thread (hdl=%d) not alive, exit status %d", card, who, static_cast<int>(t.id()),
          static_cast<int>(t.exit_code()));
    if (DmrServiceLogger* l = ServiceLogger()) {
      char sfx[16];
      // The suffix is itself a format for the card number: ".snd%d" with card 3 gives ".snd3".
      std::snprintf(sfx, sizeof sfx, suffix, card);
      l->CopyLog(sfx, true);
    }
  } else {
    PbLog(1, "[%d]%s thread still alive (hdl = %d)", card, who, static_cast<int>(t.id()));
  }
}

// Writes a request to the card; the result is the sending thread's last status.
PbError write_block(RequestBlock* b, int card, const char* data_format) {
  // A failed write is only logged and kept as the thread's status. Nothing is posted to the
  // requester, which learns of it when its own wait in DprWaitAnswer runs out.
  PbError r = DprPutDpram(b->header, 10000, b->desc, card);
  if (r) PbLog(5, "[%d]Sending Thread: error %d in DprPutDpram", card, r);
  const std::uint8_t* p = b->bytes.data();
  std::size_t n = b->desc.used_size;
  PbLog(4, data_format, card, as_chars(p, n).c_str());
  PbLog(3, "[%d]dtp %s", card, as_hex(p, n).c_str());
  PbLog(3, "[%d]dtp bufferMaxSize %d, bufferUsedSize %d", card, b->desc.max_size, b->desc.used_size);
  return r;
}

// Logs that a card thread caught an exception; a logger that fails in turn is
// ignored, so the thread still ends (or goes on) as it should.
void log_exception(const char* format, int card) noexcept {
  try {
    PbLog(1, format, card);
  } catch (...) {
  }
}

// Each pass needs a queued request and the open gate. The gate is used up by a write and opened
// again by the receiving thread once DprTestPutDpram returns 0, which keeps a request from
// overwriting one the card has not taken yet.
void task_put_loop(DprCard& c, int card, PbError& last) {
  for (;;) {
    DWORD w = platform::wait_any({&c.send_ev[0], &c.send_ev[1], &c.send_ev[2], &c.send_ev[3]}, INFINITE);
    if (w == kEvStop) break;
    if (w != kEvQueued) continue;
    // Wait for the gate or the stop: once the receiver has ended nobody opens the
    // gate, and a stop must not hang here.
    if (platform::wait_any({&c.put_gate, &c.send_ev[kEvStop]}, INFINITE) != 0) break;
    // Several posts may have set the event just once, so it is set again to make the next pass
    // look at the queue too. It is reset below only when the queue turns out empty.
    c.send_ev[kEvQueued].set();
    TasValue v = 0;
    PbError r = TQpend(0, 100, &v, card);
    const char* fmt = "[%d]DprTaskPut(1): Data %s";
    if (r) {
      PbLog(5, "[%d]Sending Thread: error %d in TasQpend", card, r);
      c.send_ev[kEvQueued].reset();
      // A request posted between the failed read and the reset would have lost its event and
      // stayed in the queue unnoticed. This second look, without waiting, finds it.
      if ((r = TQpend(0, 0, &v, card))) {
        PbLog(5, "[%d]Sending Thread: error %d in TasQpend (2)", card, r);
        DprSetHostFlag(0, card);
        LONG prev = 0;
        // Nothing was sent, so the permit taken above goes back; otherwise the next request would
        // have to wait for the receiving thread to open the gate.
        c.put_gate.release(1, &prev);
        PbLog(5, "[%d]ST: ReleaseSemaphore (1) prev: %d", card, static_cast<int>(prev));
        continue;
      }
      c.send_ev[kEvQueued].set();
      fmt = "[%d]DprTaskPut(2): Data %s";
    }
    // The queue's pointer gets an owner here, so the block is freed even when writing or logging
    // throws.
    std::unique_ptr<RequestBlock> b(reinterpret_cast<RequestBlock*>(v));
    last = write_block(b.get(), card, fmt);
    // The receiving thread may have opened the gate again while this request was being written.
    // Such a permit is taken away, so the next request waits until the card has been tested after
    // this write.
    if (c.put_gate.wait(0) == 0) PbLog(3, "[%d]DprTaskPut(1): WFSO(g_dprPutSem) signaled", card);
    DprSetHostFlag(1, card);
  }
}

// The exit status is that of the last write: an earlier failure followed by a good write ends as
// kOk.
DWORD task_put(DprCard& c, int card) {
  PbLog(5, "[%d]Sending Thread started", card);
  PbError last = kOk;
  try {
    task_put_loop(c, card, last);
  } catch (...) {
    // The thread ends, as an error; requests of the card then report it dead.
    log_exception("[%d]ST: !!! DprTaskPut Exception", card);
    last = kErrException;
  }
  if (last == kOk)
    PbLog(5, "[%d]Sending thread ended", card);
  else
    PbLog(1, "[%d]Sending thread ended: error %d occurred", card, last);
  c.send_ev[kEvStop].reset();
  c.send_ev[kEvEnded].set();
  return last;
}

// Takes over the buffer and frees it on every path, so a handler must copy what it wants to keep.
// The handler runs on the receiving thread: a request to the same card from inside it would wait
// for an answer that this thread cannot fetch meanwhile.
void spont_indication(const DprHeader& h, DprDataDesc& d, int card) {
  if (h.handle == 128 && h.layer == kLayerTelegram && h.code == 51) {
    DprSpontHandler handler;
    {
      // The handler is copied under the lock and called outside it, so a slow handler does not
      // block DprSetSpontHandler.
      std::lock_guard l(g_spont_mutex);
      handler = g_spont;
    }
    if (handler) {
      try {
        handler(card, h, d.data, d.used_size);
      } catch (...) {
        DprBufFree(d);
        throw;
      }
    }
  }
  DprBufFree(d);
}

// Takes over the buffer in d: it is freed here, or passes to the requester with the posted block.
// With 20 tasks, handle 5 goes to queue 6, handle 21 is dropped, and 128 or more is treated as
// spontaneous. Dropped data counts as kOk so that the interrupt loop goes on reading.
PbError dispatch(DprCard& c, const DprHeader& h, DprDataDesc& d, int card, bool poll_path) {
  if (h.handle >= 128) {
    spont_indication(h, d, card);
    return kOk;
  }
  if (h.handle < 1 || h.handle > c.task_count) {
    DprBufFree(d);
    return kOk;
  }
  auto* a = new (std::nothrow) AnswerBlock{h, d};
  if (!a) {
    DprBufFree(d);
    return kOk;
  }
  if (d.data && d.used_size) {
    PbLog(4, "[%d]DprTaskGet: received data %s", card, as_chars(d.data, d.used_size).c_str());
    if (poll_path) PbLog(1, "[%d]DprTG: %s", card, as_hex(d.data, d.used_size).c_str());
    PbLog(3, "[%d]DprTG: bufferMaxSize %d, bufferUsedSize %d", card, d.max_size, d.used_size);
  }
  // After a successful post the block belongs to the requester, which may already have deleted it,
  // so it must not be touched again. After a failed post it is still ours to free.
  PbError r = TQpost(h.handle + 1, reinterpret_cast<TasValue>(a), card);
  if (r) {
    PbLog(poll_path ? 3 : 5, "[%d]RT: TasQpost error %d", card, r);
    free_answer(a);
  }
  return r;
}

DWORD task_get_loop(DprCard& c, int card, PbError& last) {
  for (;;) {
    // The wait of one millisecond makes this a polling loop: a time-out takes the same branch as
    // the stop event, so the card is read even without interrupts and once more before the thread
    // ends.
    DWORD w = platform::wait_any({&c.recv_ev[0], &c.recv_ev[1], &c.recv_ev[2], &c.recv_ev[3]}, 1);
    DprLifeCount(card);
    if (w == kEvIsr) {
      PbLog(5, "[%d]RT: DPR_EVENT_ISR !!!", card);
      // Reset before reading: an interrupt that comes during the reads sets the event again and
      // gets its own pass.
      c.recv_ev[kEvIsr].reset();
      for (;;) {
        DprHeader h;
        DprDataDesc d;
        // One interrupt can stand for several answers, so reading goes on until DprGetDpram
        // reports an error, normally that nothing is left. An exception here, unlike in the
        // polling branch, ends the thread.
        if ((last = DprGetDpram(&h, 1, &d, card))) break;
        if ((last = dispatch(c, h, d, card, false))) break;
      }
      PbError t = DprTestPutDpram(card);
      if (t == 0) {
        DprSetHostFlag(0, card);
        if (!c.put_gate.release())
          PbLog(1, "[%d]DprTaskGet: ReleaseSemaphore Error %d (1.)", card, static_cast<int>(platform::last_error()));
      } else {
        PbLog(5, "[%d]RT: DprTestPutDpram error %d", card, t);
      }
    } else {
      PbLog(5, "[%d]RT: before DprGetDpram", card);
      DprHeader h;
      DprDataDesc d;
      try {
        last = DprGetDpram(&h, 3, &d, card);
      } catch (...) {
        // One failed read: the answer is lost, the thread goes on polling.
        log_exception("[%d]RT: Exception in DprGetDpram", card);
        last = kErrException;
      }
      PbLog(5, "[%d]RT: after  DprGetDpram error %d", card, last);
      if (last == 0) dispatch(c, h, d, card, true);
      PbError t = DprTestPutDpram(card);
      if (t == 0) {
        DprSetHostFlag(0, card);
        LONG prev = 0;
        // The release fails when the gate is already open, which is the usual state while no
        // request is under way.
        if (c.put_gate.release(1, &prev))
          PbLog(4, "[%d]DprTaskGet: ReleaseSemaphore OK (2.)", card);
        else
          PbLog(4, "[%d]DprTaskGet: ReleaseSemaphore Error %d (2.)", card, static_cast<int>(platform::last_error()));
        PbLog(5, "[%d]RT: ReleaseSemaphore (2) prev: %d", card, static_cast<int>(prev));
      } else {
        PbLog(5, "[%d]RT: DprTestPutDpram error %d", card, t);
      }
    }
    if (w == kEvStop) break;
  }
  return last;
}

DWORD task_get(DprCard& c, int card) {
  PbLog(5, "[%d]Receiving Thread started", card);
  PbError last = kOk;
  try {
    task_get_loop(c, card, last);
  } catch (...) {
    // Whatever a handler of a spontaneous indication throws ends this thread, as
    // an error; requests of the card then time out and report the dead thread.
    log_exception("[%d]RT: !!! DprTaskGet Exception", card);
    last = kErrException;
  }
  // The last read's result: a poll that found nothing ends with the wait used up,
  // which is logged as an error too.
  if (last == kOk)
    PbLog(5, "[%d]Receiving thread ended", card);
  else
    PbLog(1, "[%d]Receiving thread ended due to error %d", card, last);
  c.recv_ev[kEvStop].reset();
  c.recv_ev[kEvEnded].set();
  return last;
}

// One round trip; `after_send` runs as soon as the request is queued.
PbError round_trip(const DprRequestParams& req, std::vector<std::uint8_t>* answer, int card,
                   const std::function<void()>& after_send = {}, std::uint16_t* status = nullptr) {
  // Fetched before the handle, so that the comparison in free_handle can tell whether the card was
  // restarted since.
  const std::shared_ptr<DprCard> owner = card_state(card);
  if (!DprCardStarted(card) || !owner) return kErrNotStarted;
  std::int16_t handle = 0;
  if (PbError r = DprGetHdl(&handle, card)) return r;
  // A handle goes back to the pool it came from: when the card was closed and
  // started again meanwhile, the new pool holds its own handles already, and a
  // second copy would let two requests share one handle.
  auto free_handle = [&] {
    if (card_state(card) == owner) {
      DprFreeHdl(handle, card);
    } else {
      // DprFreeHdl is bypassed here, so the count raised by DprGetHdl has to be lowered directly.
      --g_in_use;
      PbLog(1, "[%d]Handle %d of a closed card dropped", card, handle);
    }
  };
  std::string data = req.fixed;
  // The fixed part is brought to an even length, 5 bytes to 6 for example, and then filled with
  // zeros up to what the descriptor covers, since DprConvert works in place and would otherwise
  // run past the end.
  if (data.size() % 2) data.push_back('\0');
  if (DprConvertSize(req.request_descriptor) > data.size()) data.resize(DprConvertSize(req.request_descriptor), '\0');
  DprConvert(data.data(), data.data(), req.request_descriptor);
  std::size_t raw_at = data.size();
  DprAppendItem(data, req.raw.data(), req.raw.size());
  // Only the appended part is exchanged: 01 02 03 04 becomes 02 01 04 03. An odd last byte stays
  // where it is.
  for (std::size_t i = raw_at; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
  PbError result = kOk;
  // The sizes in the descriptor have 16 bits; 65536 bytes would be cut to 0. From here on every
  // exit has to give the handle back.
  if (data.size() > 0xFFFF) {
    free_handle();
    return kErrParameter;
  }
  DprDataDesc desc;
  desc.used_size = static_cast<std::uint16_t>(data.size());
  if ((result = DprBufAlloc(desc))) {
    free_handle();
    return result;
  }
  if (!data.empty()) std::memcpy(desc.data, data.data(), data.size());
  // Both sizes are set to the exact length, whatever the allocation left in them, because
  // DprSendRequest copies used_size bytes.
  desc.used_size = desc.max_size = static_cast<std::uint16_t>(data.size());
  DprHeader h;
  h.handle = handle;
  h.layer = req.layer;
  h.code = req.code;
  result = DprSendRequest(h, desc, card);
  // DprSendRequest has made its own copy, so the buffer can go at once, whether the request was
  // queued or not.
  DprBufFree(desc);
  if (result == kOk) {
    if (after_send) after_send();
    DprDataDesc ad;
    result = DprWaitAnswer(&h, req.wait_ms ? req.wait_ms : 10000, &ad, card);
    if (result == kOk) {
      if (status) *status = h.status;
      // A nonzero card status becomes the result, and answer is then left unchanged. Since errors
      // and statuses share this one value, DprRequestStatus needs the separate status pointer to
      // tell them apart.
      result = h.status;
      if (result == kOk && answer) {
        // Copied before the length check, so after a too short answer the caller's vector holds
        // the unconverted bytes.
        answer->assign(ad.data, ad.data + ad.used_size);
        if (req.answer_descriptor) {
          if (DprConvertSize(req.answer_descriptor) > answer->size()) {
            PbLog(1, "[%d]answer of %d/%d too short: %d bytes", card, req.layer, req.code,
                  static_cast<int>(answer->size()));
            result = kErrAreaBusy;
          } else {
            DprConvert(answer->data(), answer->data(), req.answer_descriptor);
          }
        }
      }
      DprBufFree(ad);
    }
  }
  free_handle();
  return result;
}

// Low byte first: 1000 (hex 03E8) gives E8 03.
std::string le16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Request 1 announces the task count and the single-area sizes, request 2 switches to the split
// layout. Any other number returns kErrParameter without sending anything.
PbError tas_mem_req(std::uint16_t sub, std::uint8_t task_count, int card) {
  DprRequestParams req;
  req.layer = kLayerTaskMemory;
  req.code = 4;
  if (sub == 1) {
    req.fixed = le16(1) + std::string{static_cast<char>(task_count), '\0'} + le16(kSingleAreaSize) +
                 le16(kSingleDataSize);
    req.request_descriptor = "s_b2s";
    req.wait_ms = 100000;
    PbError r = round_trip(req, nullptr, card);
    if (r == kOk) {
      // The task count is written to the card memory only after the card has accepted the request,
      // and under the card's lock.
      DprLockGuard lock(card);
      NTMemPut(0, kOffTaskCount, &task_count, 1, card);
    }
    return r;
  }
  if (sub == 2) {
    req.fixed = le16(2);
    req.request_descriptor = "s";
    // The layout changes after the request is queued but before its answer is awaited. Any error,
    // a nonzero card status included, brings the single layout back.
    PbError r = round_trip(req, nullptr, card, [card] { DprLayoutSplit(card); });
    if (r) DprLayoutSingle(card);
    return r;
  }
  return kErrParameter;
}

PbError layout_and_clock(std::uint8_t task_count, int card) {
  PbError s = tas_mem_req(1, task_count, card);
  if (s == kErrParameter) s = kOk;  // the card's way of saying "done" as well
  // The card already has a task memory. It is used if TasCheck accepts it for this task count,
  // otherwise the start fails. The result of the request sent here is ignored; the one below
  // decides.
  if (s == kErrTasMemPresent) {
    if (TasCheck(task_count, card)) return kErrNotStarted;
    tas_mem_req(2, task_count, card);
    s = kOk;
  }
  if (s) return s;
  s = tas_mem_req(2, task_count, card);
  if (s) return s;
  platform::SystemTime t = platform::local_time();
  int since1900 = t.year - 1900;
  // Years from 1960 on come out unchanged: 2024 gives 124 and again 2024. Earlier ones move up a
  // century, so a clock standing at 1930 is sent as 2030.
  int year = since1900 < 60 ? since1900 + 2000 : since1900 + 1900;
  DprRequestParams clk;
  clk.layer = kLayerClock;
  clk.code = 51;
  // Six values of two bytes make 12 bytes; the rest up to 30 is filled with zeros.
  for (int v : {t.second, t.minute, t.hour, t.day, t.month, year}) clk.fixed += le16(static_cast<std::uint16_t>(v));
  clk.fixed.resize(30, '\0');
  clk.request_descriptor = "9sl4s";
  clk.answer_descriptor = "l";
  std::vector<std::uint8_t> answer;
  s = round_trip(clk, &answer, card);
  if (s) return s;
  DprRequestParams start;
  start.layer = kLayerClock;
  start.code = 2;
  // round_trip has already refused an answer shorter than its descriptor. The value was converted
  // to host order there and is converted back when it is sent.
  start.fixed.assign(answer.begin(), answer.begin() + 4);
  start.request_descriptor = "l";
  return round_trip(start, nullptr, card);
}

// The queues hold bare pointers, so deleting a queue without emptying it would leak the blocks.
// Queue 1 holds plain handle numbers and needs no freeing.
void drain_queue(int queue, int card, bool answers) {
  TasValue v = 0;
  while (TQpend(queue, 0, &v, card) == kOk) {
    if (queue == 0) delete reinterpret_cast<RequestBlock*>(v);
    else if (answers) free_answer(reinterpret_cast<AnswerBlock*>(v));
  }
}

}  // namespace

// Once the threads have been started, an error return leaves them and the card's slot in place.
// DprCloseCard must then clear up before another start can succeed.
PbError DprStartCard(DprTaskRecord& task, int card) {
  if (card < 0 || card >= kMaxCards) return kErrParameter;
  if (card_state(card)) return kErrNotStarted;  // already running: stop it first
  const VendorApi& v = Vendor();
  if (v.init) v.init(card);
  DprSetCardStarted(card, false);
  const std::uint8_t n = task.task_count;
  if (n < 1 || n > 20) return kErrTaskCount;
  PbError r = DprResetHandshake(card);
  if (r != kOk && r != kErrTasMemPresent) return r;
  if (DprResetCard(nullptr, card) == kOk) {
    // After a successful reset the handshake is retried up to 100 times, 100 ms apart, so for
    // about 10 seconds plus the time of the calls.
    for (int i = 0; i < 100 && DprResetHandshake(card) != kOk; ++i) platform::sleep_ms(100);
  }
  auto c = std::make_shared<DprCard>();
  c->task_count = n;
  // The threads get this plain pointer. It stays valid because the slot keeps the record until
  // DprCloseCard has joined both threads.
  DprCard* cp = c.get();
  {
    std::lock_guard l(g_cards_mutex);
    g_cards[card] = std::move(c);
  }
  // The sending thread can start before the queues exist: it reads queue 0 only after kEvQueued,
  // which DprSendRequest sets after a successful post.
  cp->put_thread.start("DprTaskPut" + std::to_string(card), [cp, card](platform::Thread&) { return task_put(*cp, card); });
  cp->get_thread.start("DprTaskGet" + std::to_string(card), [cp, card](platform::Thread&) { return task_get(*cp, card); });
  PbLog(1, "[%d]CreateThread DprTaskPut, hdl = %ld, id = %ld", card, static_cast<long>(cp->put_thread.id()),
        static_cast<long>(cp->put_thread.id()));
  PbLog(1, "[%d]CreateThread DprTaskGet, hdl = %ld, id = %ld", card, static_cast<long>(cp->get_thread.id()),
        static_cast<long>(cp->get_thread.id()));
  // Opens the gate for the first request.
  if (!cp->put_gate.release())
    PbLog(1, "[%d]DprFindCard: ReleaseSemaphore Error %d", card, static_cast<int>(platform::last_error()));
  r = TasInit(card);
  PbLog(1, "[%d]TasInit, error = %d", card, r);
  if (TasQcreate(0, n, card)) return kErrParameter;
  r = TasQcreate(1, n, card);
  // Fills the pool with handles 1 to n and gives each its answer queue: with 20 tasks the answers
  // use queues 2 to 21.
  for (int i = 1; i <= n && r == kOk; ++i) {
    r = DprFreeHdl(static_cast<std::int16_t>(i), card);
    if (r == kOk) r = TasQcreate(i + 1, 3, card);
  }
  cp->put_thread.set_priority(2);
  cp->get_thread.set_priority(2);
  if (r) return r;
  task.area_size = kSingleAreaSize;
  return layout_and_clock(n, card);
}

// The threads are joined before the queues are emptied, so neither can post or take a block during
// the clean-up. The first failing TasQdelete ends the deleting and is returned, but the slot is
// still cleared and the vendor's exit still called.
PbError DprCloseCard(int card, bool reset) {
  const std::shared_ptr<DprCard> c = card_state(card);
  if (!c) return kErrNotStarted;
  std::uint8_t res[2];
  if (reset) DprResetCard(res, card);
  c->send_ev[kEvStop].set();
  c->recv_ev[kEvStop].set();
  c->get_thread.join();
  c->put_thread.join();
  drain_queue(0, card, false);
  PbError r = TasQdelete(0, card);
  if (!r) {
    drain_queue(1, card, false);
    r = TasQdelete(1, card);
  }
  for (int q = 2; q <= c->task_count + 1 && !r; ++q) {
    drain_queue(q, card, true);
    r = TasQdelete(q, card);
  }
  {
    std::lock_guard l(g_cards_mutex);
    // Drops only the slot's share; a requester still in round_trip or DprWaitAnswer keeps the
    // record alive through its own.
    g_cards[card].reset();
  }
  DprSetCardStarted(card, false);
  if (Vendor().exit) Vendor().exit(card);
  return r;
}

PbError DprGetHdl(std::int16_t* handle, int card) {
  TasValue v = 0;
  // Waits up to two seconds for another request to return its handle. Every failure, a missing
  // queue included, is reported as kErrNoHandle.
  if (TQpend(1, 2000, &v, card)) return kErrNoHandle;
  *handle = static_cast<std::int16_t>(v);
  int now = ++g_in_use;
  int max = g_in_use_max.load();
  // A failed exchange reloads max, so the loop ends when this thread has stored its value or
  // another has stored one at least as large. After a successful exchange max still holds the old
  // value, so only the thread that raised the maximum logs it.
  while (now > max && !g_in_use_max.compare_exchange_weak(max, now)) {
  }
  if (now > max) PbLog(1, "[%d]Handle: new maximum %d", card, now);
  return kOk;
}

PbError DprFreeHdl(std::int16_t handle, int card) {
  PbError r = TQpost(1, static_cast<TasValue>(handle), card);
  if (r == kOk) {
    // Lowered only once the handle is really back in the queue.
    --g_in_use;
  } else {
    PbLog(1, "[%d]DprFreeHdl Error %d, Handle %d", card, r, handle);
    PbLog(1, "[%d] Counter %d, Max %d", card, g_in_use.load(), g_in_use_max.load());
  }
  return r;
}

PbError DprSendRequest(const DprHeader& header, const DprDataDesc& desc, int card) {
  const std::shared_ptr<DprCard> c = card_state(card);
  if (!c) return kErrNotStarted;
  auto* b = new (std::nothrow) RequestBlock;
  if (!b) return kErrNoMemoryBlock;
  b->header = header;
  try {
    // A null data pointer gives an empty request, whatever used_size says.
    b->bytes.assign(desc.data, desc.data + (desc.data ? desc.used_size : 0));
  } catch (const std::bad_alloc&) {
    delete b;
    return kErrNoMemoryBlock;
  }
  b->desc.max_size = desc.max_size;
  b->desc.used_size = static_cast<std::uint16_t>(b->bytes.size());
  // Set after the copy, because assign may move the vector's memory.
  b->desc.data = b->bytes.data();
  PbError r = TQpost(0, reinterpret_cast<TasValue>(b), card);
  if (r == kOk) {
    // The event follows the post, so the sending thread finds the block when it wakes. By now b
    // may already be deleted.
    c->send_ev[kEvQueued].set();
    return kOk;
  }
  check_thread(c->put_thread, "Sending", ".snd%d", card);
  delete b;
  return r;
}

PbError DprWaitAnswer(DprHeader* header, std::uint32_t wait_ms, DprDataDesc* desc, int card) {
  const std::shared_ptr<DprCard> c = card_state(card);
  // The range check also protects the other queues: handle 0 would read queue 1 and take a handle
  // number for a pointer.
  if (!c || header->handle < 1 || header->handle > c->task_count) return kErrQueueNotCreated;
  for (;;) {
    TasValue v = 0;
    // The full time applies to each read, so every late answer dropped below starts the wait
    // afresh and the total can exceed wait_ms.
    PbError r = TQpend(header->handle + 1, wait_ms, &v, card);
    if (r) {
      check_thread(c->get_thread, "Receiving", ".rec%d", card);
      return r;
    }
    auto* a = reinterpret_cast<AnswerBlock*>(v);
    if (a->header.handle == header->handle && a->header.layer == header->layer && a->header.code == header->code) {
      *header = a->header;
      *desc = a->desc;
      // Only the block is deleted; its buffer now belongs to the caller, who must release it with
      // DprBufFree.
      delete a;
      return kOk;
    }
    free_answer(a);  // a late answer to an earlier request on this handle
  }
}

void DprIsrSignal(std::uint32_t message, int card) {
  // Other messages, and signals for a card that is not running, are ignored. The shared pointer
  // keeps the event alive if the card is being closed at this moment.
  if (const auto c = card_state(card); c && message == 1025) c->recv_ev[kEvIsr].set();
}

PbError DprRequest(const DprRequestParams& req, std::vector<std::uint8_t>* answer, int card) {
  return round_trip(req, answer, card);
}

PbError DprRequestStatus(const DprRequestParams& req, std::vector<std::uint8_t>* answer, std::uint16_t* status,
                         int card) {
  *status = 0;
  std::uint16_t st = 0;
  PbError r = round_trip(req, answer, card, {}, &st);
  *status = st;
  // With status 7, round_trip returns 7 as well, which becomes kOk here. A time-out leaves st at
  // 0, so its error is passed on; so is 6153 for a short answer with status 0.
  return st != 0 && r == st ? kOk : r;
}

// A call already under way uses its own copy, so the old handler may still be running after this
// returns.
void DprSetSpontHandler(DprSpontHandler handler) {
  std::lock_guard l(g_spont_mutex);
  g_spont = std::move(handler);
}

int DprHandlesInUse() { return g_in_use.load(); }
int DprHandlesMax() { return g_in_use_max.load(); }
// Only the counters change. Handles that are out stay out, and each one returned later still
// lowers the count.
void DprResetHandleCount() {
  g_in_use = 0;
  g_in_use_max = 0;
}
// Tells whether the card's slot is filled: true before DprStartCard has finished, and still true
// when a thread has ended with an exception.
bool DprCardRunning(int card) { return card_state(card) != nullptr; }

}  // namespace profibus
