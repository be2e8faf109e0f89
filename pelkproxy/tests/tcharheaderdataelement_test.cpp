// The header-data queue element: what each constructor holds, the copying
// getters' rule, and freeing every text exactly once (ASan sees a double free or
// a leak).
#include "pelkproxy/tcharheaderdataelement.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "pelkproxy/pelk_server.h"

namespace {

using nsKelvPelkProxy::CopyText;
using nsKelvPelkProxy::CTcharHeaderDataElement;
using nsKelvPelkProxy::TCHAR;

// Runs a table of constructor calls through one set of getter checks, then tests the copying
// getters and an explicit Delete() on their own. Null texts are turned into "<null>" so that a
// missing text and an empty one compare differently. Texts made with CopyText pass to the element,
// which frees them, while the device name is passed as a plain literal that the element must not
// free.
std::u16string Or(const TCHAR* t) { return t ? std::u16string(t) : u"<null>"; }

// Holds a factory instead of a finished element, so each element is built inside the loop and
// owned by one unique_ptr there.
struct Case {
  const char* name;
  std::function<CTcharHeaderDataElement*()> make;
  std::u16string header, data, headerData, handle, deviceName;
  std::int32_t deviceNr, type;
};

TEST(TcharHeaderDataElement, EachConstructorHoldsItsFields) {
  const TCHAR* dev = u"Mirex";
  // Rows without a number and name expect 0 and "Undefined". Rows with separate header and data
  // expect type 0, the others the type they passed in.
  const Case cases[] = {
      {"header,data,handle", [] { return new CTcharHeaderDataElement(CopyText(u"H"), CopyText(u"D"), CopyText(u"Q1")); },
       u"H", u"D", u"<null>", u"Q1", u"Undefined", 0, 0},
      {"header,data,handle,nr,name",
       [&] { return new CTcharHeaderDataElement(CopyText(u"H"), CopyText(u"D"), CopyText(u"Q1"), 7, dev); }, u"H", u"D",
       u"<null>", u"Q1", u"Mirex", 7, 0},
      {"header,data", [] { return new CTcharHeaderDataElement(CopyText(u"H"), CopyText(u"D")); }, u"H", u"D", u"<null>",
       u"<null>", u"Undefined", 0, 0},
      {"header,data,nr,name", [&] { return new CTcharHeaderDataElement(CopyText(u"H"), CopyText(u"D"), 3, dev); }, u"H",
       u"D", u"<null>", u"<null>", u"Mirex", 3, 0},
      {"headerData,type,handle", [] { return new CTcharHeaderDataElement(CopyText(u"HD"), 1, CopyText(u"Q2")); },
       u"<null>", u"<null>", u"HD", u"Q2", u"Undefined", 0, 1},
      {"headerData,type,handle,nr,name",
       [&] { return new CTcharHeaderDataElement(CopyText(u"HD"), 4, CopyText(u"Q2"), 9, dev); }, u"<null>", u"<null>",
       u"HD", u"Q2", u"Mirex", 9, 4},
      {"headerData,type", [] { return new CTcharHeaderDataElement(CopyText(u"HD"), 1); }, u"<null>", u"<null>", u"HD",
       u"<null>", u"Undefined", 0, 1},
      {"headerData,type,nr,name", [&] { return new CTcharHeaderDataElement(CopyText(u"HD"), 2, 5, dev); }, u"<null>",
       u"<null>", u"HD", u"<null>", u"Mirex", 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CTcharHeaderDataElement> e(c.make());
    EXPECT_EQ(Or(e->GetHeaderPtr()), c.header);
    EXPECT_EQ(Or(e->GetDataPtr()), c.data);
    EXPECT_EQ(Or(e->GetHeaderDataPtr()), c.headerData);
    EXPECT_EQ(Or(e->GetHandlePtr()), c.handle);
    // Needs no Or(): the name falls back to "Undefined" and is not expected to be null.
    EXPECT_EQ(std::u16string(e->GetDeviceName()), c.deviceName);
    EXPECT_EQ(e->GetDeviceNr(), c.deviceNr);
    EXPECT_EQ(e->GetHeaderDataTyp(), c.type);
    // Lengths count characters, not bytes: "H" gives 1 and "HD" gives 2, while a null text gives
    // 0. A new row with longer texts would need other expected values here.
    EXPECT_EQ(e->GetHeaderLength(), c.header == u"<null>" ? 0 : 1);
    EXPECT_EQ(e->GetHeaderDataLength(), c.headerData == u"<null>" ? 0 : 2);
  }
}

TEST(TcharHeaderDataElement, GettersHandOutOnlyIntoAnEmptyOutText) {
  CTcharHeaderDataElement e(CopyText(u"A?GW0C"), CopyText(u"8"));
  // Must start as null, because the getter fills only an empty out pointer.
  TCHAR* data = nullptr;
  e.GetData(&data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(data), u"8");
  EXPECT_NE(data, e.GetDataPtr());  // a copy, the element keeps its own

  // A pointer that already holds something is left alone, both its address and its characters, so
  // a caller's buffer is neither lost nor overwritten.
  TCHAR mine[] = u"keep";
  TCHAR* out = mine;
  e.GetData(&out);
  EXPECT_EQ(out, mine);
  EXPECT_EQ(std::u16string(mine), u"keep");

  TCHAR* none = nullptr;
  e.GetHeaderData(&none);  // the field is null: nothing handed out
  EXPECT_EQ(none, nullptr);
  // The copy handed out belongs to the caller and is an array, hence delete[].
  delete[] data;
}

TEST(TcharHeaderDataElement, DeleteFreesTheTextsAndKeepsHandleAndName) {
  auto e = std::make_unique<CTcharHeaderDataElement>(CopyText(u"H"), CopyText(u"D"), CopyText(u"Q"), 1, u"Dev");
  // Sets the freed pointers to null, which is what lets the destructor run later without freeing
  // them again.
  e->Delete();
  EXPECT_EQ(e->GetHeaderPtr(), nullptr);
  EXPECT_EQ(e->GetDataPtr(), nullptr);
  EXPECT_EQ(std::u16string(e->GetHandlePtr()), u"Q");
  EXPECT_EQ(std::u16string(e->GetDeviceName()), u"Dev");
  // A null name brings back the default text, so the getter's result can still be turned into a
  // string.
  e->SetDeviceName(nullptr);
  EXPECT_EQ(std::u16string(e->GetDeviceName()), u"Undefined");
  e.reset();  // the destructor frees handle and nothing twice
}

}  // namespace
