// LumoHandler: the page end (page size, fitting to the printhead, compression,
// clearing, layout length, the image write and the copies) and the spooler
// queries for the job's paper size and status.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "device/job_progress_store.h"
#include "dialogs/prompt_service.h"
#include "handler/lumo_handler.h"
#include "image/lumo_compressor.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/winspool_types.h"
#include "settings/general_settings.h"

namespace {
constexpr const char* kModule = "lumohandler";

// Groups the two results that mean the connection is gone; the steps below answer both with
// message 114 and treat other errors separately.
bool isTimeoutOrNoComm(int rc) { return rc == LUMO_RC_NO_COMM || rc == LUMO_RC_TIMEOUT; }

// 1/606 inch from tenths of mm, in the integer steps the size has always taken.
unsigned fromTenthsMm(long v) { return static_cast<unsigned>(v * 10000 / 254 * 606 / 10000); }
// Each division truncates, so the order of the steps is part of the result. 100000 (100 mm) gives
// 10000000 / 254 = 39370, then 39370 * 606 / 10000 = 2385, the same value fromTenthsMm(1000)
// gives.
unsigned fromThousandthsMm(long v) { return static_cast<unsigned>(v * 100 / 254 * 606 / 10000); }

// Rounds up so that a started pixel counts as a whole one: 2385 / 3 is 795, 2386 / 3 becomes 796.
// Zero stays zero. The divisor must not be 0; pageSize() tests for that before calling.
unsigned divideUp(unsigned v, unsigned d) { return (v + d - 1) / d; }

// The fields a device mode marks valid, as the log names them (" ORIENTATION
// PAPERSIZE ...").
std::string devModeFieldNames(DWORD fields) {
  // Each name carries its own leading space, so the names can be joined without a separator and
  // follow "dmFields:" directly in the log. A bit without an entry is left out.
  static const struct {
    DWORD bit;
    const char* name;
  } kFields[] = {{0x00000001, " ORIENTATION"},    {0x00000002, " PAPERSIZE"},     {0x00000004, " PAPERLENGTH"},
                 {0x00000008, " PAPERWIDTH"},     {0x00000010, " SCALE"},         {0x00000020, " POSITION"},
                 {0x00000040, " NUP"},            {0x00000080, " DISPLAYORIENTATION"},
                 {0x00000100, " COPIES"},         {0x00000200, " DEFAULTSOURCE"}, {0x00000400, " PRINTQUALITY"},
                 {0x00000800, " COLOR"},          {0x00001000, " DUPLEX"},        {0x00002000, " YRESOLUTION"},
                 {0x00004000, " TTOPTION"},       {0x00008000, " COLLATE"},       {0x00010000, " FORMNAME"},
                 {0x00020000, " LOGPIXELS"},      {0x00040000, " BITSPERPEL"},    {0x00080000, " PELSWIDTH"},
                 {0x00100000, " PELSHEIGHT"},     {0x00200000, " DISPLAYFLAGS"},  {0x00400000, " DISPLAYFREQUENCY"},
                 {0x00800000, " ICMMETHOD"},      {0x01000000, " ICMINTENT"},     {0x02000000, " MEDIATYPE"},
                 {0x04000000, " DITHERTYPE"},     {0x08000000, " PANNINGWIDTH"},  {0x10000000, " PANNINGHEIGHT"},
                 {0x20000000, " DISPLAYFIXEDOUTPUT"}};
  std::string names;
  for (const auto& f : kFields)
    if (fields & f.bit) names += f.name;
  return names;
}

// A block list as the log names it: its address (low 32 bits), so the lines of one
// write can be told from those of the next.
unsigned listId(const void* list) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(list)); }
}  // namespace

// Common way out for a page that can't be printed. With `canceled` set the message box is shown
// here; callers pass false when a prompt has already told the user. The stack must still hold the
// page's element, since it is popped without a test, so a caller must not pop it first.
int LumoHandler::giveUpPage(unsigned message, bool canceled) {
  page_.reset();
  stack_.pop_back();
  if (device_) {
    // A failed release is only logged: the connection is closed and the job given up regardless.
    if (device_->release() != 0) log(kModule, LOG_ERROR, "pDevice->release() didn't return RC_OK!");
    device_->closeDevice();
  }
  if (canceled) messageBox(message);
  restorePrintheadResolution(message);
  if (canceled) log(kModule, LOG_WARNING, "Job was canceled!");
  writeStatistics(true, false, message);
  return kGiveUp;
}

