// Proxies, object references on the wire, and the table of interface descriptions.
#include <map>
#include <memory>
#include <mutex>

#include "connection.h"

namespace platform::com {
namespace {

// Asked of an interface pointer to learn whether it is one of our proxies. Objects
// answer E_NOINTERFACE; a proxy answers with its ProxyCore (no reference added).
constexpr IID kProxyMarker = make_guid(0x6b1f4f0e, 0x52c3, 0x4a55, 0x9e, 0x11, 0x0c, 0x4d, 0x2e, 0x7a, 0x90, 0x31);

enum RefKind : std::uint8_t { kNull = 0, kReceiversObject = 1, kSendersObject = 2 };

struct InfoTable {
  std::mutex mutex;
  std::map<IID, std::unique_ptr<InterfaceInfo>> infos;
};

InfoTable& info_table() {
  static InfoTable* t = new InfoTable;  // lives as long as the process
  return *t;
}

}  // namespace

const InterfaceInfo& register_interface_info(const InterfaceInfo& info) {
  InfoTable& t = info_table();
  std::lock_guard lock(t.mutex);
  auto& slot = t.infos[info.iid];
  if (!slot) slot = std::make_unique<InterfaceInfo>(info);
  return *slot;
}

const InterfaceInfo* find_interface_info(REFIID iid) {
  if (iid == IID_IUnknown) return &info_of<IUnknown>();
  InfoTable& t = info_table();
  std::lock_guard lock(t.mutex);
  auto it = t.infos.find(iid);
  return it == t.infos.end() ? nullptr : it->second.get();
}

ProxyCore::ProxyCore(std::shared_ptr<Connection> conn, std::uint32_t id, const InterfaceInfo& info)
    : conn_(std::move(conn)), id_(id), info_(info) {}

ProxyCore::~ProxyCore() = default;

ULONG ProxyCore::release() {
  LONG n = --refs_;
  if (n == 0) {
    conn_->proxy_released(this, marshal_refs_.load());
    delete this;
  }
  return static_cast<ULONG>(n);
}

bool ProxyCore::add_ref_if_alive() {
  LONG n = refs_.load();
  while (n > 0) {
    if (refs_.compare_exchange_weak(n, n + 1)) return true;
  }
  return false;
}

HRESULT ProxyCore::invoke(std::uint16_t slot, const Writer& args, std::string& reply) {
  return conn_->call(id_, slot, args.data(), reply);
}

HRESULT ProxyCore::query_interface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid == kProxyMarker) {
    *object = this;
    return S_OK;
  }
  if (riid == IID_IUnknown) {
    *object = unknown();
    add_ref();
    return S_OK;
  }
  if (riid == info_.iid) {
    *object = interface_pointer();
    add_ref();
    return S_OK;
  }
  // Only interfaces this process knows how to call can be asked for.
  const InterfaceInfo* want = find_interface_info(riid);
  if (!want) return E_NOINTERFACE;
  Writer w;
  w.value(riid);
  std::string reply;
  HRESULT status = conn_->call(id_, kSlotQueryInterface, w.data(), reply);
  if (FAILED(status)) return status;
  Reader r(reply);
  HRESULT hr = r.value<HRESULT>();
  void* p = nullptr;
  if (!read_object(r, *conn_, *want, &p) || !r.at_end()) {
    if (p) want->unknown_of(p)->Release();
    return RPC_E_INVALID_DATAPACKET;
  }
  if (FAILED(hr) || !p) {
    if (p) want->unknown_of(p)->Release();
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  *object = p;
  return hr;
}

void write_object(Writer& w, Connection& conn, IUnknown* object, const InterfaceInfo& info) {
  if (!object) {
    w.u8(kNull);
    w.u32(0);
    return;
  }
  void* marker = nullptr;
  if (SUCCEEDED(object->QueryInterface(kProxyMarker, &marker)) && marker) {
    auto* proxy = static_cast<ProxyCore*>(marker);
    if (&proxy->connection() == &conn) {
      // Handing the peer's own object back: it gets its object, not a proxy of a proxy.
      w.u8(kReceiversObject);
      w.u32(proxy->id());
      return;
    }
  }
  w.u8(kSendersObject);
  w.u32(conn.export_object(object, info));
}

bool read_object(Reader& r, Connection& conn, const InterfaceInfo& info, void** object) {
  *object = nullptr;
  std::uint8_t kind = r.u8();
  std::uint32_t id = r.u32();
  if (!r.ok()) return false;
  switch (kind) {
    case kNull:
      return true;
    case kReceiversObject:
      *object = conn.exported_interface(id, info);
      if (!*object) r.fail();
      return r.ok();
    case kSendersObject:
      if (id == 0 || !conn.import_object(id, info, object)) r.fail();
      return r.ok();
    default:
      r.fail();
      return false;
  }
}

}  // namespace platform::com
