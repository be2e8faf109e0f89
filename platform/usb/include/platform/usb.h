// USB device interfaces, shaped like the calls the programs make on Windows: find
// the interfaces of a device-interface class, open a device's pipes like files,
// read and write whole transfers, and send the driver control codes.
//
// A device interface is a folder under the machine root's device folder:
//
//   <root>/dev/usb/{CLASS-GUID}/<name>/           one folder per connected device
//   <root>/dev/usb/{CLASS-GUID}/<name>/<pipe>     a sequential-packet socket per pipe
//   <root>/dev/usb/{CLASS-GUID}/<name>/.control   the socket control codes go to
//   <root>/dev/usb/{CLASS-GUID}/<name>/MaxTransfer  optional: the largest write the
//                                                   device takes at once (decimal)
//
// The device's side (UsbDeviceInterface below: a simulated printer in tests and the
// demonstration, or a bridge to a real driver) makes the folder while it runs and
// removes it when it stops. The programs see the device by its device path
// "\\?\usb#<name>#{CLASS-GUID}", to which they append "\<pipe>" to open a pipe
// ("\\?\usb#printer-1#{...}\PIPE0"). Pipes keep message boundaries: one write is
// one transfer, and one read takes exactly one transfer (cut to the buffer).
//
// Errors are Win32 numbers in the thread's last error (platform/errors.h). A device
// that has gone (its side stopped) gives ERROR_GEN_FAILURE on reads, writes and
// control codes, as a removed USB device does.
//
// Threads: one thread may read a pipe while another writes it or sends a control
// code; cancel() may be called from any thread and ends a read or write blocked in
// the pipe at once with ERROR_OPERATION_ABORTED (and every later one, until
// reset_cancel()). close() must not run while another thread still uses the pipe.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/sysinfo.h"
#include "platform/wake_signal.h"
#include "platform/wintypes.h"

namespace platform {

// The folder of a device-interface class: <root>/dev/usb/{GUID} (native path).
std::string usb_class_folder(const Guid& interface_class);
// The device path of the interface `name` of a class: "\\?\usb#<name>#{GUID}".
std::string usb_device_path(const Guid& interface_class, std::string_view name);
// The native path of a device path, optionally followed by "\<pipe>" (also given as
// "/" and with "\\.\" in place of "\\?\"); nullopt (ERROR_INVALID_NAME) for a path
// that is not a USB device path or names more than one component after it.
std::optional<std::string> usb_native_path(std::string_view device_path);

// The present device interfaces of a class, in a stable order (by name), as device
// paths. An interface counts as present when its folder holds the control socket.
// No folder for the class: an empty list. nullopt when the class folder cannot be
// listed (it is not a folder, or unreadable).
std::optional<std::vector<std::string>> enumerate_device_interfaces(const Guid& interface_class);

// One open pipe of a device (the program's side). Movable, not copyable; closes
// itself.
class UsbPipe {
 public:
  // How long a control code waits for the device's answer.
  static constexpr DWORD kControlTimeoutMs = 5000;

  UsbPipe() = default;
  UsbPipe(const UsbPipe&) = delete;
  UsbPipe& operator=(const UsbPipe&) = delete;
  ~UsbPipe();

  // Opens "<device path>\<pipe>": false with ERROR_FILE_NOT_FOUND when there is no
  // such device or pipe, ERROR_GEN_FAILURE when the device does not take it.
  bool open(std::string_view pipe_path);
  // False with ERROR_INVALID_HANDLE when it was not open.
  bool close();
  bool is_open() const { return fd_ >= 0; }

  // Reads one transfer into `buffer`, waiting up to `ms` (INFINITE: until one
  // comes). True with *read = its size; a transfer larger than `size` is cut to
  // `size` and answers false with ERROR_MORE_DATA and *read = size. Time-out: false
  // with ERROR_TIMEOUT and *read = 0.
  bool read(void* buffer, DWORD size, DWORD* read, DWORD ms = INFINITE);
  // Writes one transfer. The device takes at most its maximum transfer size at once
  // (MaxTransfer above): a longer write sends the first part only and answers true
  // with *written smaller than `size`, as a driver that transfers less does.
  bool write(const void* data, DWORD size, DWORD* written);
  // Sends a control code with its input to the device's driver and waits for the
  // answer: false with the device's Win32 number when it refuses the code,
  // ERROR_TIMEOUT when it does not answer in kControlTimeoutMs.
  bool control(DWORD code, const void* input, DWORD input_size);

  void cancel() { cancel_.set(); }
  void reset_cancel() { cancel_.reset(); }

 private:
  int fd_ = -1;
  std::string folder_;  // native folder of the device
  std::string pipe_;    // the pipe's name
  DWORD max_transfer_ = 0;  // 0: no limit
  WakeSignal cancel_;
};

// The device's side of one device interface: makes the interface's folder with a
// listening socket per pipe and the control socket, and serves them on a thread of
// its own until stop(). The program's opens are accepted (a new open of a pipe
// replaces the older connection of that pipe), its writes are handed to the
// handler, and its control codes answered by it.
class UsbDeviceInterface {
 public:
  struct Handler {
    virtual ~Handler() = default;
    // One transfer the program wrote on `pipe`.
    virtual void on_message(const std::string& pipe, std::string_view message) = 0;
    // A control code sent on `pipe`: 0 to accept it, else the Win32 number the
    // program's control() fails with.
    virtual DWORD on_control(const std::string& pipe, DWORD code, std::string_view input) = 0;
  };

  UsbDeviceInterface() = default;
  UsbDeviceInterface(const UsbDeviceInterface&) = delete;
  UsbDeviceInterface& operator=(const UsbDeviceInterface&) = delete;
  ~UsbDeviceInterface();

  // Appears under the class as `name` (one path component without "#") with the
  // given pipes (distinct names); the handler is called on the interface's thread. `max_transfer`
  // (0 none) is the largest write the device takes at once. False (last error set)
  // when the name is not fit, the folder exists already or a socket cannot be made.
  bool start(const Guid& interface_class, std::string_view name, std::vector<std::string> pipes,
             Handler* handler, DWORD max_transfer = 0);
  // Removes the folder and ends the thread; the program's open pipes then fail.
  void stop();
  bool running() const { return thread_.joinable(); }
  const std::string& device_path() const { return device_path_; }

  // Sends one transfer to the program on `pipe` (any thread, the handler too).
  // False when the program has not opened the pipe or the transfer cannot be sent.
  bool send(const std::string& pipe, std::string_view message);
  // True while the program has `pipe` open.
  bool is_open(const std::string& pipe);

 private:
  void serve();
  void serve_control(int listener);
  // Takes the program's waiting opens of `pipe`. Lock held.
  void accept_locked(const std::string& pipe);
  // Forgets a closed open of `pipe`; the descriptor is closed by the interface's
  // thread only, so a number it still polls is never reused meanwhile.
  void drop_locked(const std::string& pipe, int fd);

  Handler* handler_ = nullptr;
  std::string folder_;
  std::string device_path_;
  std::vector<std::string> pipes_;
  std::mutex lock_;                     // guards the descriptor maps
  std::map<std::string, int> listeners_;  // pipe -> listening socket
  std::map<std::string, std::vector<int>> connections_;  // pipe -> the program's opens, oldest first
  std::vector<int> closing_;  // dropped opens the thread has still to close
  int control_listener_ = -1;
  WakeSignal stop_;
  std::thread thread_;
};

}  // namespace platform