// Runs the page-end steps in a fixed order: head data, page size, width check, crop, shift,
// compression, then a loop of write and copies that starts over when a step asks for it. The later
// steps rely on the fields set by the earlier ones. Each way out pops the page's element exactly
// once, either here or in giveUpPage(), and answers 0 to go on with the job or kGiveUp.
int LumoHandler::pageEnd() {
  if (!device_) {
    log(kModule, LOG_ERROR, "pDevice = NULL");
    messageBox(120);
    stack_.pop_back();
    restorePrintheadResolution(120);
    log(kModule, LOG_WARNING, "Job was canceled!");
    writeStatistics(true, false, 120);
    return kGiveUp;
  }
  log(kModule, LOG_INFO, "Printing page...");
  unsigned message = 0;
  // The printer is asked for its head only when dpi_ is -1; otherwise the head fields keep the
  // values they already have.
  if (dpi_ == -1 && pagePrinthead(&message) == Step::GiveUp) return giveUpPage(message, false);

  std::u16string formName;
  pageSize(&formName);
  // The steps from here on use page_ without testing it, so this test has to stay ahead of
  // widthCheck().
  if (!page_) return giveUpPage(120, true);
  if (widthCheck(formName, &message) == Step::GiveUp) return giveUpPage(message, false);

  // A head width of 0 means it is not known, and the image is left as it is. Otherwise an image of
  // 900 pixels on a head of 832 loses 68. This has to come before rotationAndShift(), which shifts
  // only an image exactly as wide as the head.
  if (headPixels_ > 0 && page_->width() > headPixels_) {
    log(kModule, LOG_DEBUG, "Cropping image by %u pixel (Printhead: %u pixel, page image: %u pixel)",
        page_->width() - headPixels_, headPixels_, page_->width());
    page_->cropBy(page_->width() - headPixels_);
  }
  // Message 120 comes from a failed shift, the one failure in that step that shows no prompt, so
  // giveUpPage() has to show it.
  if (rotationAndShift(&message) == Step::GiveUp) return giveUpPage(message, message == 120);

  // An empty page (no line, no height) has no layout length: nothing to print.
  if (nPixelPageY_ == 0 && lastLine_ == 0) {
    // Only this page is skipped; the answer 0 lets the job go on. The test also keeps
    // layoutLengthStep() from computing lastLine_ - 1 with lastLine_ at 0, which would wrap around
    // to a huge unsigned length.
    log(kModule, LOG_WARNING, "Empty page without a height, nothing printed.");
    page_.reset();
    stack_.pop_back();
    return 0;
  }

  // Compression.
  std::unique_ptr<LumoPageImage> list1, list2;
  // Filled in by the compressor and handed on to writeLogo(); without compression both stay 0.
  unsigned split = 0, partTwo = 0;
  const LONG category = device_->getCategory();
  bool compressed = device_->configurationBlockSent() && getGeneralSetting(setting::kCompressImage) != 0;
  if (compressed) {
    log(kModule, LOG_DEBUG, "Using compression...%u pixel/line", page_->width());
    list1 = std::make_unique<LumoPageImage>(page_->width(), page_->resolution(), true, page_->evenSize());
    list2 = std::make_unique<LumoPageImage>(page_->width(), page_->resolution(), true, page_->evenSize());
    int blockSize = device_->getTelMaxSize();
    // Takes 100 bytes off larger limits only: 1000 stays 1000, while 1001 becomes 901.
    if (blockSize > 1000) blockSize -= 100;
    log(kModule, LOG_DEBUG, "Using %d bytes for block compression...", blockSize);
    // The category matters for compression only; an uncompressed page goes on with any category.
    if (category != 58 && category != 80160 && category != 1) {
      log(kModule, LOG_ERROR, "Unknown device category %ld, can't compress!", static_cast<long>(category));
      return giveUpPage(120, true);
    }
    LumoCompressor compressor(*page_, log_);
    if (!compressor.compress(list1.get(), list2.get(), static_cast<unsigned>(blockSize), category == 58 ? 0 : 1,
                             &split, &partTwo, device_->isAutomat() ? 0 : 1)) {
      log(kModule, LOG_ERROR, "pLumoCompr->compress(%x) failed!", listId(list1.get()));
      return giveUpPage(120, true);
    }
    log(kModule, LOG_DEBUG, "pLumoCompr->compress(%x) ok...", listId(list1.get()));
  } else {
    log(kModule, LOG_DEBUG, "Using no compression...%u pixel/line", page_->width());
  }
  // These are plain pointers: list1, list2 and page_ own the data and must live until the loop
  // below has ended. Without compression both point to the page itself. With compression page_ is
  // still needed, because writePage() falls back to it.
  const LumoPageImage* first = compressed ? list1.get() : page_.get();
  const LumoPageImage* second = compressed ? list2.get() : page_.get();

  // Reset once per page and not per pass, so that the passes of the loop share them: a memory
  // question answered with yes is not asked again, and clearStep() can count how often it found
  // the printer locked.
  memoryQuestionAsked_ = false;
  lockedOnClear_ = 0;
  // Carries the result of one pass into the next, where a value other than 0 makes clearStep()
  // clear even on the first page.
  int lastResult = 0;
  for (;;) {
    Step s = writePage(first, second, split, partTwo, compressed, &lastResult, &message);
    if (s == Step::GiveUp) return giveUpPage(message, false);
    if (s == Step::Retry) continue;
    // writeLogo() has already been given the number of copies, so printCopies() must not run as
    // well.
    if (device_->isAutomat()) {
      page_.reset();
      stack_.pop_back();
      return 0;
    }
    Step copyStep = Step::Done;
    int c = printCopies(&lastResult, &message, &copyStep);
    // Tested before `c`, because printCopies() also returns 0 when it gives up; only copyStep
    // tells that apart from success.
    if (copyStep == Step::GiveUp) return giveUpPage(message, false);
    if (c == 2) continue;
    // A job being deleted in the spooler is not a failure: the page is dropped without a message
    // and the job is not marked as given up here.
    if (c == 1) {
      page_.reset();
      stack_.pop_back();
      return 0;
    }
    break;
  }
  log(kModule, LOG_INFO, "All pages printed...");
  page_.reset();
  stack_.pop_back();
  return 0;
}

