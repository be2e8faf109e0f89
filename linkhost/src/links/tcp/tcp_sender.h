// The sender thread of a TCP/IP link, "TcpSender(<device>, <host>)": it
// connects to the device's port 1045, sends the info block, then takes the
// link's telegrams from its send queue and sends each one, waiting for the
// device's answer. A failed send reconnects (new socket, connect, info block)
// and tries the telegram once more; a second failure reconnects once more and
// gives the telegram up with send result 105. Every taken telegram gets its
// send result and its send event posted. A telegram put while the sender is
// idle and nothing waits before it is sent on the putting thread (the sender
// base's SendDirect), with the same rules.
//
// Init runs on the starting thread and answers 0, 140 (not connected; the
// thread runs and reconnects with the first telegram), or the failure (the
// thread is not started). Run ends with 109. The socket's waits end when
// termination is requested.
#pragma once
#include <string>

#include "links/tavo_link_sender.h"
#include "links/tcp/tavo_control_socket.h"

class CTavoLinkTcp;
class CTavoTel;

inline constexpr DWORD TCP_SENDER_EXIT_CODE = 109;

class CTcpSender : public CTavoLinkSender {
 public:
  explicit CTcpSender(CTavoLinkTcp *link);
  ~CTcpSender() override;

  WORD Init();
  // Wakes the thread through the link's send queue.
  void TerminateRequestPoster() override;
  // Closes the socket; the telegram in hand gets 105.
  void CloseIo() override;

  // The send-with-answer of the info block, for this link's receive port and
  // the server's own address.
  WORD SendInfoBlock();

 private:
  CTavoLink *SenderLink() const override;
  // Sends the telegram; a failure reconnects and tries once more, a second one
  // reconnects again and gives the telegram up (105).
  SHORT SendToLine(CTavoTel *tel) override;
  void BeforeSending() override;
  // Closes the socket: 109.
  DWORD AfterSending() override;
  WORD SendTel(CTavoTel *tel);
  void Reconnect();

  CTavoLinkTcp *link_;  // not owned
  CTavoControlEmpfSocket socket_;
  std::string host_;
};
