// The job handler against the fake server with a small printer model behind it,
// a recording spooler and scripted prompts. Server requests and spooler calls go
// into one trace, so their order can be checked.
#pragma once
#include <deque>
#include <map>

#include "dialogs/prompt_service.h"
#include "handler/lumo_handler.h"
#include "markup/xml_parser.h"
#include "platform/winspool_types.h"
#include "texts/language_texts.h"
#include "tests/device_fixture.h"

namespace lumopmon_test {

// Answers prompts from a script (then 2) and records them.
class ScriptedPrompts : public PromptService {
 public:
  int prompt(const PromptRequest& r) override {
    asked.push_back(r);
    // A prompt beyond the script is cancelled at once, so a test does not wait for an answer.
    if (answers.empty()) return kPromptCancel;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<int> answers;
  std::vector<PromptRequest> asked;
};

// Only jobStatus goes into the server's call table, where its place among the requests can be
// checked. Cancels and statistics are kept in lists of their own, and forms and the device mode
// are served from what the test has set.
class RecordingSpooler : public JobSpooler {
 public:
  explicit RecordingSpooler(ServerTable* t) : t_(t) {}
  bool jobStatus(std::u16string_view, DWORD, DWORD* status) override {
    t_->record({"GetJob1"});
    *status = 0;
    // Each query uses up one scripted status; once they run out the job reports 0.
    if (!statuses.empty()) {
      *status = statuses.front();
      statuses.pop_front();
    }
    return true;
  }
  bool jobDevMode(std::u16string_view, DWORD, bool* present, JobDevMode* mode) override {
    *present = hasDevMode;
    *mode = devMode;
    return true;
  }
  bool form(std::u16string_view, std::u16string_view name, JobForm* f) override {
    // Names must match exactly. When none does, the caller's form stays untouched.
    for (const JobForm& x : formList)
      if (x.name == name) {
        *f = x;
        return true;
      }
    return false;
  }
  bool forms(std::u16string_view, std::vector<JobForm>* out) override {
    *out = formList;
    return true;
  }
  void cancelPrintJob(std::u16string_view, DWORD, unsigned reason) override { cancels.push_back(reason); }
  void writeStatistics(bool failed, bool atStart, unsigned message) override {
    // Failed, not at start, message 7 is recorded as "10:7".
    statistics.push_back(std::to_string(failed) + std::to_string(atStart) + ":" + std::to_string(message));
  }

  std::deque<DWORD> statuses;
  bool hasDevMode = false;
  JobDevMode devMode;
  std::vector<JobForm> formList;
  std::vector<unsigned> cancels;
  std::vector<std::string> statistics;