// Asks until the printer reports a usable head or the user decides. A result of 0 with a width or
// resolution of 0 counts as a failed query.
LumoHandler::Step LumoHandler::pagePrinthead(unsigned* message) {
  for (;;) {
    DWORD width = 0, resolution = 0;
    int rc = device_->getPrinthead(&width, &resolution);
    log(kModule, LOG_DEBUG, "Printhead of printer: width: %u mm, res: %u!", width, resolution);
    if (rc == 0 && width != 0 && resolution != 0) {
      // A stored resolution of 0 means there is nothing to compare with, so no question is asked.
      // A yes to the question replaces the stored resolution with the printer's.
      if (headResolution_ != 0 && headResolution_ != resolution) {
        log(kModule, LOG_ERROR, "Resolution of print job does not match printhead!");
        if (!questionPrompt(113)) {
          *message = 113;
          return Step::GiveUp;
        }
      }
      headWidth_ = width;
      headResolution_ = resolution;
      // The width is in mm and the resolution in dots per cm, hence the division by 10: 104 mm at
      // 80 gives 832 pixels.
      headPixels_ = width * resolution / 10;
      return Step::Done;
    }
    log(kModule, LOG_WARNING, "Can't query printhead from device...");
    if (isTimeoutOrNoComm(rc)) {
      log(kModule, LOG_ERROR, "pDevice->queryPrinthead() returned %d (TIMEOUT, NO_COMM)!", rc);
      *message = 114;
      if (!retryPrompt(114, 109)) return Step::GiveUp;
      const Reopen r = reopenOnce(message);
      if (r == Reopen::Open) return Step::Done;
      if (r == Reopen::GiveUp) return Step::GiveUp;
      device_->closeDevice();
      continue;
    }
    log(kModule, LOG_ERROR, "pDevice->queryPrinthead() returned %d!", rc);
    *message = 123;
    // The user may go on without head data; the head fields then keep their earlier values.
    return questionPrompt(123) ? Step::Done : Step::GiveUp;
  }
}

