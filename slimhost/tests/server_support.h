// Fixture of the tests of the server's class: a machine root with
// CorvelDrvDev58.ini, the process's default configuration and device manager,
// objects of the class as a client connection gets them, and request strings.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/default_configuration.h"
#include "device/lumo58_device_mgr.h"
#include "platform/bstr.h"
#include "platform/com_object.h"
#include "platform/files.h"
#include "server/slimhost_communication.h"
#include "slim_test_support.h"
#include "tavo_tel_converter.h"

class SlimServerTest : public SlimTest {
 protected:
  // Writes the settings file; the process parts are built with `settings` in place.
  void StartProcess(const std::string& settings) {
    WriteSettings(settings);
    process_ = std::make_unique<CSlimhostProcess>();
  }
  void TearDown() override { process_.reset(); }

  static void WriteSettings(const std::string& settings) {
    const std::string file = SlimDeviceFilePath();
    ASSERT_FALSE(file.empty());
    platform::create_directories(file.substr(0, file.rfind('\\')));
    ASSERT_TRUE(platform::write_file_atomic(file, settings));
  }

  // A new object of the class, as the class object makes one for a connection.
  static platform::ComPtr<ISlimhostCommunication> NewObject() {
    platform::ComPtr<IClassFactory> factory(new platform::ClassFactory<CSlimhostCommunication>(nullptr));
    platform::ComPtr<ISlimhostCommunication> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, ISlimhostCommunication::iid, object.put_void()), S_OK);
    return object;
  }

  static CSlimhostCommunication* Impl(ISlimhostCommunication* object) {
    return static_cast<CSlimhostCommunication*>(object);
  }

  // Opens `device`; its state, and the handle in *handle.
  static LONG OpenDevice(ISlimhostCommunication* object, const char16_t* device, LONG* handle) {
    LONG state = -1;
    platform::Bstr name(device ? device : u"");
    platform::Bstr client(u"test client");
    EXPECT_EQ(object->Open(device ? name.get() : nullptr, client.get(), handle, &state), S_OK);
    return state;
  }

  // The COM string of a request.
  static platform::Bstr StringOf(const TelPtr& tel) {
    BSTR s = nullptr;
    EXPECT_EQ(TavoTelToBstr(tel.get(), &s), 0);
    return platform::Bstr::adopt(s);
  }
  static std::string BytesOf(BSTR s) {
    return s ? std::string(reinterpret_cast<const char*>(s), platform::SysStringByteLen(s)) : std::string();
  }

  std::unique_ptr<CSlimhostProcess> process_;
};
