// The raster plug-in as a driver drives it: hex text through the driver's helper,
// the information and settings calls, the class factory and the module's unload
// rule, and the same through the real libdotforge.so.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "oem_class_factory.h"
#include "oem_ids.h"
#include "platform/errors.h"
#include "platform/inproc_server.h"

using platform::ComPtr;

namespace {

// The driver's helper: records what the plug-in writes and reports `shortfall`
// bytes fewer than it was given.
class FakeDriver final : public platform::ComObject<IPrintOemDriverUni> {
 public:
  // It returns S_OK even for a shortfall, so the plug-in can notice a short write from the count
  // alone.
  HRESULT DrvWriteSpoolBuf(PDEVOBJ, const void* buffer, DWORD size, DWORD* written) override {
    // The text is copied with its explicit size, because it has no terminator and sits in a stack
    // buffer that is gone once FilterGraphics returns.
    writes.emplace_back(static_cast<const char*>(buffer), size);
    *written = size >= shortfall ? size - shortfall : 0;
    return S_OK;
  }
  std::vector<std::string> writes;
  DWORD shortfall = 0;
};

// An object of the driver that is not the helper.
class NotADriver final : public platform::ComObject<IClassFactory> {
 public:
  // Neither method is called by the tests; the object serves as something that lacks the helper
  // interface and as a non-null outer object.
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Creates the plug-in through its class factory, as a driver does. The factory is released on
// return, so the plug-in has to live on through the returned pointer alone.
ComPtr<IPrintOemUni2> make_plugin() {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(S_OK, dotforge::get_class_object(CLSID_OEMRENDER, IID_IClassFactory, factory.put_void()));
  ComPtr<IPrintOemUni2> plugin;
  EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPrintOemUni2, plugin.put_void()));
  return plugin;
}