// Prefers the size from the spooler and falls back to the one kept in paperWidth_ and
// paperLength_. Both results are in pixels, and 0 stands for unknown, which widthCheck() and
// layoutLengthStep() handle.
void LumoHandler::pageSize(std::u16string* formName) {
  log(kModule, LOG_DEBUG, "Query page dimensions...");
  nPixelPageX_ = nPixelPageY_ = 0;
  unsigned width = 0, length = 0;
  if (getPaperSize(&width, &length, formName)) {
    unsigned d = 0;
    // The divisor is the number of 1/606 inch units per pixel. At 80 dots per cm, about 202 per
    // inch, it is 3, so a width of 2385 becomes 795 pixels.
    switch (headResolution_) {
      case 60: d = 4; break;
      case 75:
      case 80: d = 3; break;
      case 120: d = 2; break;
      default: log(kModule, LOG_ERROR, "Unknown resolution!");
    }
    nPixelPageX_ = d ? divideUp(width, d) : width;
    nPixelPageY_ = d ? divideUp(length, d) : length;
  } else {
    log(kModule, LOG_WARNING, "Can't extract paper size from print job!");
    log(kModule, LOG_DEBUG, "paperSize.width=%ld", paperWidth_);
    log(kModule, LOG_DEBUG, "paperSize.heigth=%ld", paperLength_);
    const unsigned s = scale();
    // A scale of 0 would divide by zero, so both sizes stay 0. Negative sizes, such as the initial
    // width of -1, also become 0 and are not cast to a huge unsigned number.
    if (s != 0) {
      nPixelPageX_ = paperWidth_ > 0 ? static_cast<unsigned>(paperWidth_) / s : 0;
      nPixelPageY_ = paperLength_ > 0 ? static_cast<unsigned>(paperLength_) / s : 0;
    }
  }
  log(kModule, LOG_DEBUG, "nPixelPageX: %u, nPixelPageY: %u", nPixelPageX_, nPixelPageY_);
}

LumoHandler::Step LumoHandler::widthCheck(const std::u16string& formName, unsigned* message) {
  // With an unknown paper width the image's own width is taken. It can then never be narrower than
  // the head while the image fills the head, so rotationAndShift() does not shift such a page.
  if (nPixelPageX_ == 0) {
    nPixelPageX_ = page_->width();
    return Step::Done;
  }
  // The two form names skip the question only while their setting is on; otherwise they fall
  // through to the normal comparison.
  if (getGeneralSetting(setting::kUseOrvantaMaximumForm) != 0 && formName == u"Orvanta Maximum") {
    log(kModule, LOG_WARNING, "Ignoring large page size due to UseOrvantaMaximumForm registry entry != 0...");
  } else if (getGeneralSetting(setting::kPSSPageSizeFix) != 0 && formName == u"Custom") {
    // An unknown head width of 0 is also smaller than the paper, so the question comes up in that
    // case too.
    log(kModule, LOG_WARNING, "Ignoring large page size due to PSSPageSizeFix registry entry != 0...");
  } else if (headPixels_ < nPixelPageX_ && getGeneralSetting(setting::kIgnoreSmallPrintHead) == 0) {
    log(kModule, LOG_WARNING, "Printhead is smaller than the paper!");
    if (!questionPrompt(122)) {
      *message = 122;
      return Step::GiveUp;
    }
  }
  return Step::Done;
}

LumoHandler::Step LumoHandler::rotationAndShift(unsigned* message) {
  if (nPixelPageX_ == 0) return Step::Done;
  DWORD rotation = 0;
  for (;;) {
    int rc = device_->queryRotationMode(&rotation);
    if (rc == 0) {
      log(kModule, LOG_DEBUG, "pDevice->queryRotationMode(%u) returned %d", rotation, rc);
      break;
    }
    log(kModule, LOG_ERROR, "pDevice->queryRotationMode(%u) returned %d!", rotation, rc);
    *message = 114;
    // Declining the prompt ends the step before any attempt to reopen. After a successful reopen
    // the query runs again.
    if (!retryPrompt(114, 109) || !reopen(message)) return Step::GiveUp;
  }
  log(kModule, LOG_PEDANT, "rotation: %u, printHead.pixel: %u, nPixelPageX: %u, getPixelPerLine(): %u", rotation,
      headPixels_, nPixelPageX_, page_->width());
  // Applies when the image fills the whole head but the paper is narrower. With a head of 832 and
  // a page of 795 pixels the image moves right by 37.
  if (rotation == 0 && nPixelPageX_ < headPixels_ && page_->width() == headPixels_ && device_->getCategory() != 58) {
    const unsigned shift = headPixels_ - nPixelPageX_;
    log(kModule, LOG_DEBUG, "Shifting image by %u pixel (Printhead: %u pixel, page: %u pixel)", shift, headPixels_,
        nPixelPageX_);
    if (!page_->shiftRight(shift)) {
      log(kModule, LOG_ERROR, "Error shifting image!");
      *message = 120;
      return Step::GiveUp;
    }
  }
  return Step::Done;
}

