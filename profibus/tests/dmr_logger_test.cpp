// The service logger: line form, header, levels, tag, rotation with ".old" and
// ZIP archives, and the log copy.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "log/dmr_logger.h"
#include "log/zip_writer.h"
#include "platform/test_root.h"
#include "testkit/planted_file.h"

namespace profibus {
namespace {

namespace fs = std::filesystem;

// Checks the service logger by the bytes it leaves on disk: a test builds a logger with make on
// one path in a fresh root, logs through it, and reads the results back with read_all and
// unzip_single. Files are read in binary, so the \r\n line ends can be compared as written. A
// limit of 1000 bytes forces rotation after a few lines, while 10000000 keeps it out of the tests
// on form, levels and copying. The archive is parsed by hand, so a fault in the ZIP writer cannot
// hide behind a matching reader.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The single entry of an archive, inflated; empty when the archive is not one.
std::string unzip_single(const std::string& archive, std::string* name) {
  std::string z = read_all(archive);
  // 30 bytes is the fixed part of a ZIP local file header. A missing archive reads as an empty
  // string and ends here too.
  if (z.size() < 30 || z.compare(0, 4, "PK\3\4") != 0) return {};
  // Each char goes through uint8_t first; where char is signed, a byte of 0x80 or more would
  // otherwise spread its sign over the higher bits.
  auto u16 = [&](std::size_t o) { return unsigned(std::uint8_t(z[o])) | unsigned(std::uint8_t(z[o + 1])) << 8; };
  auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
  // The sizes are taken from the local header, so the archive must carry them there and not in a
  // descriptor behind the data.
  unsigned packed = u32(18), plain = u32(22), name_len = u16(26), extra = u16(28);
  *name = z.substr(30, name_len);
  std::string out(plain, '\0');
  z_stream s{};
  // Negative window bits select raw deflate, the form ZIP entries use, without zlib's own header
  // and checksum.
  inflateInit2(&s, -MAX_WBITS);
  s.next_in = reinterpret_cast<Bytef*>(z.data() + 30 + name_len + extra);
  s.avail_in = packed;
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = plain;
  // The output already has the full plain size, so one call with Z_FINISH must reach the end of
  // the stream; anything else counts as a broken archive.
  int rc = inflate(&s, Z_FINISH);
  inflateEnd(&s);
  if (rc != Z_STREAM_END || crc32(0, reinterpret_cast<const Bytef*>(out.data()), plain) != u32(14)) return {};
  return out;
}

class Logger : public ::testing::Test {
 protected:
  std::unique_ptr<DmrServiceLogger> make(int level, int size, int keep_old, int zips) {
    return std::make_unique<DmrServiceLogger>(file, level, size, keep_old, "", true, true, zips);
  }
  // Must stay declared before file, whose initialiser uses its path.
  platform::TestRoot root;
  std::string file = root.path() + "/profibus.log";
};

// The log folder may be shared: a link or a pipe in the log's place is neither
// written through nor waited on.
TEST_F(Logger, NothingPlantedInTheLogsPlaceIsWrittenThroughOrWaitedOn) {
  for (testkit::Planted kind : testkit::kPlantedKinds) {
    SCOPED_TRACE(testkit::PlantedName(kind));
    // Clears what the previous kind left in the log's place; for a link this removes the link and
    // not its target.
    fs::remove(file);
    testkit::PlantedFile planted(kind, file, root.path() + "/target");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(planted.RunsWithoutBlocking([&] {
      // Built inside the callback so that the logger's destruction is also covered by the check
      // for blocking.
      auto log = make(1, 10000000, 1, 0);
      EXPECT_FALSE(log->Open());
    }));
    // With no log file to write to, the refusal has to be reported on stderr.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(planted.Untouched());
    EXPECT_NE(said.find("profibus.log not written"), std::string::npos) << said;
  }
}

TEST_F(Logger, HeaderAndLineForm) {
  auto log = make(1, 10000000, 1, 0);
  ASSERT_TRUE(log->Open());
  log->SetTag("STA");
  log->Log(1, "Begin Start Server ...");
  std::string text = read_all(file);
  std::string rule(88, '-');
  std::string header = rule + "\r\n- Orvanta Profibus-Dienst 2.07  (build ID 0038)\r\n- DmrLogger, file: " + file +
                       ",\r\n- max size: 10000000, level: 1, old: yes\r\n" + rule + "\r\n";
  ASSERT_EQ(text.compare(0, header.size(), header), 0) << text;
  std::string line = text.substr(header.size());
  // "dd.mm.yyyy hh:mm:ss.mmm | STA | text"
  const std::string form = "99.99.9999 99:99:99.999 | STA | Begin Start Server ...\r\n";
  // Equal lengths are asserted first, because the loop indexes line by the positions of form. A 9
  // in the form accepts any digit; every other character must match as it is.
  ASSERT_EQ(line.size(), form.size()) << line;
  for (std::size_t i = 0; i < form.size(); ++i)
    EXPECT_TRUE(form[i] == '9' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == form[i])
        << line;
}

TEST_F(Logger, LevelsAndTags) {
  auto log = make(3, 10000000, 0, 0);
  ASSERT_TRUE(log->Open());
  log->Log(4, "dropped at three");
  log->Log(3, "untagged");
  log->SetTag("ABCDEF");
  // A tag is always three characters: longer ones are cut, shorter ones padded with blanks.
  EXPECT_EQ(log->GetTag(), "ABC");
  log->SetTag("A");
  EXPECT_EQ(log->GetTag(), "A  ");
  // 6 is refused without a change or a log line, so the level stays 3 and the later change reads
  // "from 3 to 4".
  log->SetLevel(6);
  EXPECT_EQ(log->GetLevel(), 3);
  log->SetLevel(4);
  log->Log(4, "kept at four %d", 42);
  log->Error("bad %s", "thing");
  std::string text = read_all(file);
  EXPECT_EQ(text.find("dropped at three"), std::string::npos);
  std::size_t at = text.find(" untagged\r\n");
  ASSERT_NE(at, std::string::npos);
  // Without a tag the text follows the time directly, with no bars and no empty tag column.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[at - 1])));  // one blank after the time
  EXPECT_NE(text.find("| A   | ---  Logger changed loglevel from 3 to 4.\r\n"), std::string::npos);
  EXPECT_NE(text.find("| A   | kept at four 42\r\n"), std::string::npos);
  EXPECT_NE(text.find("| ERR | bad thing\r\n"), std::string::npos);
  EXPECT_EQ(text.find("to 6"), std::string::npos);
}

TEST_F(Logger, RotationKeepsOldAndPacksArchivesInTurn) {
  auto log = make(5, 1000, 1, 3);
  ASSERT_TRUE(log->Open());
  std::vector<std::string> order;  // archives in the order they were written
  for (int i = 0; order.size() < 4 && i < 1000; ++i) {
    auto before = fs::file_size(file);
    log->Log(1, "line %d %s", i, std::string(60, 'x').c_str());
    // A smaller file after the call means that this very line reached the limit and caused the
    // rotation.
    if (fs::file_size(file) < before) {  // rotated
      // Packing may still be running when Log returns; reading the archives earlier could find
      // them missing or incomplete.
      log->WaitForPacking();
      for (const char* ending : {"-0.zip", "-1.zip", "-2.zip"}) {
        std::string name;
        std::string content = unzip_single(file + ending, &name);
        if (content.find("line " + std::to_string(i) + " ") != std::string::npos) {
          order.push_back(ending);
          EXPECT_EQ(name, "profibus.log.old");
          EXPECT_EQ(content.compare(0, 88, std::string(88, '-')), 0);
          EXPECT_TRUE(content.ends_with(std::string(60, 'x') + "\r\n"));  // the line at the limit is the last
        }
      }
      EXPECT_FALSE(fs::exists(file + ".old"));  // packed, then removed
      EXPECT_EQ(read_all(file).compare(0, 88, std::string(88, '-')), 0);
    }
  }
  // Numbering starts at 1 and wraps after three archives, so the fourth rotation overwrites
  // -1.zip, the oldest one.
  EXPECT_EQ(order, (std::vector<std::string>{"-1.zip", "-2.zip", "-0.zip", "-1.zip"}));
}

TEST_F(Logger, RotationWithoutKeepOldEmptiesTheFile) {
  auto log = make(5, 1000, 0, 3);
  ASSERT_TRUE(log->Open());
  // A line has over 70 bytes, so 40 of them pass the 1000-byte limit more than once.
  for (int i = 0; i < 40; ++i) log->Log(1, "line %d %s", i, std::string(40, 'y').c_str());
  EXPECT_LT(fs::file_size(file), 1000u);
  EXPECT_FALSE(fs::exists(file + ".old"));
  // Three archives are allowed here, but without an old file to keep there is nothing to pack.
  EXPECT_FALSE(fs::exists(file + "-1.zip"));
  std::string text = read_all(file);
  EXPECT_EQ(text.compare(0, 88, std::string(88, '-')), 0);
  EXPECT_EQ(text.find("line 0 "), std::string::npos);
}

TEST_F(Logger, KeepOldWithoutArchivesKeepsOneOldFile) {
  auto log = make(5, 1000, 1, 0);
  ASSERT_TRUE(log->Open());
  for (int i = 0; i < 100; ++i) log->Log(1, "line %d %s", i, std::string(40, 'z').c_str());
  // With zero archives the old file is not packed away, so it stays in place after a rotation.
  EXPECT_TRUE(fs::exists(file + ".old"));
  EXPECT_FALSE(fs::exists(file + "-0.zip"));
  EXPECT_NE(read_all(file + ".old").find("line"), std::string::npos);
}

TEST_F(Logger, CopyLogFailsWhenTheCopyExists) {
  auto log = make(1, 10000000, 1, 0);
  EXPECT_FALSE(log->CopyLog(".snd0", true));  // nothing open
  ASSERT_TRUE(log->Open());
  log->Log(1, "first");
  EXPECT_TRUE(log->CopyLog(".snd0", true));
  log->Log(1, "second");
  // An existing copy is not replaced: the missing "second" below shows that the first copy was
  // left as it was.
  EXPECT_FALSE(log->CopyLog(".snd0", true));
  std::string copy = read_all(file + ".snd0");
  EXPECT_NE(copy.find("first"), std::string::npos);
  EXPECT_EQ(copy.find("second"), std::string::npos);
}

TEST_F(Logger, LevelZeroWritesNoFileUnlessOpened) {
  auto log = make(0, 1000, 1, 0);
  // Level -1 is not above the logger's level 0, so it is the missing Open, not the level of the
  // message, that this checks.
  log->Log(-1, "nothing");
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace profibus
