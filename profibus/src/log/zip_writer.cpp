// ZIP format: local file header, deflated data, central directory entry, end
// record; little-endian fields; DOS time of the file's modification.
#include "log/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/owned_file.h"

namespace profibus {

namespace {

// Builds a single-entry ZIP archive entirely in memory and then writes it to disk. ZipOneFile
// reads the whole input, packs it with deflate_raw, and appends headers field by field through
// put16 and put32, which emit the low byte first whatever the host's byte order. The finished
// bytes go to a ".tmp" file that is renamed over the archive as the last step, so a failure before
// that leaves an existing archive as it was.
void put16(std::string& o, unsigned v) {
  o.push_back(static_cast<char>(v & 0xFF));
  o.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& o, unsigned long v) {
  put16(o, static_cast<unsigned>(v & 0xFFFF));
  put16(o, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

// Negative window bits make zlib emit a bare deflate stream without its own header and checksum,
// which is what a ZIP entry holds. The buffer has deflateBound's worst-case size, so a single
// Z_FINISH call can complete; a result other than Z_STREAM_END counts as failure.
bool deflate_raw(const std::string& in, int level, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

bool ZipOneFile(const std::string& archive, const std::string& file, int level) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The input size has to fit both zlib's uInt counters and the 32-bit size fields of the headers.
  if (in.bad() || data.size() > 0xFFFFFFF0u) return false;
  std::string packed;
  if (!deflate_raw(data, level, packed)) return false;
  unsigned long crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));

  std::string name = file.substr(file.find_last_of('/') + 1);
  struct stat st{};
  std::time_t t = stat(file.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // DOS time keeps two-second steps: 13:45:31 becomes 13<<11 | 45<<5 | 15 = 28079, the same as
  // 13:45:30.
  unsigned dos_time = static_cast<unsigned>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  unsigned dos_date = static_cast<unsigned>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);

  // Both headers take these fields from one place, since the local and the central copy must
  // agree.
  auto common = [&](std::string& o) {
    put16(o, 20);  // version needed
    put16(o, 0);   // flags
    put16(o, 8);   // deflate
    put16(o, dos_time);
    put16(o, dos_date);
    put32(o, crc);
    put32(o, packed.size());
    put32(o, data.size());
    put16(o, static_cast<unsigned>(name.size()));
    put16(o, 0);  // extra
  };
  std::string out;
  put32(out, 0x04034b50);
  common(out);
  out += name;
  out += packed;
  // Taken before the directory is appended, so it is the directory's own start.
  unsigned long cd_offset = out.size();
  std::string cd;
  put32(cd, 0x02014b50);
  put16(cd, 20);  // made by
  common(cd);
  put16(cd, 0);  // comment
  put16(cd, 0);  // disk
  put16(cd, 0);  // internal attributes
  put32(cd, 0);  // external attributes
  put32(cd, 0);  // local header offset
  cd += name;
  out += cd;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  put32(out, cd.size());
  put32(out, cd_offset);
  put16(out, 0);

  std::string tmp = archive + ".tmp";
  {
    // Beside the logs, in a folder others may write: nothing planted there is
    // followed or waited on.
    int fd = platform::open_owned_file(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t k = ::write(fd, out.data() + done, out.size() - done);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      done += static_cast<std::size_t>(k);
    }
    // A write error may surface only at close, so its result counts as much as the byte count.
    if (::close(fd) != 0 || done != out.size()) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), archive.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace profibus