LumoHandler::Step LumoHandler::clearStep(int lastResult, unsigned* message) {
  // The first page needs no clear unless an earlier pass left an error in lastResult. Later pages
  // are cleared on every pass, and an automat is never cleared here.
  if ((pageCount_ <= 1 && lastResult == 0) || device_->isAutomat()) return Step::Done;
  for (;;) {
    log(kModule, LOG_DEBUG, "Clearing page...");
    int rc = device_->clearPage();
    if (rc == 0) {
      log(kModule, LOG_DEBUG, "Page cleared successfully...");
      return Step::Done;
    }
    // Without a handle the printer has to be reserved again. This inner loop ends the whole step;
    // it does not return to clearPage().
    if (rc == LUMO_RC_NO_HANDLE) {
      for (;;) {
        int r = device_->reserve();
        if (r == 0) return Step::Done;
        if (r == LUMO_RC_ALREADY_LOCKED) {
          // Counted over the page's passes: go on, release and go on, then ask.
          if (++lockedOnClear_ == 1) return Step::Done;
          if (lockedOnClear_ == 2) {
            device_->release();
            return Step::Done;
          }
          log(kModule, LOG_ERROR, "pDevice->reserve() returned %d (ALREADY_LOCKED)!", r);
          *message = 115;
          if (!retryPrompt(115, 121)) return Step::GiveUp;
          continue;
        }
        const bool comm = isTimeoutOrNoComm(r);
        log(kModule, LOG_ERROR, r == LUMO_RC_NO_COMM   ? "pDevice->reserve() returned %d (NO_COMM)!"
                                : r == LUMO_RC_TIMEOUT ? "pDevice->reserve() returned %d (TIMEOUT)!"
                                            : "pDevice->reserve() returned %d!",
            r);
        *message = comm ? 114 : 115;
        if (!retryPrompt(*message, comm ? 109 : 121)) return Step::GiveUp;
      }
    }
    const bool comm = isTimeoutOrNoComm(rc);
    log(kModule, LOG_ERROR, rc == LUMO_RC_NO_COMM   ? "pDevice->reserve() returned %d (NO_COMM)!"
                            : rc == LUMO_RC_TIMEOUT ? "pDevice->reserve() returned %d (TIMEOUT)!"
                                         : "pDevice->reserve() returned %d!",
        rc);
    *message = comm ? 114 : 115;
    if (!retryPrompt(*message, comm ? 109 : 121)) return Step::GiveUp;
    // The clear can only be repeated over an open connection. If it is still open the loop body is
    // skipped and the clear is tried again at once.
    while (!device_->isOpen()) {
      int o = device_->openDevice(portName_);
      if (o == 0) break;
      log(kModule, LOG_ERROR, "pDevice->openDevice() returned %d!", o);
      *message = 116;
      if (!retryPrompt(116, 121)) return Step::GiveUp;
    }
  }
}

// Tells the printer the layout length in mm, taken from the page height or, when that is 0, from
// the last line used. An error is kept in *lastResult, so a retry begins with a clear even on the
// first page, except on an automat.
LumoHandler::Step LumoHandler::layoutLengthStep(int* lastResult, unsigned* message) {
  unsigned length = 0;
  if (nPixelPageY_ != 0) {
    unsigned d = headResolution_ == 60 ? 6 : headResolution_ == 75 ? 7 : headResolution_ == 80 ? 8
               : headResolution_ == 120 ? 12 : 0;
    if (d) {
      // Dividing by the dots per mm rounds up to whole mm: at 80 dots per cm, 795 and 800 pixels
      // both give 100, while 801 gives 101. nPixelPageY_ must not be 0 here, as the subtraction is
      // unsigned.
      length = (nPixelPageY_ - 1) / d + 1;
      log(kModule, LOG_DEBUG, "Converting nPixelPageY to layoutLength: %u", length);
    } else {
      log(kModule, LOG_WARNING, "Unknown resolution: %u", headResolution_);
    }
  } else if (headResolution_ == 80 || headResolution_ == 120) {
    length = (lastLine_ - 1) / (headResolution_ == 80 ? 8 : 12) + 1;  // lastLine_ > 0 here
  } else {
    log(kModule, LOG_WARNING, "Unknown resolution: %u", headResolution_);
  }
  int rc = device_->setLayoutLength(length);
  if (rc == 0) return Step::Done;
  *lastResult = rc;
  if (isTimeoutOrNoComm(rc)) {
    log(kModule, LOG_ERROR, "pDevice->setLayoutLength(%u) returned %d (TIMEOUT, NO_COMM)!", lastLine_, rc);
    *message = 114;
  } else {
    log(kModule, LOG_ERROR, "pDevice->setLayoutLength(%u) returned %d!", length, rc);
    *message = 112;
  }
  return retryPrompt(*message, 121) ? Step::Retry : Step::GiveUp;
}

