// Password records stay out of the port's log lines.
#include "line_log.h"

#include <gtest/gtest.h>

#include "pelk_test_support.h"

namespace {

TEST(PelkLineLog, PasswordRecordsAreMasked) {
  struct Case {
    std::u16string line, logged;
  };
  const Case cases[] = {
      {u"<SOH>D051010096DD000E910C00529725000541424344450040 02<ETX>p",
       u"<SOH>D051010096DD000E910C005297250005************40 02<ETX>p"},
      {u"D0510101977000024142", u"D051010197700002****"},
      {u"D05101019725000041", u"D05101019725000041"},       // empty record: nothing to hide
      {u"D0510101972500FF4142", u"D0510101972500FF****"},   // count beyond the text: to its end
      {u"D05101019725", u"D05101019725"},                   // no count
      {u"D05101019725zz414243", u"D05101019725zz414243"},   // no hex count
      {u"905101004601001202A80000000002A9", u"905101004601001202A80000000002A9"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nsKelvPelkDriver::MaskPasswordRecords(c.line), c.logged) << pelktest::Narrow(c.line);
}

}  // namespace
