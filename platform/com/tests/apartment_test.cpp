// Joining the apartment, injected failures, the thread message queue that ends a
// server's loop, and the owner of a reference.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "platform/apartment.h"
#include "platform/errors.h"
#include "platform/com_runtime.h"
#include "platform/message_queue.h"
#include "test_object.h"

using namespace platform;

TEST(Apartment, JoinCountsModesAndInjectedFailure) {
  std::thread([] {
    ComPtr<ITestObject> p;
    EXPECT_EQ(CO_E_NOTINITIALIZED, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &p));
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CoUninitialize();
    CoUninitialize();
    com::set_initialize_failure(E_UNEXPECTED);
    EXPECT_EQ(E_UNEXPECTED, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    com::set_initialize_failure(S_OK);
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
  }).join();
}

TEST(Apartment, ClassesRegisteredInTheProcessAreCreatedDirectly) {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ComModule module;
  auto* factory = new ClassFactory<TestObject>(&module);
  ComPtr<IClassFactory> f(factory);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_TestObject, f.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  DWORD second = 0;
  EXPECT_EQ(CO_E_OBJISREG, CoRegisterClassObject(CLSID_TestObject, f.get(), CLSCTX_INPROC_SERVER, 1, &second));
  {
    ComPtr<ITestObject> a, b;
    ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_ALL, &a));
    ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_ALL, &b));
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(2, module.GetLockCount());
    IUnknown* outer = a.get();
    void* p = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_TestObject, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
  }
  EXPECT_EQ(0, module.GetLockCount());
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
  EXPECT_EQ(CO_E_OBJNOTREG, CoRevokeClassObject(cookie));
  CoUninitialize();
}

namespace {
ComModule* g_watched_module = nullptr;
LONG g_count_in_destructor = -1;

// An object that notes the module's count while it is being destroyed.
class WatchingObject : public TestObject {
 public:
  ~WatchingObject() override { g_count_in_destructor = g_watched_module->GetLockCount(); }
};
}  // namespace

TEST(ClassFactory, ModuleLockOutlivesTheObjectsDestruction) {
  ComModule module;
  g_watched_module = &module;
  ComPtr<IClassFactory> factory(new ClassFactory<WatchingObject>(&module));
  ComPtr<ITestObject> object;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, ITestObject::iid, reinterpret_cast<void**>(object.put())));
  EXPECT_EQ(1, module.GetLockCount());
  object = nullptr;
  // A server that quits at count 0 must not see 0 while the object still tears down.
  EXPECT_EQ(1, g_count_in_destructor);
  EXPECT_EQ(0, module.GetLockCount());
}

TEST(ClassFactory, AServerThatHasBegunToEndMakesNoObject) {
  // A module whose last lock went and which quits refuses new objects.
  class EndingModule : public ComModule {
   public:
    bool TryLock() override { return false; }
  } module;
  ComPtr<IClassFactory> factory(new ClassFactory<TestObject>(&module));
  ComPtr<ITestObject> object;
  EXPECT_EQ(CO_E_SERVER_STOPPING,
            factory->CreateInstance(nullptr, ITestObject::iid, reinterpret_cast<void**>(object.put())));
  EXPECT_FALSE(object);
  EXPECT_EQ(0, module.GetLockCount());
}

TEST(MessageQueue, QuitPostedFromAnotherThreadEndsTheLoop) {
  DWORD loop_thread = 0;
  std::atomic<int> seen{0};
  std::atomic<bool> ready{false};
  std::thread loop([&] {
    loop_thread = GetCurrentThreadId();
    MSG m;
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    ready = true;
    while (GetMessage(&m)) {
      if (m.message == WM_USER + 1) seen += static_cast<int>(m.wParam);
    }
    EXPECT_EQ(WM_QUIT, m.message);
    EXPECT_EQ(3u, m.wParam);
  });
  while (!ready) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessage(loop_thread, WM_USER + 1, 5, 0));
  EXPECT_TRUE(PostThreadMessage(loop_thread, WM_QUIT, 3, 0));
  loop.join();
  EXPECT_EQ(5, seen.load());
  EXPECT_FALSE(PostThreadMessage(0, WM_QUIT, 0, 0));
}

TEST(Hresult, TextsAndWin32Codes) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_EQ(S_OK, HRESULT_FROM_WIN32(0));
  EXPECT_EQ("Class not registered.", hresult_text(REGDB_E_CLASSNOTREG));
  EXPECT_EQ(error_text(ERROR_FILE_NOT_FOUND), hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  EXPECT_EQ("", hresult_text(155));
  EXPECT_TRUE(SUCCEEDED(155));
  EXPECT_TRUE(FAILED(E_FAIL));
}

namespace {
enum class Assignment { Copy, Move, Clear };
// Assignments as a template makes them where the pointer's type does not depend on
// the template's parameters (a call wrapper that lets go of its server, say).
template <class Kind>
void Assign(ComPtr<ITestObject>& to, ComPtr<ITestObject>& from, Kind kind) {
  if (kind == Kind::Copy) to = from;
  if (kind == Kind::Move) to = std::move(from);
  if (kind == Kind::Clear) to = {};
}
}  // namespace

// Each assignment releases the reference it replaces: a reference dropped without
// its release keeps the object (and a proxy's connection) for ever.
TEST(ComPtr, AssignmentsInATemplateReleaseWhatTheyReplace) {
  const LONG before = g_test_objects_live;
  ComPtr<ITestObject> a(new TestObject), b(new TestObject), c(new TestObject);
  ASSERT_EQ(before + 3, g_test_objects_live);
  Assign(a, b, Assignment::Copy);  // a's object ends; a and b share b's
  EXPECT_EQ(before + 2, g_test_objects_live);
  Assign(a, a, Assignment::Copy);  // itself: nothing changes
  EXPECT_EQ(b.get(), a.get());
  Assign(b, c, Assignment::Move);  // b lets go of the shared object, which a still holds
  EXPECT_EQ(before + 2, g_test_objects_live);
  EXPECT_FALSE(c);
  Assign(a, c, Assignment::Clear);
  EXPECT_EQ(before + 1, g_test_objects_live);
  Assign(b, c, Assignment::Clear);
  EXPECT_EQ(before, g_test_objects_live);
}