// One pass of the write: clear, layout length, image or logos. Retry: run again
// from the clear.
LumoHandler::Step LumoHandler::writePage(const LumoPageImage* list1, const LumoPageImage* list2, unsigned split,
                                          unsigned partTwo, bool compressed, int* lastResult, unsigned* message) {
  if (clearStep(*lastResult, message) == Step::GiveUp) return Step::GiveUp;
  Step s = layoutLengthStep(lastResult, message);
  // Passes Retry up as well as GiveUp; pageEnd() then calls writePage() again, starting with the
  // clear.
  if (s != Step::Done) return s;
  int rc;
  const LumoPageImage* written = list1;
  if (device_->isAutomat()) {
    while ((rc = device_->writeLogo(this, jobId_, list1, split, copies_, list2, partTwo)) == LUMO_RC_REPEAT) {
      log(kModule, LOG_ERROR, "pDevice->writeLogo(%x) returned %d (RETRY)!", listId(written), rc);
      cancelPrintJob(133);
    }
  } else {
    rc = device_->writeImage(list1);
    // A failed compressed write gets one more try with the plain page before the result is judged.
    // `written` follows the list last sent, so the log names the right one.
    if (rc == LUMO_RC_FAILURE && compressed) {
      log(kModule, LOG_WARNING, "Failed with rc=%d, retry without compression...", rc);
      written = page_.get();
      rc = device_->writeImage(written);
    }
    if (rc == LUMO_RC_REPEAT) {
      log(kModule, LOG_ERROR, "pDevice->writeImage(%x) returned %d (RETRY)!", listId(written), rc);
      // The result is stored before going back, so that the next pass clears the page first.
      cancelPrintJob(133);
      *lastResult = rc;
      return Step::Retry;
    }
  }
  *lastResult = rc;
  // This setting governs the label format and memory questions only; the general warning below is
  // asked about regardless.
  const bool ask = getGeneralSetting(setting::kShowLabelTooShortWarning) != 0;
  switch (rc) {
    case LUMO_RC_OK: return Step::Done;
    case LUMO_RC_TIMEOUT:
    case LUMO_RC_NO_COMM:
      log(kModule, LOG_ERROR, rc == LUMO_RC_TIMEOUT ? "pDevice->writeLogo/writeImage(%x) returned %d (TIMEOUT)!"
                                         : "pDevice->writeLogo/writeImage(%x) returned %d (NO_COMM)!",
          listId(written), rc);
      *message = 114;
      return retryPrompt(114, 109) ? Step::Retry : Step::GiveUp;
    // Retried without asking. The stored result makes the next pass go through clearStep(), where
    // a missing handle leads to a new reserve(), except on an automat.
    case LUMO_RC_NO_HANDLE:
      log(kModule, LOG_WARNING, "pDevice->writeLogo/writeImage(%x) returned %d (NO_HANLDE)! Will try again...", listId(written),
          rc);
      return Step::Retry;
    // The data has been written, so a yes goes on to printing and does not write again.
    case LUMO_RC_WARNING:
      log(kModule, LOG_WARNING, "pDevice->writeLogo/writeImage(%x) returned a warning... ", listId(written));
      *message = 113;
      return questionPrompt(113) ? Step::Done : Step::GiveUp;
    case LUMO_RC_OUTSIDE_LABEL:
      log(kModule, LOG_WARNING, "pDevice->writeLogo/writeImage(%x) returned a warning about label format... ", listId(written));
      *message = 113;
      // The condition is (!ask || questionPrompt(113)): with the setting off no question appears
      // and the page counts as written.
      return !ask || questionPrompt(113) ? Step::Done : Step::GiveUp;
    case LUMO_RC_MEMORY_SMALL:
      log(kModule, LOG_WARNING, "pDevice->writeLogo/writeImage(%x) returned a warning about memory... ", listId(written));
      if (!ask || memoryQuestionAsked_) return Step::Done;
      *message = 125;
      if (!questionPrompt(125)) return Step::GiveUp;
      // Set only after a yes, so further passes over the same page go on without asking again.
      memoryQuestionAsked_ = true;
      return Step::Done;
    default:
      log(kModule, LOG_ERROR, "pDevice->writeLogo/writeImage(%x) returned %d!", listId(written), rc);
      *message = 112;
      return retryPrompt(112, 121) ? Step::Retry : Step::GiveUp;
  }
}

