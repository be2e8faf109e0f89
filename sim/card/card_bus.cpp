// The simulated card's telegram manager, stations and serial layer (see card_bus.h).
#include "card_bus.h"

#include <cstdarg>
#include <cstdio>

namespace pbcard {

namespace {

// Answers card requests for three layers: take() routes a complete request by its layer, lets one
// handler fill a single answer, and returns it at once or parks the request for poll(). A sent
// telegram runs through its destination station immediately, and the replies land in one shared
// queue from which both kinds of fetch take, directly or later through poll(). Serial puts go into
// a separate queue that a later get check reads. Handlers read requests and build answers at fixed
// byte offsets. reset() drops the traffic state but keeps the stations, the send errors and the
// station lists.
std::vector<std::uint8_t> card_bytes(const SimRequest& r, std::size_t at, std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = r.byte(at + i);
  return b;
}

}  // namespace

void CardBus::trace(const char* format, ...) {
  // vsnprintf keeps at most 159 characters here, so a long serial control line loses its end, the
  // priorities first.
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  trace_(line);
}

sim::DeviceCore& CardBus::station(std::uint8_t address) {
  auto& s = stations_[address];
  // The station is made on first use and survives reset(). Since send() only looks stations up, an
  // address that was not requested here stays absent from the bus.
  if (!s) {
    s = std::make_unique<sim::DeviceCore>();
    s->SetAddresses(address, 0);
  }
  return *s;
}

void CardBus::queue_telegram(std::uint8_t from, std::uint16_t connection, std::vector<std::uint8_t> data) {
  queue_.push_back({from, connection, std::move(data)});
}

std::set<std::uint16_t> CardBus::connections() const {
  std::set<std::uint16_t> s;
  for (const auto& [h, st] : connections_) s.insert(h);
  return s;
}

void CardBus::reset() {
  connections_.clear();
  // Numbering starts over at 0x0301, so a handle from before the reset can be given out again.
  // next_invoke_ is not reset and goes on counting.
  next_handle_ = kFirstCardHandle;
  queue_.clear();
  // Waiting requests are dropped without an answer.
  pending_.clear();
  lsaps_taken_.clear();
  put_frames_.clear();
  serial_frames_.clear();
}

void CardBus::take(const SimRequest& r, std::vector<SimAnswer>& out) {
  SimAnswer a;
  // The answer carries the request's header, and status 0 stands unless a handler reports a
  // failure.
  a.header = r.header;
  a.header.status = 0;
  bool pending = false;
  switch (r.header.layer) {
    case 4600: telegram_manager(r, a, out, pending); break;
    case 1300: system_bus(r, a); break;
    default: serial(r, a); break;
  }
  if (!pending) out.push_back(std::move(a));
}

void CardBus::poll(std::vector<SimAnswer>& out) {
  const auto now = Clock::now();
  for (auto it = pending_.begin(); it != pending_.end();) {
    SimAnswer a;
    a.header = it->request.header;
    a.header.status = 0;
    // Data is tried before the deadline, so a telegram that arrives just as the time runs out is
    // still delivered. Requests are tried in order of arrival, which gives a queued telegram to
    // the oldest one it fits.
    if (fetch(it->request, a)) {
      out.push_back(std::move(a));
      it = pending_.erase(it);
    } else if (now >= it->deadline) {
      a.header.status = kStQueueEmpty;
      trace("queue empty %u/%u", a.header.layer, a.header.code);
      out.push_back(std::move(a));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
}

void CardBus::telegram_manager(const SimRequest& r, SimAnswer& a, std::vector<SimAnswer>&, bool& pending) {
  switch (r.header.code) {
    case 1: trace("tel init verb %u lsaps %u eigen %u free %d", r.u16(0), r.byte(2), r.byte(3),
                  static_cast<int>(r.u32(4))); break;
    case 58: trace("tel init 2"); break;
    case 56: trace("tel tinstall %u %u", r.byte(0), r.u32(2)); break;
    case 67: trace("tel tdeinstall %u %u", r.byte(0), r.byte(2)); break;
    case 65: trace("tel pc deaktiv %u", r.u16(0)); break;
    case 66: trace("tel pc del verb addr %u %04X", r.byte(0), r.u16(2)); break;
    case 51: {
      // The first connect after a reset gets 0x0301, the next 0x0302. The station need not exist
      // yet; its absence shows only on sending.
      const std::uint16_t h = next_handle_++;
      connections_[h] = r.byte(1);
      trace("tel connect %u/%u typ %u prot %u akt %u prio %u -> %04X", r.byte(0), r.byte(1), r.byte(2), r.byte(3),
            r.byte(4), r.byte(5), h);
      CardWriter w;
      w.u16(0, h);
      w.byte(2, 1);
      a.data = std::move(w.data());
      break;
    }
    case 52: {
      const std::uint16_t h = r.u16(0);
      trace("tel disconnect %04X", h);
      // erase() returns 0 for a handle that is not open. Telegrams already queued for the
      // connection stay in the queue.
      if (!connections_.erase(h)) a.header.status = kStUnknownConnection;
      break;
    }
    case 2:
    case 53: send(r, a); break;
    case 3:
    case 64:
      if (!fetch(r, a)) {
        pending = true;
        // The wait comes in units of 10 ms: a value of 50 gives a deadline 500 ms ahead. With 0
        // the request is still parked and gets its answer from the next poll().
        pending_.push_back({r, Clock::now() + std::chrono::milliseconds(10 * r.u16(2))});
      }
      break;
    default: a.header.status = kStUnknownConnection; break;
  }
}

// The connection handle is not checked against connections_; it only labels the replies, so that a
// get on the same handle finds them.
void CardBus::send(const SimRequest& r, SimAnswer& a) {
  const std::uint16_t h = r.u16(0);
  const std::uint8_t dest = r.byte(3);
  const std::uint16_t used = r.u16(18);
  std::vector<std::uint8_t> telegram = card_bytes(r, 24, used);
  trace("tel send %u conn %04X to %u timeout %u retry %u ack %u used %u", r.header.code, h, dest, r.u16(4),
        r.byte(6), r.byte(8), used);
  auto st = stations_.find(dest);
  if (st == stations_.end()) {
    a.header.status = kStStationAbsent;
    return;
  }
  for (auto& reply : st->second->HandleRequest(telegram)) queue_.push_back({dest, h, std::move(reply)});
  // Code 53 also reports the errors set by the test: two errors give the count 2 at offset 0 and
  // the values at 2 and 4. They do not hold back the station's replies.
  if (r.header.code == 53) {
    CardWriter w;
    w.u16(0, static_cast<std::uint16_t>(send_errors_.size()));
    for (std::size_t i = 0; i < send_errors_.size(); ++i) w.u16(2 + 2 * i, send_errors_[i]);
    a.data = std::move(w.data());
  }
}

// A telegram for a queue fetch (4600/64, any connection) or a connection's get
// (4600/3): "2bssp" record, then for the queue the connection handle, then the data.
bool CardBus::fetch(const SimRequest& r, SimAnswer& a) {
  const bool queue = r.header.code == 64;
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // A get skips telegrams of other connections and leaves them in place, so order is kept within
    // each connection.
    if (!queue && it->connection != r.u16(0)) continue;
    const auto n = static_cast<std::uint16_t>(it->data.size());
    CardWriter w;
    w.byte(0, it->from);
    w.u16(4, n);
    w.u16(6, n);
    w.u32(8, 0);
    std::size_t at = 12;
    // The handle takes bytes 12 and 13 of a queue answer, which moves the data to 14; a get has
    // its data at 12.
    if (queue) {
      w.u16(12, it->connection);
      at = 14;
    }
    w.bytes(at, it->data);
    a.data = std::move(w.data());
    trace("tel fetch %u from %u used %u", r.header.code, it->from, n);
    // Erased last, because the copy and the trace still read through the iterator.
    queue_.erase(it);
    return true;
  }
  return false;
}

// Unknown codes are only traced and keep status 0, unlike in the other two layers.
void CardBus::system_bus(const SimRequest& r, SimAnswer&) {
  if (r.header.code == 1)
    trace("sbus init device %u region %u highest %u fix %u chk %d", r.byte(0), r.byte(1), r.byte(2), r.byte(3),
          static_cast<int>(r.u32(4)));
  else if (r.header.code == 51)
    trace("sbus state wait %u state %u", r.u32(0), r.u32(4));
  else
    trace("sbus %u", r.header.code);
}

void CardBus::serial(const SimRequest& r, SimAnswer& a) {
  const std::uint8_t chan = r.byte(0);
  switch (r.header.code) {
    case 1: trace("ser init chan %u len %u value %u", chan, r.u16(8), r.u16(48)); break;
    case 4: {
      const std::uint16_t sub = r.u16(8);
      const std::uint16_t count = r.u16(12);
      std::string entries;
      for (std::uint16_t i = 0; i < count; ++i) {
        char e[40];
        // Entries are 8 bytes each from offset 22, and the priority bytes follow the last one.
        // With a count of 3 the entries start at 22, 30 and 38, the priorities at 46.
        const std::size_t at = 22 + 8 * i;
        std::snprintf(e, sizeof e, " {%u %u %u %u %04X}", r.byte(at), r.byte(at + 1), r.byte(at + 3),
                      r.byte(at + 4), r.u16(at + 6));
        entries += e;
      }
      std::string prios;
      for (std::uint16_t i = 0; i < count; ++i) prios += " " + std::to_string(r.byte(22 + 8 * count + i));
      trace("ser ctrl chan %u sub %u count %u%s prio%s", chan, sub, count, entries.c_str(), prios.c_str());
      break;
    }
    case 5: {
      const std::uint16_t sub = r.u16(8);
      trace("ser status chan %u sub %u", chan, sub);
      if (sub == 256) {
        // A channel without a set list gives an answer with no data and status 0.
        a.data = station_lists_[chan];
      } else if (sub == 512) {
        // insert() fails from the second request for a channel on, until a reset. The value is
        // sent in both cases, for channel 2 it is 0x0012.
        if (!lsaps_taken_.insert(chan).second) a.header.status = kStLsapTaken;
        CardWriter w;
        w.u16(0, static_cast<std::uint16_t>(0x0010 + chan));
        a.data = std::move(w.data());
      }
      break;
    }
    case 51:
    case 52: {
      const std::uint16_t used = r.u16(12);
      std::vector<std::uint8_t> frame = card_bytes(r, 18, used);
      trace("ser put %u chan %u to %u used %u", r.header.code, chan, r.byte(1), used);
      CardWriter w;
      if (r.header.code == 51) {
        w.u16(0, used);
        w.u16(2, used);
        w.u32(4, 0);
        w.bytes(8, frame);
        // The closing zero goes to the first even offset at or after the frame's end: 5 bytes from
        // 8 put it at 14, 4 bytes at 12.
        w.byte(8 + (used + 1) / 2 * 2, 0);
      } else {
        const std::uint16_t invoke = next_invoke_++;
        // This copy waits for a put check with the same invoke handle, while the frame itself is
        // also looped back below.
        put_frames_[invoke] = frame;
        w.u16(0, invoke);
      }
      serial_frames_.push_back(std::move(frame));
      a.data = std::move(w.data());
      break;
    }
    case 53: {
      const std::uint16_t invoke = r.u16(8);
      trace("ser put check chan %u invoke %u", chan, invoke);
      auto it = put_frames_.find(invoke);
      if (it == put_frames_.end()) {
        a.header.status = kStUnknownConnection;
        break;
      }
      CardWriter w;
      for (std::size_t i = 0; i < 6; ++i) w.byte(i, r.byte(i));
      w.u16(6, r.u16(6));
      w.byte(8, 0);
      const auto n = static_cast<std::uint16_t>(it->second.size());
      w.u16(10, n);
      w.u16(12, n);
      w.u32(14, 0);
      w.bytes(18, it->second);
      a.data = std::move(w.data());
      // A put can be checked once; a second check with this handle gets kStUnknownConnection.
      put_frames_.erase(it);
      break;
    }
    case 54: {
      trace("ser get nowait chan %u value %u", chan, r.u16(8));
      CardWriter w;
      w.u16(0, r.u16(8));
      a.data = std::move(w.data());
      break;
    }
    case 55: {
      trace("ser get check chan %u", chan);
      // An empty queue is reported at once; this request is not parked as a telegram fetch would
      // be. The queue is shared by the channels, so the oldest frame comes first whichever channel
      // sent it.
      if (serial_frames_.empty()) {
        a.header.status = kStQueueEmpty;
        break;
      }
      std::vector<std::uint8_t> frame = std::move(serial_frames_.front());
      serial_frames_.pop_front();
      const auto n = static_cast<std::uint16_t>(frame.size());
      CardWriter w;
      for (std::size_t i = 0; i < 6; ++i) w.byte(i, r.byte(i));
      w.u16(6, r.u16(6));
      w.u16(8, n);
      w.u16(10, n);
      w.u32(12, 0);
      w.bytes(16, frame);
      w.byte(16 + (n + 1) / 2 * 2, 0);
      a.data = std::move(w.data());
      break;
    }
    default: a.header.status = kStUnknownConnection; break;
  }
}

}  // namespace pbcard