// A second conversion, separate from to_raster_hex, so that the expected text does not come from
// the code under test.
std::string hex_of(const std::vector<BYTE>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (BYTE b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

using Block = dotforge::OemPrivateBlock;
constexpr DWORD kSig = dotforge::kOemSignature;

// Comparing raw bytes works because the block is exactly four 32-bit words, with no padding that
// could differ.
bool same(const Block& a, const Block& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(FilterGraphics, WritesLowerCaseHexOfAtMost1024BytesPerCall) {
  std::vector<BYTE> big(1500);
  // Since 7 is odd, the products run through all 256 byte values before they repeat, so the
  // pattern covers every digit pair and shows a shift of a few bytes.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  const std::vector<BYTE> first1024(big.begin(), big.begin() + 1024);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    DWORD shortfall;
    std::string text;
    HRESULT hr;
  };
  // In the short write, two bytes become 4 characters and the fake reports 3, hence S_FALSE
  // although the whole text was recorded. The empty block offers 0 characters and 0 are reported,
  // which counts as success.
  const Case cases[] = {
      {"four bytes", {0x00, 0x0F, 0xA5, 0xFF}, 0, "000fa5ff", S_OK},
      {"1500 bytes give the first 1024", big, 0, hex_of(first1024), S_OK},
      {"empty block", {}, 0, "", S_OK},
      {"short write", {0x12, 0x34}, 1, "1234", S_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plugin = make_plugin();
    ComPtr<FakeDriver> driver(new FakeDriver);
    driver->shortfall = c.shortfall;
    ASSERT_EQ(S_OK, plugin->PublishDriverInterface(driver.get()));
    DEVOBJ dev;
    // FilterGraphics takes a non-const pointer, so the const case is copied. For the empty case
    // data() may be null, which the plug-in accepts with a length of 0.
    std::vector<BYTE> bytes = c.bytes;
    EXPECT_EQ(c.hr, plugin->FilterGraphics(&dev, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_EQ(1u, driver->writes.size());  // one call, one write
    EXPECT_EQ(c.text, driver->writes[0]);
  }
}

TEST(FilterGraphics, FailsWithoutThePublishedHelper) {
  auto plugin = make_plugin();
  // A valid byte and length leave the missing helper as the one reason to fail, and E_FAIL tells
  // it apart from the E_POINTER of a missing buffer.
  BYTE b = 0xAA;
  DEVOBJ dev;
  EXPECT_EQ(E_FAIL, plugin->FilterGraphics(&dev, &b, 1));
}

TEST(GetInfo, AnswersSignatureAndVersionInFourBytes) {
  struct Case {
    DWORD mode;
    DWORD size;
    bool with_buffer;
    bool with_needed;
    HRESULT hr;
    DWORD needed;
    DWORD error;  // last error after a failure
    DWORD value;  // written on success
  };
  // A needed value of 99 means the call left it untouched: a refused mode or a null pointer
  // returns before the size is stored, whereas a missing or short buffer still reports 4.
  const Case cases[] = {
      {OEMGI_GETSIGNATURE, 4, true, true, S_OK, 4, 0, kSig},
      {OEMGI_GETVERSION, 8, true, true, S_OK, 4, 0, 1},
      {OEMGI_GETSIGNATURE, 2, true, true, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
      {OEMGI_GETVERSION, 4, false, true, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
      {OEMGI_GETINTERFACEVERSION, 4, true, true, E_FAIL, 99, ERROR_INVALID_PARAMETER, 0},
      {OEMGI_GETSIGNATURE, 4, true, false, E_FAIL, 99, ERROR_INVALID_PARAMETER, 0},
  };
  auto plugin = make_plugin();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size);
    DWORD value = 0, needed = 99;
    // Cleared for each case, so an error code seen afterwards was set by this call and a success
    // must leave 0.
    platform::set_last_error(0);
    EXPECT_EQ(c.hr, plugin->GetInfo(c.mode, c.with_buffer ? &value : nullptr, c.size, c.with_needed ? &needed : nullptr));
    EXPECT_EQ(c.needed, needed);
    EXPECT_EQ(c.error, platform::last_error());
    EXPECT_EQ(c.value, value);
  }
}

TEST(DevMode, SizesDefaultsConvertsAndMerges) {
  const Block defaults{{16, kSig, 1}, 0};
  struct Case {
    const char* name;
    DWORD mode;
    Block in;
    Block out_before;
    Block out_after;
  };
  // The shorter block has sizes 8 and 16, so 8 bytes are copied: the size and signature arrive,
  // the 42 does not, and data is 0 because it was cleared before the copy. The foreign convert has
  // unequal signatures, so nothing is copied. The foreign merge has equal ones and copies 3 bytes,
  // which the defaults then overwrite.
  const Case cases[] = {
      {"default", OEMDM_DEFAULT, {}, {{0, 0, 0}, 77}, defaults},
      {"convert keeps the own block's data", OEMDM_CONVERT, {{16, kSig, 5}, 42}, {{16, kSig, 1}, 9}, {{16, kSig, 1}, 42}},
      {"convert of a shorter block copies its head only", OEMDM_CONVERT, {{8, kSig, 5}, 42}, {{16, kSig, 3}, 9},
       {{16, kSig, 1}, 0}},
      {"convert of a foreign block", OEMDM_CONVERT, {{16, 0x1234, 5}, 42}, {{3, 0x5678, 7}, 9}, {{16, kSig, 1}, 0}},
      {"merge of a foreign block", OEMDM_MERGE, {{16, 0x1234, 5}, 42}, {{3, 0x1234, 7}, 9}, defaults},
      {"merge of the own block", OEMDM_MERGE, {{16, kSig, 1}, 42}, {{16, kSig, 1}, 9}, defaults},
  };
  auto plugin = make_plugin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Blocks of exactly their own size on the heap: any copy past them is caught.
    auto in = std::make_unique<Block>(c.in);
    auto out = std::make_unique<Block>(c.out_before);
    OEMDMPARAM p;
    p.pOEMDMIn = in.get();
    p.pOEMDMOut = out.get();
    p.cbBufSize = sizeof(Block);
    EXPECT_EQ(S_OK, plugin->DevMode(c.mode, &p));
    EXPECT_TRUE(same(c.out_after, *out)) << out->header.dwSize << " " << out->header.dwSignature << " "
                                         << out->header.dwVersion << " " << out->data;
  }
  // The size query touches neither block, so the parameter goes in without setting them.
  OEMDMPARAM size_param;
  EXPECT_EQ(S_OK, plugin->DevMode(OEMDM_SIZE, &size_param));
  EXPECT_EQ(16u, size_param.cbBufSize);
}

TEST(DevMode, ConvertNeverCopiesMoreThanTheBlockWhateverItsSizeClaims) {
  auto plugin = make_plugin();
  // Both size fields claim 0xFFFFFFFF, so the smaller of the two sets no useful bound and the
  // block's own 16 bytes must limit the copy. The 42 in the result shows that the copy did happen.
  auto in = std::make_unique<Block>(Block{{0xFFFFFFFF, kSig, 5}, 42});
  auto out = std::make_unique<Block>(Block{{0xFFFFFFFF, kSig, 1}, 9});
  OEMDMPARAM p;
  p.pOEMDMIn = in.get();
  p.pOEMDMOut = out.get();
  EXPECT_EQ(S_OK, plugin->DevMode(OEMDM_CONVERT, &p));
  EXPECT_TRUE(same(Block{{16, kSig, 1}, 42}, *out));
}

TEST(DevMode, RefusesBadModesAndMissingParameters) {
  auto plugin = make_plugin();
  OEMDMPARAM p;
  // These two values lie just below and just above the accepted range of modes.
  for (DWORD mode : {0u, 5u}) {
    platform::set_last_error(0);
    EXPECT_EQ(E_FAIL, plugin->DevMode(mode, &p)) << mode;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, platform::last_error());
  }
  platform::set_last_error(0);
  EXPECT_EQ(E_FAIL, plugin->DevMode(OEMDM_SIZE, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, platform::last_error());
  // Defaults with nowhere to write them are not reported as written.
  EXPECT_EQ(E_FAIL, plugin->DevMode(OEMDM_DEFAULT, &p));
  // Converting with a block missing does nothing.
  Block out{{1, 2, 3}, 4};
  // The input block is still missing. The values 1, 2, 3 and 4 match no valid header, so even a
  // correction of the size, signature or version alone would show.
  p.pOEMDMOut = &out;
  EXPECT_EQ(S_OK, plugin->DevMode(OEMDM_CONVERT, &p));
  EXPECT_TRUE(same(Block{{1, 2, 3}, 4}, out));
}

TEST(Plugin, ImplementsOnlyCommandCallbackAndFilterGraphics) {
  auto plugin = make_plugin();
  // The near misses pin an exact comparison: a different case, a longer name and an empty name are
  // all refused.
  const std::pair<const char*, HRESULT> cases[] = {{"FilterGraphics", S_OK},   {"CommandCallback", S_OK},
                                                   {"ImageProcessing", S_FALSE}, {"filtergraphics", S_FALSE},
                                                   {"FilterGraphicsX", S_FALSE}, {"", S_FALSE}};
  for (auto [name, hr] : cases) EXPECT_EQ(hr, plugin->GetImplementedMethod(name)) << name;

  // Null arguments will do, because these methods answer without looking at them.
  EXPECT_EQ(E_NOTIMPL, plugin->ImageProcessing(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(E_NOTIMPL, plugin->DriverDMS(nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(E_NOTIMPL, plugin->WritePrinter(nullptr, nullptr, 0, nullptr));
  // Starts at 5 so that the 0 checked below must have been written by the callback.
  INT result = 5;
  EXPECT_EQ(S_OK, plugin->CommandCallback(nullptr, 1, 0, nullptr, &result));
  EXPECT_EQ(0, result);
}

TEST(Plugin, DriverAndDeviceLifecycle) {
  auto plugin = make_plugin();
  // These failed attempts come first on purpose: they must leave no helper behind, or the real
  // driver published below would be ignored.
  ComPtr<NotADriver> stranger(new NotADriver);
  EXPECT_EQ(E_FAIL, plugin->PublishDriverInterface(stranger.get()));
  EXPECT_EQ(E_FAIL, plugin->PublishDriverInterface(nullptr));

  ComPtr<FakeDriver> driver(new FakeDriver), other(new FakeDriver);
  ASSERT_EQ(S_OK, plugin->PublishDriverInterface(driver.get()));
  EXPECT_EQ(S_OK, plugin->PublishDriverInterface(other.get()));  // the first one stays
  // The fields start with non-zero values and some non-null pointer, so the version, 0 and null
  // checked below must come from EnableDriver.
  DRVENABLEDATA data{7, 3, &data};
  EXPECT_EQ(S_OK, plugin->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof data, &data));
  EXPECT_EQ(0x00010000u, data.iDriverVersion);
  EXPECT_EQ(0u, data.c);
  EXPECT_EQ(nullptr, data.pdrvfn);

  DEVOBJ dev;
  // The device block is stored straight into dev.pdevOEM, the field from which DisablePDEV later
  // takes and frees it.
  ASSERT_EQ(S_OK, plugin->EnablePDEV(&dev, u"Lumo", &data, &dev.pdevOEM));
  EXPECT_NE(nullptr, dev.pdevOEM);
  EXPECT_EQ(S_OK, plugin->ResetPDEV(&dev, &dev));
  BYTE b = 0x5A;
  EXPECT_EQ(S_OK, plugin->FilterGraphics(&dev, &b, 1));
  EXPECT_EQ(1u, driver->writes.size());
  EXPECT_TRUE(other->writes.empty());
  EXPECT_EQ(S_OK, plugin->DisablePDEV(&dev));  // a leak of the device block shows in the sanitizer
  EXPECT_EQ(nullptr, dev.pdevOEM);

  // DisableDriver gives the helper back: our reference is then the only one.
  EXPECT_EQ(S_OK, plugin->DisableDriver());
  // The extra AddRef is there so that Release can report the count that remains: 1 is the test's
  // own pointer, and 2 would mean the plug-in still held the helper.
  driver->AddRef();
  EXPECT_EQ(1u, driver->Release());
}

TEST(ClassObject, AnswersItsClassAndInterfacesOnly) {
  // Starts as a non-null value that is never dereferenced, so the null seen below proves that a
  // refused class clears the output.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_POINTER, dotforge::get_class_object(CLSID_OEMRENDER, IID_IClassFactory, nullptr));
  // Class and interface identifiers have the same type, so an interface identifier can stand in
  // for a class the module does not serve.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, dotforge::get_class_object(IID_IClassFactory, IID_IClassFactory, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(E_NOINTERFACE, dotforge::get_class_object(CLSID_OEMRENDER, IID_IPrintOemUni2, &object));

  ComPtr<IClassFactory> factory;
  // Asked for as IUnknown but kept as an IClassFactory pointer, so the calls below rely on the
  // object handing out the same pointer for both interfaces.
  ASSERT_EQ(S_OK, dotforge::get_class_object(CLSID_OEMRENDER, IID_IUnknown, factory.put_void()));
  ComPtr<IUnknown> plugin;
  // Just its being non-null matters, since CreateInstance refuses an outer object without calling
  // it.
  ComPtr<IClassFactory> outer(new NotADriver);
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer.get(), IID_IUnknown, plugin.put_void()));
  // Here the plug-in is created and then destroyed again, because the interface asked for belongs
  // to the driver's side.
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IPrintOemDriverUni, plugin.put_void()));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, plugin.put_void()));
  ComPtr<IPrintOemUni2> uni2;
  EXPECT_EQ(S_OK, plugin.As(&uni2));
  ComPtr<IClassFactory> not_offered;
  EXPECT_EQ(E_NOINTERFACE, plugin.As(&not_offered));
  EXPECT_FALSE(not_offered);
}

TEST(ClassObject, ModuleUnloadsOnlyWithoutObjectsAndLocks) {
  // The counters are shared by the whole process, so this also fails if a test that ran earlier
  // left a plug-in object or a lock behind.
  ASSERT_EQ(S_OK, dotforge::can_unload_now());
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, dotforge::get_class_object(CLSID_OEMRENDER, IID_IClassFactory, factory.put_void()));
  EXPECT_EQ(S_OK, dotforge::can_unload_now());  // a factory alone holds nothing
  ComPtr<IPrintOemUni2> a, b;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPrintOemUni2, a.put_void()));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPrintOemUni2, b.put_void()));
  EXPECT_EQ(S_FALSE, dotforge::can_unload_now());
  a.reset();
  // One of the two objects is gone, but the other still keeps the module in use.
  EXPECT_EQ(S_FALSE, dotforge::can_unload_now());
  b.reset();
  EXPECT_EQ(S_OK, dotforge::can_unload_now());
  // With no plug-in object left, the lock alone must hold the module.
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, dotforge::can_unload_now());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, dotforge::can_unload_now());
}

