// Helpers of the tests that drive the linkhost program from outside, as a client
// process would: where the built programs are, polling with a limit, the request
// string of a read, one request and its response through the class, and the exit
// code of a server that the object layer started (handed to the test process as
// its subreaper).
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "linkhost/tavo_driver_communication.h"
#include "platform/bstr.h"
#include "platform/process.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "testkit/child_process.h"
#include "testkit/wait.h"

// A program of the build, beside the test programs' folder.
inline std::string Program(const char* name) {
  return (std::filesystem::path(platform::executable_dir()).parent_path() / "bin" / name).string();
}

using testkit::WaitUntil;

// The request string of a read of `command`.
inline platform::Bstr ReadRequest(WORD command) {
  CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 20);
  tel->PutWCom(command, 0);
  tel->PrepareToSend(0, 0);
  BSTR s = nullptr;
  EXPECT_EQ(TavoTelToBstr(tel, &s), 0);
  FreeTel(tel);
  return platform::Bstr::adopt(s);
}

// Sends a read of `command` on the open `handle` and receives its one response.
// The reply telegram (the caller frees it), or null after a failed expectation.
inline CTavoTel* AskOnce(ITavoDriverCommunication* server, LONG handle, WORD command, LONG timeoutMs) {
  LONG receive = -1, more = -1, err = -1;
  platform::Bstr request = ReadRequest(command);
  EXPECT_EQ(server->SendRequest(handle, &receive, request.get(), timeoutMs, &err), S_OK);
  EXPECT_EQ(err, 0);
  if (err != 0) return nullptr;
  BSTR reply = nullptr;
  EXPECT_EQ(server->ReceiveResponse(handle, receive, &reply, &more, timeoutMs, &err), S_OK);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(more, 0);
  CTavoTel* tel = nullptr;
  EXPECT_EQ(BstrToTavoTel(reply, &tel), 0);
  platform::SysFreeString(reply);
  return tel;
}

using testkit::NextDescendantExit;
