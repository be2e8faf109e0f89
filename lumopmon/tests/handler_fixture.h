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
#include "tests/printer_model.h"

namespace lumopmon_test {

// Answers prompts from a script (then 2) and records them.
class ScriptedPrompts : public PromptService {
 public:
  int prompt(const PromptRequest& r) override {
    asked.push_back(r);
    if (answers.empty()) return kPromptCancel;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<int> answers;
  std::vector<PromptRequest> asked;
};

class RecordingSpooler : public JobSpooler {
 public:
  explicit RecordingSpooler(ServerTable* t) : t_(t) {}
  bool jobStatus(std::u16string_view, DWORD, DWORD* status) override {
    t_->record({"GetJob1"});
    *status = 0;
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
  void jobPrinted(std::u16string_view, DWORD) override { t_->record({"Printed"}); }
  void writeStatistics(bool failed, bool atStart, unsigned message) override {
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

class HandlerTest : public DeviceTest {
 protected:
  HandlerTest() {
    setPromptService(&prompts_);
    model_.serve(table_);
  }
  ~HandlerTest() override {
    handler_.reset();
    device_.reset();  // its release at the end still asks the model
    table_.responder = nullptr;
    setPromptService(nullptr);
  }
  // A handler with a closed device of the category, for printer "Lumo 80" on port P1, job 5.
  LumoHandler& handler(LONG category = 80160, LogThread* log = nullptr) {
    if (category == 58) {
      if (!compact_) compact_ = std::make_unique<FakeServerRegistration<FakeCompactServer>>(CLSID_SlimhostCommunication, &table_);
    } else if (!registration_) {
      registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
    }
    handler_.reset();
    device_ = std::make_unique<LumoDevice>(category, log);
    handler_ = std::make_unique<LumoHandler>(log, &spooler_);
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
      verdict = parser_.parse(markup.data() + at, n, &consumed);
      if (verdict == 1 || verdict == 3) return verdict;
      at += consumed;
    }
    return verdict;
  }
  // Server requests ("PL03?", "GLC6=00 00 00 26", "EV18") and spooler calls, in order.
  std::vector<std::string> trace() { return requestTrace(table_, {"Open", "Close", "GetJob1"}); }
  std::vector<std::string> requestsNamed(const std::string& name) {
    std::vector<std::string> out;
    for (const ServerCall& c : requests())
      if (codeName(requestCode(c.tel)) == name) out.push_back(std::string(telBytes(c)));
    return out;
  }
  static std::string line(std::size_t bytes, const std::string& start = "ff") { return blockLine(bytes, start); }

  ScriptedPrompts prompts_;
  RecordingSpooler spooler_{&table_};
  std::unique_ptr<LumoHandler> handler_;
  XMLParser parser_;
  PrinterModel model_;
  std::map<unsigned, std::deque<ReplyAnswer>>& script_ = model_.script;
  DWORD& status_ = model_.status;
  std::string& version_ = model_.version;
  unsigned& headType_ = model_.headType;
  unsigned& headPixels_ = model_.headPixels;
};

}  // namespace lumopmon_test