// Prints the copies one by one and counts a copy only once printLabel() has answered 0; a failed
// one is tried again under the same number. Giving up is reported through *step with a return
// value of 0, so the caller has to look at *step first.
int LumoHandler::printCopies(int* lastResult, unsigned* message, Step* step) {
  for (unsigned c = 0; c < copies_;) {
    log(kModule, LOG_INFO, "printing page %u (copies=%u)...", pageCount_, copies_);
    const unsigned queryUser = getGeneralSetting(setting::kLabelPendingQueryUser);
    const unsigned sleepMs = getGeneralSetting(setting::kLabelPendingSleepTime);
    DWORD printerStatus = 0;
    // Waits until the printer can take the next label. The job status is read on each round, so a
    // job deleted during the wait is noticed before anything else is printed.
    for (bool firstPass = true;; firstPass = false) {
      log(kModule, LOG_DEBUG, "check job status...");
      DWORD jobStatus = 0;
      if (getJobStatus(jobId_, &jobStatus)) {
        log(kModule, LOG_DEBUG, "job status is %u...", jobStatus);
        if (jobStatus & JOB_STATUS_DELETING) {
          log(kModule, LOG_WARNING, "job has been canceled...");
          return 1;
        }
        if (jobStatus & JOB_STATUS_PAUSED) {
          log(kModule, LOG_WARNING, "job has been paused...");
          platform::sleep_ms(500);
          // While the job is paused the printer is not queried and nothing is printed; the loop
          // looks at the job again every half second.
          continue;
        }
      } else {
        // An unknown job status does not stop the print: the loop goes on to the printer status.
        log(kModule, LOG_DEBUG, "can't determine job status...");
      }
      if (!firstPass) platform::sleep_ms(sleepMs);
      device_->queryStatus(&printerStatus);
      if (firstPass) {
        log(kModule, LOG_DEBUG, "pDevice->queryStatus() returned %u.", printerStatus);
        // With this setting on there is no waiting: the print request goes out, and if the printer
        // refuses it, the prompts below ask the user.
        if (queryUser != 0) {
          log(kModule, LOG_WARNING, "User will be queried if there is a label pending...");
          break;
        }
      }
      // Status 11 is the only one that keeps the loop waiting. Other states go on to printLabel(),
      // whose result decides what happens.
      if (printerStatus != 11) break;
    }
    WORD debug = 0;
    // Recorded before the request goes out: a job printed again after this point
    // may give its label twice.
    recordJobProgress(portName_, jobId_, JobProgress::kPrintRequested);
    int rc = device_->printLabel(&debug);
    if (rc == 0) {
      ++c;
      continue;
    }
    bool retry = false;
    if (rc == LUMO_RC_NO_HANDLE) {
      log(kModule, LOG_WARNING, "pDevice->printLabel() returned %d (NO_HANDLE)! Will try again...", rc);
      int r = device_->release();
      if (r != 0) log(kModule, LOG_WARNING, "pDevice->release() returned %d! Will try again...", r);
      *lastResult = r;
      // The request can't simply be repeated without a handle, so 2 sends pageEnd() back to
      // writing the page.
      return 2;
    } else if (rc == LUMO_RC_NO_PRINT) {
      log(kModule, LOG_ERROR, "pDevice->printLabel() returned %d (NO_PRINT)!", rc);
      DWORD st = 0;
      device_->queryStatus(&st);
      // A status of 0 has no retry prompt in askRetry(), so in that case the printer's mode is
      // queried and modePrompt() decides.
      if (st != 0) {
        retry = askRetry(st, message) == 1;
      } else {
        log(kModule, LOG_ERROR, "pDevice->queryStatus() returned %u!", st);
        DWORD mode = 0;
        device_->queryMode(&mode);
        *message = 121;
        retry = modePrompt(mode);
      }
    } else if (isTimeoutOrNoComm(rc)) {
      log(kModule, LOG_ERROR, "pDevice->printLabel() returned %d (TIMEOUT, NO_COMM)!", rc);
      *message = 114;
      retry = retryPrompt(114, 109);
    } else {
      log(kModule, LOG_ERROR, "pDevice->printLabel() returned %d!", rc);
      *message = 112;
      retry = retryPrompt(112, 121);
    }
    if (!retry) {
      *step = Step::GiveUp;
      return 0;
    }
    // Reached after each retry the user agreed to. When the connection is open the loop runs again
    // with `c` unchanged, so the same copy is requested once more.
    const Reopen r = reopenOnce(message);
    if (r == Reopen::GiveUp) {
      log(kModule, LOG_WARNING, "Ok, bust it...!");
      *step = Step::GiveUp;
      return 0;
    }
    if (r == Reopen::Retry) {
      log(kModule, LOG_WARNING, "Try it again, Pim...!");
      device_->closeDevice();
    }
  }
  return 0;
}

