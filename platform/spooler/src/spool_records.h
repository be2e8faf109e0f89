// The spooler's objects as plain values: what the daemon keeps and what crosses
// the wire to a client, which packs them into the Windows records
// (record_packing.h). Each has one encode and one decode.
#pragma once
#include <string>
#include <vector>

#include "spool_wire.h"

namespace platform::spooler {

// Used on the wire and in the registry alike: SpoolStore::save_job stores these encoded bytes
// under a key made of printer and id. A change to the encoding therefore also affects jobs already
// stored.
struct JobRecord {
  DWORD id = 0;
  std::u16string printer;
  std::u16string user;
  std::u16string machine;
  std::u16string document;
  std::u16string datatype;
  std::u16string status_text;
  std::u16string driver;
  DWORD status = 0;
  DWORD priority = 1;
  DWORD position = 0;
  DWORD size = 0;
  DWORD pages = 0;
  std::int64_t submitted = 0;  // seconds since 1970, UTC
  std::vector<BYTE> devmode;   // empty: none
};

struct PrinterRecord {
  std::u16string name;
  std::u16string port;
  std::u16string driver;
  std::u16string comment;
  std::u16string location;
  std::u16string datatype = u"RAW";
  DWORD attributes = 0;
  // Only the paused bit outlives the daemon; SpoolStore masks out the others when saving and
  // loading.
  DWORD status = 0;
  DWORD jobs = 0;
  std::vector<BYTE> devmode;
};

struct FormRecord {
  std::u16string name;
  DWORD flags = 0;
  LONG cx = 0, cy = 0;
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

struct PortRecord {
  std::u16string name;
  // monitor_ports takes this from the module's answer, but Spooler::ports replaces it with the
  // name the monitor was loaded under, which monitor_named can find.
  std::u16string monitor;
  std::u16string description;
  DWORD type = 0;
};

struct MonitorRecord {
  std::u16string name;
  std::u16string environment;
  // A bare file name; load_monitor refuses one with a path.
  std::u16string dll;
};

// The order is the format: no field carries a name or tag, so decode must read the same types in
// the same order, and a field added to one has to be added to the other at the same place.
inline void encode(Writer& w, const JobRecord& j) {
  w.u32(j.id).text(j.printer).text(j.user).text(j.machine).text(j.document).text(j.datatype).text(j.status_text);
  w.text(j.driver).u32(j.status).u32(j.priority).u32(j.position).u32(j.size).u32(j.pages);
  // The 64-bit time goes as two words, low half first: 5000000000 is sent as 705032704 and 1, and
  // 1 * 4294967296 + 705032704 gives it back.
  w.u32(static_cast<std::uint32_t>(j.submitted)).u32(static_cast<std::uint32_t>(j.submitted >> 32)).blob(j.devmode);
}
inline void decode(Reader& r, JobRecord& j) {
  j.id = r.u32();
  j.printer = r.text();
  j.user = r.text();
  j.machine = r.text();
  j.document = r.text();
  j.datatype = r.text();
  j.status_text = r.text();
  j.driver = r.text();
  j.status = r.u32();
  j.priority = r.u32();
  j.position = r.u32();
  j.size = r.u32();
  j.pages = r.u32();
  // Held in 64 bits so that the shift by 32 below is defined.
  std::uint64_t lo = r.u32();
  std::uint64_t hi = r.u32();
  j.submitted = static_cast<std::int64_t>(lo | (hi << 32));
  j.devmode = r.blob();
}

inline void encode(Writer& w, const PrinterRecord& p) {
  w.text(p.name).text(p.port).text(p.driver).text(p.comment).text(p.location).text(p.datatype);
  w.u32(p.attributes).u32(p.status).u32(p.jobs).blob(p.devmode);
}
inline void decode(Reader& r, PrinterRecord& p) {
  p.name = r.text();
  p.port = r.text();
  p.driver = r.text();
  p.comment = r.text();
  p.location = r.text();
  p.datatype = r.text();
  p.attributes = r.u32();
  p.status = r.u32();
  p.jobs = r.u32();
  p.devmode = r.blob();
}

// save_form stores these same bytes in the registry, so reading existing forms depends on this
// order.
inline void encode(Writer& w, const FormRecord& f) {
  w.text(f.name).u32(f.flags).i32(f.cx).i32(f.cy).i32(f.left).i32(f.top).i32(f.right).i32(f.bottom);
}
inline void decode(Reader& r, FormRecord& f) {
  f.name = r.text();
  f.flags = r.u32();
  f.cx = r.i32();
  f.cy = r.i32();
  f.left = r.i32();
  f.top = r.i32();
  f.right = r.i32();
  f.bottom = r.i32();
}

inline void encode(Writer& w, const PortRecord& p) { w.text(p.name).text(p.monitor).text(p.description).u32(p.type); }
inline void decode(Reader& r, PortRecord& p) {
  p.name = r.text();
  p.monitor = r.text();
  p.description = r.text();
  p.type = r.u32();
}

inline void encode(Writer& w, const MonitorRecord& m) { w.text(m.name).text(m.environment).text(m.dll); }
inline void decode(Reader& r, MonitorRecord& m) {
  m.name = r.text();
  m.environment = r.text();
  m.dll = r.text();
}

template <typename T>
void encode_list(Writer& w, const std::vector<T>& items) {
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const T& item : items) encode(w, item);
}
template <typename T>
std::vector<T> decode_list(Reader& r) {
  std::vector<T> items;
  std::uint32_t n = r.u32();
  // The count comes from the other side, so nothing is reserved for it and the loop stops at the
  // first failed read. With a count of 3 and data for 2 the result holds 2 items, and the caller
  // has to look at r.ok() to notice.
  for (std::uint32_t i = 0; r.ok() && i < n; ++i) {
    T item;
    decode(r, item);
    if (r.ok()) items.push_back(std::move(item));
  }
  return items;
}

// A device mode's length as its header gives it; 0 when the bytes are no device
// mode (too short for the header, or shorter than the header says).
std::size_t devmode_length(const BYTE* data, std::size_t available);

}  // namespace platform::spooler
