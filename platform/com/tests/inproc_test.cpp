// In-process servers: loading, class objects, unloading, and creation through the
// InprocServer32 registration.
#include <gtest/gtest.h>

#include "platform/apartment.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/inproc_server.h"
#include "platform/test_root.h"
#include "server_test_support.h"
#include "test_object.h"

using namespace platform;

namespace {
// Takes one in-process module through two ways in: loaded by hand through InprocServer, and
// created by CLSID through a registration. The first test goes from class object to instance to
// unload, asking along the way whether the module may go. The second registers the same file under
// a TestRoot, then creates and releases the object between CoInitializeEx and CoUninitialize.
std::string module_path() { return test_support::tests_dir() + "/com_test_inproc.so"; }
}  // namespace

TEST(InprocServer, ServesItsClassAndUnloadsWhenUnused) {
  InprocServer server;
  ASSERT_TRUE(server.load(module_path()));
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, server.get_class_object(CLSID_Unregistered, IID_IClassFactory, factory.put_void()));
  ASSERT_EQ(S_OK, server.get_class_object(CLSID_TestObject, IID_IClassFactory, factory.put_void()));
  ComPtr<ITestObject> obj;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, ITestObject::iid, obj.put_void()));
  LONG sum = 0;
  EXPECT_EQ(S_OK, obj->Add(2, 3, &sum));
  EXPECT_EQ(5, sum);
  // The object and the factory are both held here, so an unload would unmap the code their
  // pointers lead to.
  EXPECT_EQ(S_FALSE, server.can_unload_now());
  EXPECT_FALSE(server.unload_if_unused());
  obj.reset();
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, server.can_unload_now());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  // Must come before the unload: a Release after it would call into unmapped code.
  factory.reset();
  EXPECT_EQ(S_OK, server.can_unload_now());
  EXPECT_TRUE(server.unload_if_unused());

  InprocServer missing;
  EXPECT_FALSE(missing.load(test_support::tests_dir() + "/no_such_module.so"));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, last_error());
}

TEST(InprocServer, CreatedThroughItsRegistration) {
  TestRoot root;
  ClassRegistration r;
  r.clsid = CLSID_TestObject;
  r.description = "TestObject Class";
  r.inproc_server = module_path();
  r.threading_model = "Both";
  ASSERT_EQ(ERROR_SUCCESS, register_class(r));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    // The block releases the object before the libraries are freed and COM is shut down.
    ComPtr<ITestObject> obj;
    ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_INPROC_SERVER, &obj));
    DWORD pid = 0;
    LONG live = 0, serial = 0;
    EXPECT_EQ(S_OK, obj->GetInfo(&pid, &live, &serial));
    // An equal process id shows that the object lives in this process.
    EXPECT_EQ(static_cast<DWORD>(::getpid()), pid);
    ComPtr<ITestObject> none;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, create_instance(CLSID_Unregistered, CLSCTX_INPROC_SERVER, &none));
  }
  CoFreeUnusedLibraries();
  CoUninitialize();
}