// ---- Spooler queries.

int LumoHandler::getPaperSize(unsigned* width, unsigned* length, std::u16string* formName) {
  log(kModule, LOG_DEBUG, "getPaperSize(...)");
  formName->clear();
  if (!spooler_) return 0;
  bool present = false;
  JobDevMode dm;
  if (!spooler_->jobDevMode(printerName_, jobId_, &present, &dm)) {
    log(kModule, LOG_ERROR, "Error in GetJob()!");
    return 0;
  }
  if (!present) {
    log(kModule, LOG_WARNING, "pDevMode==NULL!");
    *width = *length = 0;
    return 0;
  }
  *formName = dm.formName;
  log(kModule, LOG_DEBUG, "dmFields:%s", devModeFieldNames(dm.fields).c_str());
  log(kModule, LOG_DEBUG, "dmPaperSize=%d dmPaperWidth=%d dmPaperLength=%d dmOrientation=%d", dm.paperSize,
      dm.paperWidth, dm.paperLength, dm.orientation);
  // Both are needed: the flag alone may come with an empty name, and a name without the flag is
  // not marked as valid.
  const bool nameValid = (dm.fields & DM_FORMNAME) && !dm.formName.empty();
  // Forms give their size in thousandths of a mm, unlike the device mode's tenths, so the two
  // lookups need different conversions.
  auto byName = [&]() {
    JobForm f;
    log(kModule, LOG_DEBUG, "looking for form '%s'", platform::utf16_to_cp1252(dm.formName).c_str());
    if (!spooler_->form(printerName_, dm.formName, &f)) return 0;
    *width = fromThousandthsMm(f.width);
    *length = fromThousandthsMm(f.length);
    return 1;
  };
  // A width of 0 is passed on with the answer 1; widthCheck() then uses the image's width.
  auto fromDevMode = [&]() {
    *width = fromTenthsMm(dm.paperWidth);
    *length = fromTenthsMm(dm.paperLength);
    return 1;
  };
  const int code = dm.paperSize;
  if (code == DMPAPER_USER) {
    log(kModule, LOG_INFO, "Custom form -> extract paper size from print job");
    return fromDevMode();
  }
  // The predefined Windows paper sizes end at 118, so 119 to 255 are taken as positions in the
  // printer's form list. A valid name is preferred to the position.
  if (code == 0 || (code >= 119 && code <= 255)) {
    if (nameValid) return byName();
    log(kModule, LOG_WARNING, "No form name given or form name is invalid -> looking for form #%d", code);
    // 0 is no position in the list, which counts from 1, so the size in the device mode is used.
    if (code == 0) return fromDevMode();
    std::vector<JobForm> all;
    if (!spooler_->forms(printerName_, &all)) {
      log(kModule, LOG_ERROR, "EnumForms failed!");
      return 0;
    }
    // Code 119 needs at least 119 forms and reads index 118; this test keeps the access below
    // within the list.
    if (static_cast<std::size_t>(code) > all.size()) {
      log(kModule, LOG_ERROR, "Can't find form number %d in the list of forms!", code);
      return 0;
    }
    const JobForm& f = all[code - 1];
    log(kModule, LOG_DEBUG, "form #%d is '%s'", code, platform::utf16_to_cp1252(f.name).c_str());
    *width = fromThousandthsMm(f.width);
    *length = fromThousandthsMm(f.length);
    return 1;
  }
  // The remaining codes, among them the predefined sizes 1 to 118, are resolved by form name only.
  // Without a name the answer is 0 and pageSize() uses its fallback.
  if (nameValid) return byName();
  log(kModule, LOG_WARNING, "No valid form name!");
  return 0;
}
