// The sender thread of a TCP/IP link, "TcpSender(<device>, <host>)": it connects
// to the device's port 1045, sends the info block, then takes the link's
// telegrams from its send queue and sends each one, waiting for the device's
// answer. A failed send reconnects (new socket, connect, info block) and tries
// the telegram once more; a second failure reconnects once more and gives the
// telegram up with send result 105. Every taken telegram gets its send result
// and its send event posted.
//
// Init runs on the starting thread and answers 0, 140 (not connected; the thread
// runs and reconnects with the first telegram), or the failure (the thread is not
// started). Run ends with 109. The socket's waits end when termination is
// requested.
#pragma once
#include "links/tavo_tel_in_transfer.h"
#include <string>

#include "links/tcp/tavo_control_socket.h"
#include "tavo_thread.h"

class CTavoLinkTcp;
class CTavoTel;

inline constexpr DWORD TCP_SENDER_EXIT_CODE = 109;

class CTcpSender : public CThread {
 public:
  explicit CTcpSender(CTavoLinkTcp* link);
  ~CTcpSender() override;

  WORD Init();
  DWORD Run() override;
  // Wakes the thread through the link's send queue.
  void TerminateRequestPoster() override;
  void CloseIo() override;

  // The send-with-answer of the info block, for this link's receive port and the
  // server's own address.
  WORD SendInfoBlock();

 private:
  WORD SendTel(CTavoTel* tel);
  void Reconnect();
  void Log(const std::string& text, const char* file, int line, int level, bool box, bool linkNumber);

  CTavoLinkTcp* link_;  // not owned
  CTavoControlEmpfSocket socket_;
  CTavoTelInTransfer transfer_{"Event couldn't be set"};
  std::string host_;
};