 private:
  ServerTable* t_;
};

// The binary part of a telegram starts after the first NUL, and its bytes 4 and 5 hold the code,
// high byte first: 32 03 gives 0x3203. Without the unsigned casts a byte such as A2 could be
// sign-extended and spoil the code.
inline unsigned requestCode(const std::string& tel) {
  const std::string_view b = std::string_view(tel).substr(tel.find('\0') + 1);
  return (static_cast<unsigned char>(b[4]) << 8) | static_cast<unsigned char>(b[5]);
}
// Bit 0x40 in the first byte after the NUL marks a write; without it the telegram is a query.
inline bool isWrite(const std::string& tel) {
  return (static_cast<unsigned char>(tel[tel.find('\0') + 1]) & 0x40) != 0;
}

inline std::string codeName(unsigned code) {
  static const std::map<unsigned, std::string> names = {
      {0x3203, "PL03"}, {0xA204, "XL04"}, {0xA205, "XL05"}, {0xA206, "XL06"}, {0xA207, "XL07"},
      {0x6618, "EV18"}, {0x970C, "WT0C"}, {0x02C6, "GLC6"}, {0x019B, "GW9B"}, {0x017F, "GW7F"},
      {0x6210, "EL10"}, {0x01A2, "GWA2"}, {0x01A9, "GWA9"}};
  auto it = names.find(code);
  if (it != names.end()) return it->second;
  char b[8];
  // A code without a name is shown as four hex digits, so it still appears in a trace.
  std::snprintf(b, sizeof b, "%04X", code);
  return b;
}

// Joins the parser, the handler and a device to the fake server. A test may set scripted answers
// and model values first, then calls handler(), feeds markup and compares the trace.
class HandlerTest : public DeviceTest {
 protected:
  HandlerTest() {
    setPromptService(&prompts_);
    table_.responder = [this](const std::string& tel) -> std::optional<ReplyAnswer> {
      const unsigned code = requestCode(tel);
      auto s = script_.find(code);
      // Scripted answers come before the model and before the write check, so a test can script
      // the reply to a write too. Each is used once; when a code's queue is empty, the model
      // answers again.
      if (s != script_.end() && !s->second.empty()) {
        ReplyAnswer a = s->second.front();
        s->second.pop_front();
        return a;
      }
      if (isWrite(tel)) return std::nullopt;
      switch (code) {
        case 0x3203: return valueL(code, status_);
        case 0xA204: return valueL(code, 0x1234);
        case 0x970C: return valueT(code, version_);
        case 0x02C6: return valueL(code, 60);  // differs from every page's
        case 0x019B: return valueW(code, 0);
        case 0x017F: return valueW(code, headType_);
        case 0x6210: return valueL(code, headPixels_);
        case 0x01A2: return valueW(code, 2);
        case 0x01A9: return valueW(code, 1);
        default: return std::nullopt;
      }
    };
  }
  ~HandlerTest() override {
    // The handler goes first because it holds a plain pointer to the device. The responder
    // captures this fixture and the table belongs to the base class, so it is cleared before the
    // members it reads are gone.
    handler_.reset();
    device_.reset();  // its release at the end still asks the model
    table_.responder = nullptr;
    setPromptService(nullptr);
  }
  // A handler with a closed device of the category, for printer "Lumo 80" on port P1, job 5.
  LumoHandler& handler(LONG category = 80160) {
    // Category 58 talks to the compact server, every other category to the main one. A
    // registration is made once and kept for later calls, while device and handler are built anew
    // each time.
    if (category == 58) {
      if (!compact_) compact_ = std::make_unique<FakeServerRegistration<FakeCompactServer>>(CLSID_SlimhostCommunication, &table_);
    } else if (!registration_) {
      registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
    }
    device_ = std::make_unique<LumoDevice>(category, nullptr);
    handler_ = std::make_unique<LumoHandler>(nullptr, &spooler_);
    handler_->setDevice(device_.get(), u"Lumo 80", u"P1");
    handler_->setJobId(5);
    parser_.setHandler(handler_.get());
    parser_.requestReset();
    return *handler_;
  }
  // Parses the markup in pieces of `piece` bytes; the last verdict.
  int feed(const std::string& markup, std::size_t piece = 4096) {
    int verdict = 0;
    for (std::size_t at = 0; at < markup.size();) {
      std::size_t n = std::min(piece, markup.size() - at), consumed = 0;
      // The parser may take less than it was offered; the next round starts at the first byte it
      // left. Verdicts 1 and 3 end the feeding early, with the rest of the markup unread.
      verdict = parser_.parse(markup.data() + at, n, &consumed);
      if (verdict == 1 || verdict == 3) return verdict;
      at += consumed;
    }
    return verdict;
  }
  // Server requests ("PL03?", "GLC6=00 00 00 26", "EV18") and spooler calls, in order.
  std::vector<std::string> trace() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> g(table_.lock);
    for (const ServerCall& c : table_.calls) {
      if (c.op == "SendRequest") {
        const std::string name = codeName(requestCode(c.tel));
        if (!isWrite(c.tel))
          out.push_back(name + "?");
        else if (name == "EV18" || name[0] == 'X')
          out.push_back(name);
        else
          out.push_back(name + "=" + hexOf(telBytes(c).substr(6, 4).substr(0, name[1] == 'W' ? 2 : 4)));
      } else if (c.op == "Open" || c.op == "Close" || c.op == "GetJob1") {
        out.push_back(c.op);
      }
    }
    return out;
  }
  std::vector<std::string> requestsNamed(const std::string& name) {
    std::vector<std::string> out;
    for (const ServerCall& c : requests())
      if (codeName(requestCode(c.tel)) == name) out.push_back(std::string(telBytes(c)));
    return out;
  }
  // Two hex digits make one byte, and the start is padded with zeros: line(4) holds "ff000000". A
  // start longer than the line is cut.
  static std::string line(std::size_t bytes, const std::string& start = "ff") {
    std::string s = start;
    s.resize(bytes * 2, '0');
    return "<block>" + s + "</block>";
  }

  ScriptedPrompts prompts_;
  // Declared before the handler, which keeps a pointer to it.
  RecordingSpooler spooler_{&table_};
  std::unique_ptr<LumoHandler> handler_;
  XMLParser parser_;
  // Answers by request code, handed out in order.
  std::map<unsigned, std::deque<ReplyAnswer>> script_;
  // The responder reads these model values at each query, so a change in mid-test shows in the
  // next reply.
  DWORD status_ = 0;
  std::string version_ = "8.60";
  unsigned headType_ = 4;  // 80 mm at 80
  unsigned headPixels_ = 640;
};

}  // namespace lumopmon_test
