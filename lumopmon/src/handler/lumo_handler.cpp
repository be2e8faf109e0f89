// LumoHandler: element stack, tags, text, document start and end, printhead
// set-up, prompts and giving up. The page end is in lumo_handler_page.cpp.
#include "handler/lumo_handler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dialogs/prompt_service.h"
#include "platform/text.h"
#include "settings/general_settings.h"
#include "texts/language_texts.h"

namespace {
constexpr const char* kModule = "lumohandler";

// A decimal attribute; none when missing. A number beyond 32 bits is held at the
// nearest 32-bit limit, so it never wraps to an unrelated value where it is kept
// in 32 bits (a count of copies, the master units).
bool intAttribute(const AttributeTable& a, std::string_view name, long* value) {
  // When the attribute is missing *value is left alone. Text without leading digits reads as 0 and
  // still counts as present.
  auto v = a.get(name);
  if (!v) return false;
  *value = std::clamp<long>(std::strtol(v->c_str(), nullptr, 10), INT32_MIN, INT32_MAX);
  return true;
}
}  // namespace

LumoHandler::LumoHandler(LogThread* log, JobSpooler* spooler) : log_(log), spooler_(spooler) { reset(); }

LumoHandler::~LumoHandler() = default;

// Messages above the log's level are dropped before any formatting. Longer texts are cut at 1023
// characters, and the result is passed on through "%s" so that a percent sign in it is not read as
// a format again.
void LumoHandler::log(LogSite site, unsigned level, const char* format, ...) {
  if (!log_ || level > log_->level()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log_->printMessage(site, level, "%s", text);
}

// Forgets what was learned about one printer. The value -1 means not known: for the paper width it
// makes pageStart() use the head's width, for layout length and rotation it makes the next
// document start ask the printer.
void LumoHandler::reset() {
  printerName_.clear();
  page_.reset();
  currentLine_ = lastLine_ = 0;
  headWidth_ = headPixels_ = headResolution_ = 0;
  paperWidth_ = -1;
  paperLength_ = 0;
  pageCount_ = 0;
  nPixelPageX_ = nPixelPageY_ = 0;
  device_ = nullptr;
  portName_.clear();
  copies_ = 1;
  savedLayoutLength_ = savedRotation_ = -1;
  stack_.clear();
}

// Cached sizes and saved settings hold only as long as the printer name stays the same. The new
// name and port are stored after reset(), since reset() clears both. On a change of printer an
// open device is closed, so that the document start opens it afresh on the new port.
void LumoHandler::setDevice(LumoDevice* device, std::u16string_view printerName, std::u16string_view portName) {
  if (printerName != printerName_) {
    log(kModule, LOG_DEBUG, "LumoHandler::setDevice() ... reset on cached data");
    reset();
    printerName_ = printerName;
    if (device && device->isOpen()) device->closeDevice();
  } else {
    log(kModule, LOG_DEBUG, "LumoHandler::setDevice() ... re-use of cached data");
  }
  device_ = device;
  portName_ = portName;
}

// Lifts the give-up state, without which the tags of the new job would be refused, and drops
// elements that a job broken off earlier left on the stack.
void LumoHandler::setJobId(DWORD jobId) {
  jobId_ = jobId;
  givenUp_ = false;
  stack_.clear();
}

// Master units per dot line, in whole numbers: 606 units at 202 dpi give 3. The result is 0 when
// the dpi is not positive or exceeds the master units, so callers must test it before dividing.
unsigned LumoHandler::scale() const { return dpi_ > 0 ? masterUnits_ / static_cast<unsigned>(dpi_) : 0; }

std::string LumoHandler::title() const { return platform::utf16_to_cp1252(printerName_); }

// ---- Prompts.

bool LumoHandler::retryPrompt(unsigned message, int picture) {
  // Cancel and a dialog that could not be shown both count as no. The auto-retry time presses
  // Retry when nobody answers; 0 means no timer.
  return LumoErrorBox::display(title(), getText(message), getText(101), getText(103), picture,
                               getGeneralSetting(setting::kAutoRetryTime)) == kPromptRetry;
}

bool LumoHandler::questionPrompt(unsigned message) {
  // No timer here: the question needs a person's yes, so the headless service answers it with no
  // at once.
  return showWarningDialog(title(), getText(message), getText(102), getText(103), 121, 0) == kPromptRetry;
}

void LumoHandler::messageBox(unsigned message) { showErrorDialog(title(), getText(message), getText(103), 121); }

bool LumoHandler::modePrompt(unsigned mode) {
  return showModeDialog(title(), getText(121), getText(101), getText(103), mode) == kPromptRetry;
}

// Returns 0 when the status kind has no prompt, 1 for retry and 2 for giving up. *message is
// written only when there is a prompt.
int LumoHandler::askRetry(unsigned statusKind, unsigned* message) {
  StatusPrompt p = statusPrompt(statusKind);
  if (p.message == 0) return 0;
  *message = p.message;
  const unsigned timer = getGeneralSetting(setting::kAutoRetryTime);
  int answer = p.dialogId == dialog::kWarningRetry
                   ? showWarningDialog(title(), getText(p.message), getText(p.retryLabel), getText(103), p.picture, timer)
                   : LumoErrorBox::display(title(), getText(p.message), getText(p.retryLabel), getText(103),
                                           p.picture, timer);
  return answer == kPromptRetry ? 1 : 2;
}

void LumoHandler::cancelPrintJob(unsigned message) {
  if (spooler_) spooler_->cancelPrintJob(printerName_, jobId_, message);
}

void LumoHandler::jobPrinted() {
  if (spooler_) spooler_->jobPrinted(printerName_, jobId_);
}

void LumoHandler::writeStatistics(bool failed, bool atStart, unsigned message) {
  if (spooler_) spooler_->writeStatistics(failed, atStart, message);
}

// Without a spooler the answer is false and *status is not touched.
bool LumoHandler::getJobStatus(DWORD jobId, DWORD* status) {
  return spooler_ && spooler_->jobStatus(printerName_, jobId, status);
}

// The common way out of a job that cannot go on: puts the head's resolution back if possible,
// marks the job as given up and has the spooler end or hold it for the reason. From then on the
// tag and text methods return kGiveUp until setJobId() is called.
void LumoHandler::restorePrintheadResolution(unsigned message) {
  if (device_ && device_->isOpen() && savedHeadResolution_ != -1) {
    DWORD width = 0, resolution = 0;
    // The head is written only when its present resolution could be read, is not 0 and differs
    // from the saved one, so an unchanged head gets no command.
    if (device_->getPrinthead(&width, &resolution) == 0 && resolution != 0 &&
        static_cast<long>(resolution) != savedHeadResolution_) {
      log(kModule, LOG_INFO, "Restoring printhead resolution from %u to %ld...", resolution, savedHeadResolution_);
      device_->setPrinthead(savedHeadWidth_, savedHeadResolution_);
    }
  }
  savedLayoutLength_ = savedRotation_ = -1;
  givenUp_ = true;
  cancelPrintJob(message);
}

// One attempt to get a connection, with a prompt if it fails. *message is set only in that case,
// so the caller has the reason for giving up.
LumoHandler::Reopen LumoHandler::reopenOnce(unsigned* message) {
  if (device_->isOpen()) {
    log(kModule, LOG_DEBUG, "re-use connection.");
    return Reopen::Open;
  }
  if (device_->openDevice(portName_) == 0) {
    // A new connection: what the printer held before is read again.
    savedLayoutLength_ = savedRotation_ = savedHeadWidth_ = savedHeadResolution_ = -1;
    return Reopen::Open;
  }
  log(kModule, LOG_ERROR, "Couldn't open LUMO!");
  *message = 116;
  return retryPrompt(116, 121) ? Reopen::Retry : Reopen::GiveUp;
}

// Asks again after each failed attempt until the device is open or the prompt is declined. Only
// the prompt, or its timer, paces this loop.
bool LumoHandler::reopen(unsigned* message) {
  for (;;) {
    const Reopen r = reopenOnce(message);
    if (r != Reopen::Retry) return r == Reopen::Open;
  }
}

// ---- Tags.

int LumoHandler::startTag(std::string_view name, const AttributeTable& attributes, DataStream&) {
  if (givenUp_) return kGiveUp;
  int result = 0;
  if (name == "printhead") {
    result = printheadSetup(attributes);
    if (result) return result;  // pushed by the give-up
  } else if (name == "copies") {
    long v;
    // Zero and negative counts become 0. Without the attribute the earlier count stays.
    if (intAttribute(attributes, "value", &v)) copies_ = v > 0 ? static_cast<unsigned>(v) : 0;
  } else if (name == "document" || name == "job") {
    long mu;
    if (intAttribute(attributes, "masterunit", &mu) && mu > 0) {
      masterUnits_ = static_cast<unsigned>(mu);
      log(kModule, LOG_DEBUG, "MasterUnits: %u", masterUnits_);
    } else {
      // 606 goes with the 202 dpi that printheadSetup() assumes when the head's pixels cannot be
      // read: together they give a scale of 3.
      masterUnits_ = 606;
      log(kModule, LOG_ERROR, "Can't query MasterUnits! Pretending %u", masterUnits_);
    }
    // documentStart() puts the element on the stack itself on each way out, so the common push
    // below must not run as well.
    return documentStart(name);
  } else if (name == "paper") {
    long v;
    // A missing width is set back to -1, while a missing length leaves the previous length in
    // place.
    paperWidth_ = intAttribute(attributes, "width", &v) ? v : -1;
    // The second spelling is read only when "length" is missing.
    if (intAttribute(attributes, "length", &v) || intAttribute(attributes, "heigth", &v)) paperLength_ = v;
    log(kModule, LOG_DEBUG, "Paper size: width=%ld, height=%ld", paperWidth_, paperLength_);
  } else if (name == "page") {
    result = pageStart();
  } else if (name == "ymabs") {
    if (!positionLine(attributes, false)) result = kGiveUp;
  } else if (name == "ymrel") {
    if (!positionLine(attributes, true)) result = kGiveUp;
  }
  // A page or position tag that failed is pushed too; the give-up result is returned after that.
  stack_.emplace_back(name);
  return result;
}

// ymabs/ymrel. A position above the page's top counts as line 0. False when the
// job was given up (no usable scale).
bool LumoHandler::positionLine(const AttributeTable& attributes, bool relative) {
  long value;
  const bool byValue = intAttribute(attributes, "value", &value);
  const std::string valueText = byValue ? *attributes.get("value") : std::string();
  long line = 0;
  // "value" goes before "line", and "line" counts only for ymabs.
  const bool byLine = !relative && !byValue && intAttribute(attributes, "line", &line);
  // With neither attribute the position stays where it is, which is no error.
  if (!byValue && !byLine) return true;
  const unsigned s = scale();
  // Tested before the divisions below, which a scale of 0 would break.
  if (s == 0) {
    log(kModule, LOG_ERROR, "No usable scale (master units %u, dpi %d)!", masterUnits_, dpi_);
    messageBox(120);
    restorePrintheadResolution(120);
    return false;
  }
  if (byLine) {
    if (line < 0) line += paperLength_;
    currentLine_ = line > 0 ? static_cast<unsigned>(line) / s : 0;
  } else if (relative) {
    long next = static_cast<long>(currentLine_) + value / static_cast<long>(s);
    currentLine_ = next > 0 ? static_cast<unsigned>(next) : 0;
  } else {
    currentLine_ = value > 0 ? static_cast<unsigned>(value) / s : 0;
    log(kModule, LOG_DEBUG, "<ymabs value='%s'/> -> currLine=%u (printhead.dpi=%d)", valueText.c_str(), currentLine_,
        dpi_);
  }
  lastLine_ = currentLine_;
  return true;
}

// Ends the job while its opening tag is being handled. The message box, if wanted, comes first, so
// the user has closed it before the job is cancelled. The element is pushed here, so startTag()
// must return without pushing it again.
int LumoHandler::giveUpAtStart(std::string_view name, unsigned message, bool box) {
  if (box) messageBox(message);
  restorePrintheadResolution(message);
  stack_.emplace_back(name);
  writeStatistics(true, true, message);
  return kGiveUp;
}

// Resolutions are in tenths of a dot per mm, widths in mm. A head of 80 mm with resolution 80 thus
// has 80 * 80 / 10 = 640 dots, and 80 * 254 / 100 gives 203 dpi.
int LumoHandler::printheadSetup(const AttributeTable& attributes) {
  long dpiAttr = 0;
  const bool hasDpi = intAttribute(attributes, "dpi", &dpiAttr);
  if (device_) {
    DWORD width = 0, resolution = 0, pixels = 0;
    device_->getPrinthead(&width, &resolution);
    headWidth_ = width;
    headResolution_ = resolution;
    savedHeadWidth_ = width;
    savedHeadResolution_ = resolution;
    if (device_->getPrintheadPixel(&pixels) != 0) {
      headPixels_ = headWidth_ * headResolution_ / 10;
      dpi_ = 202;
      log(kModule, LOG_DEBUG, "Pretending a resolution of 8 pixel per mm -> printhead has %u pixel.", headPixels_);
    } else {
      headPixels_ = pixels;
      // The job's own dpi goes before the one worked out from the head.
      dpi_ = hasDpi ? static_cast<int>(dpiAttr) : static_cast<int>(headResolution_ * 254 / 100);
    }
  }
  long res;
  if (intAttribute(attributes, "res", &res)) {
    if (res != static_cast<long>(headResolution_)) {
      // The head is switched only between a resolution and its double or half: a head at 120 takes
      // a job with 240 or 60. Any other difference ends the job with message 129.
      if (device_ && headResolution_ != 0 &&
          (res == 2 * static_cast<long>(headResolution_) || 2 * res == static_cast<long>(headResolution_))) {
        // Saved before the switch, so that a failure after it can still put the old resolution
        // back.
        savedHeadWidth_ = headWidth_;
        savedHeadResolution_ = headResolution_;
        if (device_->setPrinthead(headWidth_, static_cast<DWORD>(res)) == 0) {
          headResolution_ = static_cast<unsigned>(res);
          DWORD pixels = 0;
          // The dot count changes with the resolution, so it is read again; pages without a paper
          // width take their width from it.
          if (device_->queryPrintheadPixel(&pixels) != 0) {
            log(kModule, LOG_ERROR, "Pixel of printhead cound not be queried!");
            return giveUpAtStart("printhead", 123, true);
          }
          headPixels_ = pixels;
        } else {
          log(kModule, LOG_ERROR, "Resolution of printhead cound not be changed! Head=%u dpi, job=%ld dpi.",
              headResolution_, res);
          return giveUpAtStart("printhead", 129, true);
        }
      } else {
        log(kModule, LOG_ERROR, "Resolution of printhead and print job don't match! Head=%u dpi, job=%ld dpi.",
            headResolution_, res);
        return giveUpAtStart("printhead", 129, true);
      }
    }
  } else {
    // 640 dots on 80 mm: 8 dots per mm, the resolution 80.
    log(kModule, LOG_ERROR, "Resolution of printhead not specified in job! Pretending 203 dpi...");
    headWidth_ = 80;
    headPixels_ = 640;
    headResolution_ = 80;
  }
  log(kModule, LOG_DEBUG, "PrintHead: %u mm, %u dot, %u dpmm, %d dpi", headWidth_, headPixels_, headResolution_, dpi_);
  return 0;
}

int LumoHandler::documentStart(std::string_view name) {
  if (!device_) {
    stack_.emplace_back(name);
    return 0;
  }
  // Recorded before the loop, so a start that needs several attempts counts once.
  writeStatistics(false, true, 0);
  unsigned message = 0;
  for (;;) {
    // An attempt runs all steps from the opening on. Closing the device after a failed one makes
    // the next attempt open a new connection, for which the saved settings are read again.
    Step s = documentStartSteps(&message);
    if (s == Step::Done) break;
    device_->closeDevice();
    if (s == Step::Retry) {
      log(kModule, LOG_WARNING, "Try it again, Pim...!");
      continue;
    }
    log(kModule, LOG_WARNING, "Ok, bust it...!");
    restorePrintheadResolution(message);
    stack_.emplace_back(name);
    writeStatistics(true, true, message);
    return kGiveUp;
  }
  stack_.emplace_back(name);
  return 0;
}

// The steps build on each other: the connection is opened and its status asked before the printer
// is reserved, and settings are read and commands sent only once it is reserved. *message holds
// the reason whenever the result is not Done.
LumoHandler::Step LumoHandler::documentStartSteps(unsigned* message) {
  auto prompt = [&](unsigned m, int picture) {
    *message = m;
    return retryPrompt(m, picture) ? Step::Retry : Step::GiveUp;
  };
  // a. Open.
  if (device_->isOpen()) {
    log(kModule, LOG_DEBUG, "re-use connection.");
  } else if (device_->openDevice(portName_) == 0) {
    // On a new connection nothing is known of the printer, so steps f and g must ask it again.
    savedLayoutLength_ = savedRotation_ = savedHeadWidth_ = savedHeadResolution_ = -1;
  } else {
    log(kModule, LOG_ERROR, "Couldn't open LUMO!");
    return prompt(116, 121);
  }
  // b. Status.
  log(kModule, LOG_DEBUG, "Check device status...");
  DWORD status = 0;
  int rc = device_->queryStatus(&status);
  if (rc == LUMO_RC_NO_COMM || rc == LUMO_RC_TIMEOUT) {
    // With this setting a silent printer passes the status check. If it stays silent, reserve()
    // below reports it and prompts with message 114.
    if (getGeneralSetting(setting::kIgnoreFirstPSL03Timeout) != 0) {
      log(kModule, LOG_WARNING, "Can't query status, timeout or no communication. Ignoring it this time...");
    } else {
      log(kModule, LOG_ERROR, "Can't query status, timeout or no communication...");
      return prompt(114, 121);
    }
  } else if (rc != 0) {
    log(kModule, LOG_WARNING, "Can't query status, unknown error: %d", rc);
    return prompt(112, 121);
  }
  // c. Printer definition switches.
  device_->readConfAutomatenablauf(printerName_);
  // d. Reserve.
  rc = device_->reserve();
  // A locked printer and an unknown error share message 115. Communication errors get 114 with
  // picture 109, the rear panel with its connectors.
  if (rc == LUMO_RC_ALREADY_LOCKED) {
    log(kModule, LOG_ERROR, "pDevice->reserve() returned %d (ALREADY_LOCKED)!", rc);
    return prompt(115, 121);
  } else if (rc == LUMO_RC_NO_COMM) {
    log(kModule, LOG_ERROR, "pDevice->reserve() returned %d (NO_COMM)!", rc);
    return prompt(114, 109);
  } else if (rc == LUMO_RC_TIMEOUT) {
    log(kModule, LOG_ERROR, "pDevice->reserve() returned %d (TIMEOUT)!", rc);
    return prompt(114, 109);
  } else if (rc != 0) {
    log(kModule, LOG_ERROR, "pDevice->reserve() returned %d!", rc);
    return prompt(115, 121);
  }
  // e. Software version, once per handler.
  if (versionCheck_) {
    DWORD major = 0, minor = 0;
    rc = device_->queryVersion(&major, &minor);
    if (rc == LUMO_RC_NO_COMM || rc == LUMO_RC_TIMEOUT) {
      log(kModule, LOG_ERROR, "Can't query device software version!");
      return prompt(114, 109);
    }
    if (rc != 0) {
      log(kModule, LOG_ERROR, "Can't query device software version!");
      // Retry here means go on despite the unknown version. Any other answer gives up without a
      // further attempt.
      if (!questionPrompt(124)) {
        *message = 124;
        return Step::GiveUp;
      }
    } else {
      log(kModule, LOG_INFO, "Device software: %u.%u", major, minor);
      // Versions below 8.60 need the user's consent: 7.90 and 8.59 ask, 8.60 and 9.0 do not.
      // Category 58 is exempt. The question stands last, so it appears only for an old version.
      if (device_->getCategory() != 58 && (major < 8 || (major == 8 && minor < 60)) && !questionPrompt(124)) {
        *message = 124;
        return Step::GiveUp;
      }
    }
    versionCheck_ = false;
  }
  // f, g. The printer's own layout length and rotation, restored at the end.
  if (savedLayoutLength_ == -1) {
    DWORD v = 0;
    if (device_->queryLayoutLength(&v) != 0) {
      log(kModule, LOG_ERROR, "Can't query layout length!");
      return prompt(114, 109);
    }
    savedLayoutLength_ = v;
  }
  if (savedRotation_ == -1) {
    DWORD v = 0;
    if (device_->queryRotationMode(&v) != 0) {
      log(kModule, LOG_ERROR, "Can't query rotation mode!");
      return prompt(114, 109);
    }
    savedRotation_ = v;
  }
  // h. Configuration commands.
  log(kModule, LOG_DEBUG, "LayoutLength: %ld", savedLayoutLength_);
  // A failed first call is followed by one that sends the commands singly. Only a communication
  // error in that second call stops the start; other errors let the document go on.
  if (device_->SendRegistryCommands(printerName_, 1) != 0) {
    log(kModule, LOG_WARNING, "Error in configuration commands! Sending it one by one ...");
    rc = device_->SendRegistryCommands(printerName_, 0);
    if (rc == LUMO_RC_NO_COMM || rc == LUMO_RC_TIMEOUT) {
      log(kModule, LOG_ERROR, "Can't query layout length version!");
      return prompt(114, 109);
    }
  }
  return Step::Done;
}

// Settings go back while the printer is still reserved; after that it is released and closed. A
// job that was given up does not come here, since endTag() returns earlier.
void LumoHandler::documentEnd() {
  if (device_) {
    // The outermost element's end: all its pages are printed. Told before the
    // printer's own settings are restored and it is unlocked, which can take
    // several requests that a stop of the spooler may interrupt.
    if (stack_.size() == 1) jobPrinted();
    // A value of -1 was never read from the printer and must not be written to it. Head width and
    // resolution go back only as a pair.
    if (savedLayoutLength_ != -1) device_->setLayoutLength(static_cast<DWORD>(savedLayoutLength_));
    if (savedRotation_ != -1) device_->setRotationMode(static_cast<DWORD>(savedRotation_));
    if (savedHeadWidth_ != -1 && savedHeadResolution_ != -1)
      device_->setPrinthead(static_cast<DWORD>(savedHeadWidth_), static_cast<DWORD>(savedHeadResolution_));
    // A failed release is only logged; the connection is closed all the same.
    if (device_->release() != 0) log(kModule, LOG_ERROR, "pDevice->release() didn't return RC_OK!");
    device_->closeDevice();
    writeStatistics(false, false, 0);
  }
}

int LumoHandler::pageStart() {
  bool even = false;
  // Used without a device. Any category other than 58 lets the paper width decide.
  LONG category = 80160;
  if (device_) {
    even = device_->isAutomat();
    category = device_->getCategory();
  }
  // The old image goes first, so no page is left over if the scale turns out to be unusable.
  page_.reset();
  unsigned width;
  if (paperWidth_ == -1 || category == 58) {
    width = headPixels_;
  } else {
    const unsigned s = scale();
    if (s == 0) {
      log(kModule, LOG_ERROR, "No usable scale (master units %u, dpi %d)!", masterUnits_, dpi_);
      messageBox(120);
      restorePrintheadResolution(120);
      return kGiveUp;
    }
    // Converts to dots and rounds up to full bytes of 8 dots: width 1000 at scale 3 gives 333
    // dots, which become 336. A negative width other than -1 counts as 0.
    width = (static_cast<unsigned>(paperWidth_ > 0 ? paperWidth_ : 0) / s + 7) / 8 * 8;
  }
  page_ = std::make_unique<LumoPageImage>(width, headResolution_, false, even);
  log(kModule, LOG_DEBUG, "Allocating new page image with a width of %u pixel.", width);
  if (even)
    log(kModule, LOG_WARNING, "Force even block size on image/pixel data!");
  else
    log(kModule, LOG_DEBUG, "Even/odd block size on image/pixel data possible ;-)");
  ++pageCount_;
  // Positions count from the top of each page, so nothing carries over from the last one.
  currentLine_ = lastLine_ = 0;
  return 0;
}

int LumoHandler::charData(const char* text, std::size_t length, DataStream&) {
  if (givenUp_) return kGiveUp;
  // Only text directly inside a block on an open page is used; other text is passed over without
  // an error. Text that arrives in several pieces goes to the same line, since the line moves on
  // only at the block's end.
  if (!stack_.empty() && stack_.back() == "block" && page_) page_->addPixelLine(currentLine_, text, length);
  return 0;
}

int LumoHandler::endTag(std::string_view name, DataStream&) {
  if (givenUp_) return kGiveUp;
  // An end tag that does not match the innermost open element is logged and skipped, and the stack
  // stays as it is. The same goes for one with no element open.
  if (stack_.empty() || stack_.back() != name) {
    log(kModule, LOG_WARNING, "Unexpected end tag: </%.*s>", static_cast<int>(name.size()), name.data());
    writeStatistics(false, false, 0);
    return 0;
  }
  if (name == "block") {
    // Each block fills one dot line, so the next block goes on below it unless a position tag
    // comes between.
    ++currentLine_;
    lastLine_ = currentLine_;
  } else if (name == "page") {
    return pageEnd();  // pops on every way out
  } else if (name == "document" || name == "job") {
    // Called before the pop below: documentEnd() knows the outermost element by a stack of exactly
    // one.
    documentEnd();
  }
  stack_.pop_back();
  return 0;
}
