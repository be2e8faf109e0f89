// A small framework for control-panel applets: CcpApp answers the control panel's
// messages for the applets it owns; each CcpApplet is one icon that opens a dialog
// or a property sheet.
//
// Thread contract: the control panel's thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cpl.h"

namespace platform::ui {
class Dialog;
class Ui;
class TemplateSet;
}  // namespace platform::ui

class CcpApp;

// What an applet opens: made on demand on the given back end (null: nothing made).
using WindowFactory = std::function<std::unique_ptr<platform::ui::Dialog>(platform::ui::Ui&)>;

class CcpApplet {
 public:
  CcpApplet(WindowFactory window, int resource_id, bool dynamic = false)
      : m_window(std::move(window)), m_bDynamic(dynamic), m_nResourceId(resource_id) {}
  virtual ~CcpApplet() = default;

  // Creates the window and runs it modally; a property sheet starts on the page
  // whose number `start_parameter` holds (0 when none or not a number). 0 when a
  // window was made, else 1.
  virtual LONG Open(void* parent, const char* start_parameter);
  virtual LONG OnInquire(CPLINFO* info);
  virtual LONG OnNewInquire(NEWCPLINFOA* info);
  virtual LONG OnSelect() { return 0; }
  virtual LONG OnStop() { return 0; }

  int ResourceId() const { return m_nResourceId; }
  CcpApp* App() const { return m_pApp; }

 private:
  friend class CcpApp;
  WindowFactory m_window;
  bool m_bDynamic;
  int m_nResourceId;
  CcpApp* m_pApp = nullptr;
};

class CcpApp {
 public:
  CcpApp() = default;
  virtual ~CcpApp() = default;
  CcpApp(const CcpApp&) = delete;
  CcpApp& operator=(const CcpApp&) = delete;

  // Dispatches one message. An applet number that is not in the list throws
  // std::invalid_argument (the entry point turns it into a failure answer).
  virtual LONG OnCplMessage(void* parent, UINT message, std::intptr_t param1, std::intptr_t param2);
  // Default: Install, then whether an applet is registered.
  virtual LONG OnCplInit();
  virtual LONG OnCplExit() { return 0; }

  void AddApplet(std::unique_ptr<CcpApplet> applet);
  std::size_t AppletCount() const { return m_applets.size(); }

  // The dialog templates the applets' windows are made from, and the string
  // resources (number -> text).
  virtual const platform::ui::TemplateSet& Templates() const = 0;
  virtual std::string LoadResourceString(int id) const = 0;
  // The back end the applets' windows run on.
  virtual std::unique_ptr<platform::ui::Ui> OpenUi() = 0;

 private:
  CcpApplet& applet(std::intptr_t index);
  std::vector<std::unique_ptr<CcpApplet>> m_applets;
};