TEST(SharedObject, ServesThePluginThroughItsExports) {
  platform::InprocServer module;
  ASSERT_TRUE(module.load(DOTFORGE_MODULE));
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, module.get_class_object(CLSID_OEMRENDER, IID_IClassFactory, factory.put_void()));
  ComPtr<IPrintOemUni2> plugin;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPrintOemUni2, plugin.put_void()));
  // The factory is not counted as a user of the module, so its pointer has to be dropped before
  // the unload; a later Release would run code that is no longer loaded. The plug-in must keep
  // working without it.
  factory.reset();
  ComPtr<FakeDriver> driver(new FakeDriver);
  ASSERT_EQ(S_OK, plugin->PublishDriverInterface(driver.get()));
  // The byte 0x01 checks that a zero high nibble is still written: the text is "c001", not "c01".
  BYTE bytes[] = {0xC0, 0x01};
  DEVOBJ dev;
  EXPECT_EQ(S_OK, plugin->FilterGraphics(&dev, bytes, 2));
  ASSERT_EQ(1u, driver->writes.size());
  EXPECT_EQ("c001", driver->writes[0]);
  EXPECT_EQ(S_FALSE, module.can_unload_now());
  // The last Release runs the destructor inside the module, which also gives the helper back, so
  // it has to come before the unload. The object count is then 0 and the unload succeeds.
  plugin.reset();
  EXPECT_TRUE(module.unload_if_unused());
}
