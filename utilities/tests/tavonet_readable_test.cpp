/*
 * Checks the readable telegram form, where codes and fields are separated by |, in both
 * directions. The reader fills a map with records, and the builder walks such a map and writes the
 * text. They do not mirror each other fully: for commands of type D the builder puts the value
 * first and the reader expects the dimension first. Fixed rows cover each direction, a random
 * round trip joins them, and random characters probe the reader.
 */
#include <gtest/gtest.h>

#include <random>

#include "tavonet_support.h"

using namespace nsKelvUtilities;
using kelvtest::N;
using kelvtest::Rec;

TEST(TavoNetReadable, ReadsWorkedTexts) {
  kelvtest::CapturedLog log;
  // Reading goes on past the first item only if that item is a list, so WW0C|82|WT25|abc gives one
  // record. A leading ? or ! and outer blanks are dropped and line breaks vanish even inside a
  // value, but a blank within a field stays. The error depends on the place: AX01 alone is
  // KELV_UNKNOWN_COMMAND, inside a list KELV_COMMAND_RECORD. A command without its value field
  // ends in KELV_EXCEPTION.
  struct Case {
    const char16_t* text;
    std::int32_t result;
    std::vector<Rec> records;
  } cases[] = {
      {u"?WVDD|WW0C|82|WT25||LX02", 0,
       {{u"WVDD", u"", u""}, {u"WW0C", u"82", u""}, {u"WT25", u"", u""}, {u"LX02", u"", u""}}},
      {u"  WW0C|82|\r\n", 0, {{u"WW0C", u"82", u""}}},
      {u"WW0C| 82|", 0, {{u"WW0C", u" 82", u""}}},
      {u"!WW0C|8\r\n2", 0, {{u"WW0C", u"82", u""}}},
      {u"LX02", 0, {{u"LX02", u"", u""}}},
      {u"WW0C", KELV_EXCEPTION, {}},
      {u"WW0", KELV_NOT_SUPPORTED, {}},
      {u"|WW0C", KELV_NOT_SUPPORTED, {}},
      {u"", 0, {}},
      {u" \r\n ", 0, {}},
      {u"WW0C|82|WT25|abc", 0, {{u"WW0C", u"82", u""}}},
      {u"LV01|WW0C|82", 0, {{u"LV01", u"", u""}, {u"WW0C", u"82", u""}}},
      {u"LV01|WW0CC|1|LX02", KELV_COMMAND_LENGTH, {{u"LV01", u"", u""}}},
      {u"LV01|LX02|LX02", 0, {{u"LV01", u"", u""}, {u"LX02", u"", u""}, {u"LX02", u"", u""}}},
      {u"LV01|LX02|", 0, {{u"LV01", u"", u""}, {u"LX02", u"", u""}}},
      {u"LV01", 0, {{u"LV01", u"", u""}}},  // a list code alone: nothing remains behind it
      {u"LV01|", 0, {{u"LV01", u"", u""}}},
      {u"GD01|3|1500|", 0, {{u"GD01", u"1500", u"3"}}},
      {u"WM01|7|", 0, {{u"WM01", u"7", u""}}},
      {u"AX01|", KELV_UNKNOWN_COMMAND, {}},
      {u"LV01|AX01|LX02", KELV_COMMAND_RECORD, {{u"LV01", u"", u""}}},
      {u"LV01|WW0C|1|XX", 0, {{u"LV01", u"", u""}, {u"WW0C", u"1", u""}}},
  };
  for (const auto& c : cases) {
    CTavoNet codec;
    kelvtest::Records records(codec);
    EXPECT_EQ(codec.ParseTavoNetTelegramAscii(c.text, &records.map), c.result) << N(c.text);
    // Records read before an error remain in the map, so a refused text can still leave a list
    // record behind.
    EXPECT_EQ(records.list(), c.records) << N(c.text);
  }
  EXPECT_FALSE(log.lines_with("Unknown TavoNet-command >AX01<").empty());
  EXPECT_FALSE(log.lines_with("Exception").empty());
}

namespace {
// Returns void because the ASSERT macros need that. A failed ASSERT leaves just this helper, not
// the calling test.
void Fill(CTavoNet& codec, CKelvIndexPointerMap& map, const std::vector<Rec>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    TavoNetTelegramData* r = nullptr;
    ASSERT_EQ(codec.AllocateTavoNetTelegramData(&r), 0);
    *r = {records[i].command, records[i].value, records[i].dimension};
    // The index as key keeps the records in list order, and the map's owner frees them later.
    map.Insert(std::int32_t(i), r);
  }
}
}  // namespace

