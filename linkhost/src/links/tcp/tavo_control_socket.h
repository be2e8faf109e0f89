// The client socket of a TCP/IP link's sender: it connects to the device (host
// look-up, reverse look-up of a dotted text, ping test, connect) and sends bytes
// that the device must answer, waiting for the answer.
//
// CTavoControlSocket::Connect answers 0, 2 (the host text resolves neither as a
// name nor as an address) or 955 (ping or connect failed);
// CTavoControlEmpfSocket::Send answers 0, 951 (no answer within the answer
// time-out) or 952 (sending or reading the answer failed, also on a socket that is
// not connected: sends never raise a signal).
//
// One thread uses a socket at a time (the sender's); a stop event set with
// SetStopEvent ends its waits (they then fail with 952).
#pragma once
#include <string>

#include "platform/net.h"
#include "platform/wintypes.h"

class CTavoControlSocket {
 public:
  CTavoControlSocket() = default;
  virtual ~CTavoControlSocket() = default;
  CTavoControlSocket(const CTavoControlSocket&) = delete;
  CTavoControlSocket& operator=(const CTavoControlSocket&) = delete;

  // A new stream socket with linger off: 0, or 953 after "Error at CreateSocket".
  WORD Create();
  WORD Connect(const char* host, WORD port);
  // Shuts both directions down and closes; nothing without a socket.
  void Close();
  bool IsValid() const { return socket_.valid(); }
  int Handle() const { return socket_.fd(); }
  void SetStopEvent(const platform::Event* stop) { socket_.set_stop_event(stop); }

 protected:
  platform::Socket socket_;
};

class CTavoControlEmpfSocket : public CTavoControlSocket {
 public:
  explicit CTavoControlEmpfSocket(DWORD answerTimeoutMs) : answerTimeoutMs_(answerTimeoutMs) {}
  // Sends every byte, then waits for the answer and reads up to 79 bytes of it
  // (any bytes count as the answer).
  WORD Send(const void* bytes, int count);
  DWORD GetAnswerTimeout() const { return answerTimeoutMs_; }

 private:
  DWORD answerTimeoutMs_;
};
