// LumoHandler: the port's job handler. It gives the elements of the job markup
// their meaning and drives the printer through LumoDevice:
//   lumo_handler.cpp          element stack, start/end tags, text, document start
//                             and end, printhead set-up, prompts, giving up
//   lumo_handler_page.cpp     the page end (page size, fitting, compression, write,
//                             copies) and the two spooler queries
//
// Every callback answers 0 to go on or 3 when the job was given up. Once a job is
// given up, every later callback of that job does nothing and answers 3, so no
// further command reaches the printer for it; the next job (setJobId) starts clean.
//
// Used on its port's worker thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "device/lumo_device.h"
#include "handler/job_spooler.h"
#include "image/lumo_page_image.h"
#include "markup/xml_handler.h"

class LumoHandler : public XMLHandler, public LumoJobStatusSource {
 public:
  static constexpr int kGiveUp = 3;

  LumoHandler(LogThread* log, JobSpooler* spooler);
  ~LumoHandler() override;
  LumoHandler(const LumoHandler&) = delete;
  LumoHandler& operator=(const LumoHandler&) = delete;

  // Attaches the job's connection; another printer than the cached one resets the
  // cached printer data first.
  void setDevice(LumoDevice* device, std::u16string_view printerName, std::u16string_view portName);
  // The spooler job now handled; clears the given-up state of the previous job.
  void setJobId(DWORD jobId);
  bool givenUp() const { return givenUp_; }

  int startTag(std::string_view name, const AttributeTable& attributes, DataStream& errorText) override;
  int endTag(std::string_view name, DataStream& errorText) override;
  int charData(const char* text, std::size_t length, DataStream& errorText) override;

  // The retry prompt for a printer status kind: 0 (kind 0, no prompt), 1 retry,
  // 2 give up; *message gets the message shown.
  int askRetry(unsigned statusKind, unsigned* message);
  // The giving-up step: restores a changed printhead resolution, then ends or
  // holds the job with `message`.
  void restorePrintheadResolution(unsigned message);

  // The job's paper size in 1/606 inch and its form name; 1 when found.
  int getPaperSize(unsigned* width, unsigned* length, std::u16string* formName);
  bool getJobStatus(DWORD jobId, DWORD* status) override;

  // Read-outs for the device's state tests and the job end.
  unsigned currentLine() const { return currentLine_; }
  unsigned masterUnits() const { return masterUnits_; }
  int dpi() const { return dpi_; }
  unsigned scale() const;
  const LumoPageImage* pageImage() const { return page_.get(); }
  unsigned copies() const { return copies_; }
  std::size_t stackDepth() const { return stack_.size(); }

 private:
  enum class Step { Done, Retry, GiveUp };

  void reset();
  int documentStart(std::string_view name);
  Step documentStartSteps(unsigned* message);
  void documentEnd();
  int printheadSetup(const AttributeTable& attributes);
  int giveUpAtStart(std::string_view name, unsigned message, bool messageBox);
  int pageStart();
  int pageEnd();
  // Frees the page, pops `page`, releases and closes; giving-up step; statistics.
  int giveUpPage(unsigned message, bool canceled);
  // Page-end steps; each answers Done or GiveUp with *message.
  Step pagePrinthead(unsigned* message);
  void pageSize(std::u16string* formName);
  Step widthCheck(const std::u16string& formName, unsigned* message);
  Step rotationAndShift(unsigned* message);
  Step writePage(const LumoPageImage* list1, const LumoPageImage* list2, unsigned split, unsigned partTwo,
                 bool compressed, int* lastResult, unsigned* message);
  Step clearStep(int lastResult, unsigned* message);
  Step layoutLengthStep(int* lastResult, unsigned* message);
  // 0: all copies printed; 1: the job is being deleted; 2: the write must run again.
  int printCopies(int* lastResult, unsigned* message, Step* step);
  // One try to reopen the connection when it is closed: open (or still open), or
  // failed with the open prompt's answer (*message 116).
  enum class Reopen { Open, Retry, GiveUp };
  Reopen reopenOnce(unsigned* message);
  // Reopens the connection when it is closed, as long as the prompt asks to try
  // again; false when it gave up.
  bool reopen(unsigned* message);
  bool positionLine(const AttributeTable& attributes, bool relative);

  bool retryPrompt(unsigned message, int picture);
  bool questionPrompt(unsigned message);
  void messageBox(unsigned message);
  bool modePrompt(unsigned mode);
  std::string title() const;
  void cancelPrintJob(unsigned message);
  void writeStatistics(bool failed, bool atStart, unsigned message);
  void jobPrinted();
  void log(LogSite site, unsigned level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  LogThread* log_;
  JobSpooler* spooler_;
  LumoDevice* device_ = nullptr;
  std::vector<std::string> stack_;
  std::unique_ptr<LumoPageImage> page_;
  bool versionCheck_ = true;
  bool givenUp_ = false;
  unsigned currentLine_ = 0;
  unsigned lastLine_ = 0;
  unsigned headWidth_ = 0;
  unsigned headPixels_ = 0;
  unsigned headResolution_ = 0;
  int dpi_ = 202;
  long paperWidth_ = -1;
  long paperLength_ = 0;
  unsigned masterUnits_ = 606;
  unsigned pageCount_ = 0;
  unsigned copies_ = 1;
  unsigned nPixelPageX_ = 0;
  unsigned nPixelPageY_ = 0;
  long savedLayoutLength_ = -1;
  long savedRotation_ = -1;
  long savedHeadWidth_ = -1;
  long savedHeadResolution_ = -1;
  bool memoryQuestionAsked_ = false;
  unsigned lockedOnClear_ = 0;
  std::u16string printerName_;
  std::u16string portName_;
  DWORD jobId_ = 0;
};