TEST(TavoNetReadable, BuildsTexts) {
  kelvtest::CapturedLog log;
  // A record that cannot be written is left out and building goes on, but the result stays
  // KELV_NOT_SUPPORTED: AX01 followed by WW0C still yields WW0C|1. WM01 is such a case, although
  // the reader accepts it. An empty text value keeps its separator, as in WT01|.
  struct Case {
    std::vector<Rec> records;
    std::int32_t result;
    const char16_t* text;
  } cases[] = {
      {{{u"WW0C", u"82", u""}, {u"LX02", u"", u""}}, 0, u"WW0C|82|LX02"},
      {{{u"GD01", u"1500", u"3"}}, 0, u"GD01|1500|3"},
      {{{u"AX01", u"", u""}}, KELV_NOT_SUPPORTED, u""},
      {{{u"AX01", u"", u""}, {u"WW0C", u"1", u""}}, KELV_NOT_SUPPORTED, u"WW0C|1"},
      {{{u"WM01", u"1", u""}, {u"WT01", u"", u""}}, KELV_NOT_SUPPORTED, u"WT01|"},
      {{}, 0, u""},
  };
  for (const auto& c : cases) {
    CTavoNet codec;
    kelvtest::Records records(codec);
    Fill(codec, records.map, c.records);
    std::u16string text;
    EXPECT_EQ(codec.BuildTavoNetTelegramAscii(&records.map, text), c.result);
    EXPECT_EQ(text, c.text);
  }
  // The result code does not tell an unknown command from one that is not implemented; the log
  // does.
  EXPECT_FALSE(log.lines_with("Unknown TavoNet command: Command: >AX01<").empty());
  EXPECT_FALSE(log.lines_with("Not implemented TavoNet command found: Command: >WM01<").empty());
}

TEST(TavoNetReadable, RandomListsRoundTrip) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  std::mt19937 random(164);
  const char16_t* codes[] = {u"WW0C", u"GL01", u"WT25", u"YD02", u"LX01", u"EV03"};
  for (int round = 0; round < 200; ++round) {
    // The list opens with WVDD, since otherwise the reader would stop after one record.
    std::vector<Rec> list{{u"WVDD", u"", u""}};
    int items = int(random() % 6);
    for (int i = 0; i < items; ++i) {
      Rec r{codes[random() % std::size(codes)], u"", u""};
      // The type decides which fields are filled. For the codes of type X and V both stay empty,
      // because the reader expects no field there and would take one for the next command.
      char type = TavoNetVocabularyType(r.command);
      if (type == 'W' || type == 'L' || type == 'D') r.value = kelvtest::Widen(std::to_string(random() % 100000));
      if (type == 'D') r.dimension = kelvtest::Widen(std::to_string(random() % 100));
      if (type == 'T')
        for (int k = int(random() % 5); k > 0; --k) r.value.push_back(char16_t(u'a' + random() % 26));
      list.push_back(r);
    }
    list.push_back({u"LX02", u"", u""});
    kelvtest::Records built(codec), read(codec);
    Fill(codec, built.map, list);
    std::u16string text;
    ASSERT_EQ(codec.BuildTavoNetTelegramAscii(&built.map, text), 0);
    ASSERT_EQ(codec.ParseTavoNetTelegramAscii(text, &read.map), 0) << N(text);
    // The builder writes value|dimension, the reader reads dimension|value.
    for (auto& r : list)
      if (TavoNetVocabularyType(r.command) == 'D') std::swap(r.value, r.dimension);
    // After the swap the list holds what the reader returns: YD02|1500|3 comes back with dimension
    // 1500 and value 3.
    ASSERT_EQ(read.list(), list) << N(text);
  }
}

TEST(TavoNetReadable, SeededRandomInputFindsNothing) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  std::mt19937 random(4164);
  // The separator appears three times to make field boundaries common, and the last character of
  // the array, its closing zero, is never drawn.
  const char16_t alphabet[] = u"|||WVLXDTM0123GY?! \r\n";
  // Counts rounds that produced a record. Without it the test would also pass if each text were
  // refused at once.
  int withRecords = 0;
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    for (int i = int(random() % 30); i > 0; --i) text.push_back(alphabet[random() % (std::size(alphabet) - 1)]);
    kelvtest::Records records(codec);
    const std::int32_t result = codec.ParseTavoNetTelegramAscii(text, &records.map);
    // Every record read has its command; a refusal is one of the codec's codes
    // (a field read beyond the text's end is caught and answered -10004).
    for (const auto& r : records.list()) ASSERT_FALSE(r.command.empty()) << kelvtest::N(text);
    ASSERT_LE(result, 0) << kelvtest::N(text);
    withRecords += records.map.Size() > 0;
  }
  EXPECT_GT(withRecords, 0) << "the inputs reach the record readers";
}
