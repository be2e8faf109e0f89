// Class and application registration: the keys written and removed.
#include <gtest/gtest.h>

#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/registry.h"
#include "platform/test_root.h"

using namespace platform;

// Registers one application id and one class, reads the resulting values back from
// HKEY_CLASSES_ROOT, then removes both and checks what is gone and what stays. The same two
// records drive registration and removal, so the keys taken away are derived from the same fields
// as the keys written. Steps that later checks depend on use ASSERT and end the test at once; the
// comparisons use EXPECT, so one run reports all mismatches.
TEST(Registration, WritesAndRemovesTheClassAndAppIdKeys) {
  TestRoot root;
  const CLSID clsid = make_guid(0x5C89FB69, 0x7FEC, 0x42BE, 0x8C, 0xDC, 0xE7, 0xEE, 0x28, 0xB4, 0xC6, 0xDD);
  const GUID app = make_guid(0x5D5D517C, 0x1A3E, 0x4541, 0xB5, 0xC8, 0xDB, 0x0C, 0x88, 0x99, 0xBD, 0x4E);
  const GUID lib = make_guid(0xAF17A526, 0x8B38, 0x4AAD, 0xB2, 0x65, 0xBB, 0xD9, 0x0D, 0xED, 0x5A, 0xCD);
  ClassRegistration c{clsid, "Thing Class", "Srv.Thing.1", "Srv.Thing", "/opt/srv/bin/srv", "", "", app, lib, true};
  AppIdRegistration a{app, "Srv", "Srv.EXE", "Interactive User"};
  ASSERT_EQ(ERROR_SUCCESS, register_app_id(a));
  ASSERT_EQ(ERROR_SUCCESS, register_class(c));

  // The registry form of clsid: of its eight trailing bytes the first two make the fourth group
  // and the other six the last, so 0x8C, 0xDC, 0xE7 and so on read 8CDC-E7EE28B4C6DD.
  const std::string key = "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}";
  struct Expect {
    std::string key, name, value;
  } expected[] = {
      {"Srv.Thing.1", "", "Thing Class"},
      {"Srv.Thing.1\\CLSID", "", "{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}"},
      {"Srv.Thing", "", "Thing Class"},
      {"Srv.Thing\\CurVer", "", "Srv.Thing.1"},
      {key, "", "Thing Class"},
      {key, "AppID", "{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}"},
      {key + "\\ProgID", "", "Srv.Thing.1"},
      {key + "\\VersionIndependentProgID", "", "Srv.Thing"},
      {key + "\\LocalServer32", "", "/opt/srv/bin/srv"},
      {key + "\\TypeLib", "", "{AF17A526-8B38-4AAD-B265-BBD90DED5ACD}"},
      {"AppID\\{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}", "", "Srv"},
      {"AppID\\{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}", "RunAs", "Interactive User"},
      {"AppID\\Srv.EXE", "AppID", "{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}"},
  };
  for (const auto& e : expected) {
    // Wrapping the expected text in an optional makes a missing value an ordinary mismatch,
    // printed with its key.
    EXPECT_EQ(std::optional<std::string>(e.value), reg_get_string(HKEY_CLASSES_ROOT, e.key, e.name)) << e.key;
  }
  RegKey programmable;
  // The table above compares values; this key is checked for its existence alone.
  EXPECT_EQ(ERROR_SUCCESS, programmable.open(HKEY_CLASSES_ROOT, key + "\\Programmable"));
  programmable.close();

  ASSERT_EQ(ERROR_SUCCESS, unregister_class(c));
  ASSERT_EQ(ERROR_SUCCESS, unregister_app_id(a));
  ASSERT_EQ(ERROR_SUCCESS, unregister_class(c));  // again: nothing left, no error
  for (const char* gone : {"Srv.Thing.1", "Srv.Thing", "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}",
                           "AppID\\Srv.EXE", "AppID\\{5D5D517C-1A3E-4541-B5C8-DB0C8899BD4E}"}) {
    RegKey k;
    // The exact code matters, since a key that failed to open for another reason might still
    // exist.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, k.open(HKEY_CLASSES_ROOT, gone)) << gone;
  }
  RegKey still;
  // Removal must stop at the subkeys of this class and application, because other registrations
  // share these two parents.
  EXPECT_EQ(ERROR_SUCCESS, still.open(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_EQ(ERROR_SUCCESS, still.open(HKEY_CLASSES_ROOT, "AppID"));
}
