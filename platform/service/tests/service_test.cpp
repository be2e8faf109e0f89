// The service host: the database, start, controls, status, detachment, failures,
// the event file and the command-line tool.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <grp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/detached_process.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/test_root.h"
#include "platform/unix_socket.h"
#include "testkit/wait.h"

using namespace platform;

namespace {

std::string program() { return executable_dir() + "/service_test_program"; }

bool wait_for_state(const std::string& name, DWORD state, SERVICE_STATUS* st = nullptr) {
  SERVICE_STATUS s;
  if (!testkit::WaitUntil([&] { return query_service_status(name, &s) == ERROR_SUCCESS && s.dwCurrentState == state; }))
    return false;
  if (st) *st = s;
  return true;
}

class Services : public ::testing::Test {
 protected:
  void SetUp() override { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  void TearDown() override {
    // Stop what a test left running; reap what came back to us.
    for (const std::string& name : list_services()) {
      int pid = service_process_id(name);
      if (pid > 0) ::kill(pid, SIGKILL);
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  void install(const std::string& name, const std::string& args = "", DWORD start = SERVICE_DEMAND_START) {
    ServiceConfig c;
    c.name = name;
    c.display_name = name + " display";
    c.image_path = "\"" + program() + "\"" + (args.empty() ? "" : " " + args);
    c.start_type = start;
    ASSERT_EQ(ERROR_SUCCESS, install_service(c));
  }
  TestRoot root_;
};

}  // namespace

TEST_F(Services, DatabaseKeepsWhatWasInstalled) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(scm);
  SC_HANDLE svc = CreateService(scm, "Linkhost", "Display Name", SERVICE_ALL_ACCESS, 0x110, SERVICE_AUTO_START,
                                SERVICE_ERROR_NORMAL, "\"C:\\Program Files\\x\\linkhost.exe\"", nullptr, nullptr,
                                "RPCSS\0Other\0", nullptr, nullptr);
  ASSERT_TRUE(svc);
  EXPECT_EQ(nullptr, CreateService(scm, "LINKHOST", "x", SERVICE_ALL_ACCESS, 0x10, SERVICE_AUTO_START,
                                   SERVICE_ERROR_NORMAL, "y", nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_SERVICE_EXISTS, last_error());
  CloseServiceHandle(svc);

  auto c = query_service_config("linkhost");
  ASSERT_TRUE(c);
  EXPECT_EQ("Display Name", c->display_name);
  EXPECT_EQ("\"C:\\Program Files\\x\\linkhost.exe\"", c->image_path);
  EXPECT_EQ(0x110u, c->type);
  EXPECT_EQ(SERVICE_AUTO_START, c->start_type);
  EXPECT_EQ((std::vector<std::string>{"RPCSS", "Other"}), c->dependencies);
  EXPECT_EQ("LocalSystem", c->account);
  EXPECT_EQ(std::optional<DWORD>(2), reg_get_dword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Linkhost", "Start"));
  EXPECT_EQ(std::vector<std::string>{"Linkhost"}, list_services());

  SERVICE_STATUS st;
  svc = OpenService(scm, "Linkhost", SERVICE_QUERY_STATUS);
  ASSERT_TRUE(svc);
  EXPECT_TRUE(QueryServiceStatus(svc, &st));
  EXPECT_EQ(SERVICE_STOPPED, st.dwCurrentState);
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(ERROR_SERVICE_NOT_ACTIVE, last_error());
  EXPECT_TRUE(DeleteService(svc));
  CloseServiceHandle(svc);
  EXPECT_EQ(nullptr, OpenService(scm, "Linkhost", SERVICE_QUERY_CONFIG));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, last_error());
  CloseServiceHandle(scm);

  ServiceConfig bad;
  bad.name = "..\\evil";
  bad.image_path = "x";
  EXPECT_EQ(ERROR_INVALID_NAME, install_service(bad));
}

TEST_F(Services, StartControlStopAndEvents) {
  install("TestService");
  ASSERT_EQ(ERROR_SUCCESS, start_service("TestService"));
  SERVICE_STATUS st;
  ASSERT_TRUE(wait_for_state("TestService", SERVICE_RUNNING, &st));
  EXPECT_EQ(ERROR_SERVICE_ALREADY_RUNNING, start_service("testservice"));
  int pid = service_process_id("TestService");
  ASSERT_GT(pid, 0);
  EXPECT_NE(::getsid(0), ::getsid(pid));  // detached: a session of its own

  EXPECT_EQ(ERROR_SUCCESS, control_service("TestService", SERVICE_CONTROL_INTERROGATE, &st));
  EXPECT_EQ(SERVICE_RUNNING, st.dwCurrentState);
  EXPECT_EQ(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, control_service("TestService", SERVICE_CONTROL_PAUSE, &st));
  DWORD checkpoint = st.dwCheckPoint;
  ASSERT_EQ(ERROR_SUCCESS, control_service("TestService", SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(SERVICE_STOP_PENDING, st.dwCurrentState);
  EXPECT_EQ(checkpoint + 1, st.dwCheckPoint);
  EXPECT_EQ(2001u, st.dwWaitHint);
  ASSERT_TRUE(wait_for_state("TestService", SERVICE_STOPPED, &st));
  EXPECT_EQ(0u, st.dwWin32ExitCode);
  EXPECT_EQ(ERROR_SERVICE_NOT_ACTIVE, control_service("TestService", SERVICE_CONTROL_STOP, &st));
  // The service writes its last event after reporting stopped: wait for its end.
  EXPECT_TRUE(testkit::WaitUntil([&] { return !process_alive(pid); }));

  std::string events;
  ASSERT_TRUE(read_whole_file(event_log_path("TestService"), &events));
  EXPECT_NE(std::string::npos, events.find(" Information category=0 id=7: started (test)\n")) << events;
  EXPECT_NE(std::string::npos, events.find(" Information category=0 id=7: stopped (test)\n")) << events;
  EXPECT_EQ(events.find("stopped"), events.rfind("stopped"));  // one line each
  EXPECT_EQ(to_native_path("C:\\Windows\\EventLog\\TestService.log"), event_log_path("TestService"));

  // Deleted while running: still stoppable, and the name stays taken until it stops.
  ASSERT_EQ(ERROR_SUCCESS, start_service("TestService"));
  ASSERT_TRUE(wait_for_state("TestService", SERVICE_RUNNING));
  ASSERT_EQ(ERROR_SUCCESS, delete_service("TestService"));
  EXPECT_FALSE(query_service_config("TestService"));
  ServiceConfig again;
  again.name = "TestService";
  again.image_path = "\"" + program() + "\"";
  EXPECT_EQ(ERROR_SERVICE_MARKED_FOR_DELETE, install_service(again));
  ASSERT_EQ(ERROR_SUCCESS, control_service("TestService", SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(SERVICE_STOP_PENDING, st.dwCurrentState);
  // Once stopped, it is gone.
  testkit::WaitUntil([&] { return query_service_status("TestService", &st) != ERROR_SUCCESS; });
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, query_service_status("TestService", &st));
  ASSERT_EQ(ERROR_SUCCESS, install_service(again));

  // Started again after a stop.
  ASSERT_EQ(ERROR_SUCCESS, start_service("TestService"));
  ASSERT_TRUE(wait_for_state("TestService", SERVICE_RUNNING));
  ASSERT_EQ(ERROR_SUCCESS, control_service("TestService", SERVICE_CONTROL_SHUTDOWN, &st));
  EXPECT_TRUE(wait_for_state("TestService", SERVICE_STOPPED));
}

// A status file is believed only when the process it names is the service's
// program, run by the user who wrote the file: a planted status (init's pid, a
// live process of another program, a copy of the real one under another owner)
// leaves the service stopped and startable.
TEST_F(Services, AStatusOfAnotherProcessIsNotBelieved) {
  install("Faked");
  const std::string status = root_.path() + "/.platform/services/faked.status";
  SERVICE_STATUS st;
  for (const pid_t pid : {pid_t(1), ::getpid()}) {
    ASSERT_TRUE(write_file_atomic(status, std::to_string(pid) + " 16 4 1 0 0 0 0\n"));
    ASSERT_EQ(ERROR_SUCCESS, query_service_status("Faked", &st));
    EXPECT_EQ(SERVICE_STOPPED, st.dwCurrentState) << pid;
    EXPECT_EQ(-1, service_process_id("Faked")) << pid;
  }
  ASSERT_EQ(ERROR_SUCCESS, start_service("Faked"));
  ASSERT_TRUE(wait_for_state("Faked", SERVICE_RUNNING));
  const int pid = service_process_id("Faked");
  ASSERT_GT(pid, 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(status.c_str(), 65534, 65534), 0);
    EXPECT_EQ(-1, service_process_id("Faked"));
    ASSERT_EQ(::chown(status.c_str(), 0, 0), 0);
  }
  EXPECT_EQ(pid, service_process_id("Faked"));
  ASSERT_EQ(ERROR_SUCCESS, control_service("Faked", SERVICE_CONTROL_STOP, &st));
  EXPECT_TRUE(wait_for_state("Faked", SERVICE_STOPPED));
}

// A peer that sends part of a control and then nothing does not hold the service:
// later controls are still served.
TEST_F(Services, HalfSentControlDoesNotBlockTheDispatcher) {
  install("StuckPeer");
  ASSERT_EQ(ERROR_SUCCESS, start_service("StuckPeer"));
  ASSERT_TRUE(wait_for_state("StuckPeer", SERVICE_RUNNING));
  int fd = unix_connect(machine_root() + "/.platform/services/stuckpeer.ctl");
  ASSERT_GE(fd, 0);
  char one = 1;
  ASSERT_EQ(1, ::send(fd, &one, 1, MSG_NOSIGNAL));
  // The service has read the byte and waits for the rest of the control.
  EXPECT_TRUE(testkit::WaitUntil([&] {
    int unread = -1;
    return ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0;
  }));
  auto begun = std::chrono::steady_clock::now();
  SERVICE_STATUS st;
  EXPECT_EQ(ERROR_SUCCESS, control_service("StuckPeer", SERVICE_CONTROL_STOP, &st));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  EXPECT_TRUE(wait_for_state("StuckPeer", SERVICE_STOPPED));
  ::close(fd);
}

// Peers that connect to the control socket and stay idle, or send part of a
// control, are waited for side by side: a stop behind twenty of them is served at
// once, not after each one's time.
TEST_F(Services, IdlePeersDoNotDelayAStop) {
  install("IdlePeers");
  ASSERT_EQ(ERROR_SUCCESS, start_service("IdlePeers"));
  ASSERT_TRUE(wait_for_state("IdlePeers", SERVICE_RUNNING));
  std::vector<int> peers;
  for (int i = 0; i < 20; ++i) {
    int fd = unix_connect(machine_root() + "/.platform/services/idlepeers.ctl");
    ASSERT_GE(fd, 0);
    if (i % 2) {
      char one = 1;
      ASSERT_EQ(1, ::send(fd, &one, 1, MSG_NOSIGNAL));
    }
    peers.push_back(fd);
  }
  SERVICE_STATUS st;
  EXPECT_EQ(ERROR_SUCCESS, control_service("IdlePeers", SERVICE_CONTROL_STOP, &st));
  EXPECT_TRUE(wait_for_state("IdlePeers", SERVICE_STOPPED));
  for (int fd : peers) ::close(fd);
}

namespace {

// The raw answer to one control, as a peer running as `uid`/`gid` gets it from the
// control socket at `addr`: the bytes it read (at most one answer).
std::string control_as(const sockaddr_un& addr, uid_t uid, gid_t gid, std::uint32_t code) {
  int out[2];
  if (::pipe(out) != 0) return "pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only system calls from here on: the test process may have other threads.
    ::close(out[0]);
    ::setgroups(0, nullptr);
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(126);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) _exit(125);
    (void)!::send(fd, &code, sizeof code, MSG_NOSIGNAL);
    char buf[256];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) (void)!::write(out[1], buf, static_cast<size_t>(n));
    _exit(0);
  }
  ::close(out[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
  return got;
}

}  // namespace

// A peer the control socket refuses gets the refusal and nothing else: no status
// of the service. Peers that are let in get the status as before.
TEST_F(Services, RefusedControlPeerGetsOnlyTheRefusal) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  struct Case {
    const char* access_group;  // the service's ORVANTA_ACCESS_GROUP
    uid_t uid;
    gid_t gid;
    DWORD result;
    DWORD state;  // of the status in the answer
  } cases[] = {
      {nullptr, 65534, 0, ERROR_ACCESS_DENIED, 0},             // a stranger who can reach the socket
      {"0", 65534, 0, ERROR_SUCCESS, SERVICE_RUNNING},         // a member of the access group
      {nullptr, 0, 0, ERROR_SUCCESS, SERVICE_RUNNING},         // root
  };
  install("Guarded");
  // The folders above the socket are opened to the socket's group, so that a
  // refusal comes from the peer check and not from file permissions.
  const std::string sock = machine_root() + "/.platform/services/guarded.ctl";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (sock.size() >= sizeof addr.sun_path) GTEST_SKIP() << "socket path too long for a direct connect";
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    SCOPED_TRACE(c.access_group ? c.access_group : "no group");
    if (c.access_group) {
      ::setenv("ORVANTA_ACCESS_GROUP", c.access_group, 1);  // inherited by the service started next
    } else {
      ::unsetenv("ORVANTA_ACCESS_GROUP");
    }
    ASSERT_EQ(ERROR_SUCCESS, start_service("Guarded"));
    ::unsetenv("ORVANTA_ACCESS_GROUP");
    ASSERT_TRUE(wait_for_state("Guarded", SERVICE_RUNNING));
    for (std::string dir = sock.substr(0, sock.rfind('/')); dir.size() >= root_.path().size();
         dir = dir.substr(0, dir.rfind('/'))) {
      struct stat s;
      if (::stat(dir.c_str(), &s) == 0) ::chmod(dir.c_str(), s.st_mode | 0050);
    }

    const std::string got = control_as(addr, c.uid, c.gid, SERVICE_CONTROL_INTERROGATE);
    DWORD result = 0;
    SERVICE_STATUS status;
    ASSERT_EQ(sizeof result + sizeof status, got.size()) << got;
    std::memcpy(&result, got.data(), sizeof result);
    std::memcpy(&status, got.data() + sizeof result, sizeof status);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.state, status.dwCurrentState);
    if (c.result != ERROR_SUCCESS) {
      EXPECT_EQ(std::string(sizeof status, '\0'), got.substr(sizeof result)) << "nothing of the service's status";
    }

    SERVICE_STATUS st;
    ASSERT_EQ(ERROR_SUCCESS, control_service("Guarded", SERVICE_CONTROL_STOP, &st));
    ASSERT_TRUE(wait_for_state("Guarded", SERVICE_STOPPED));
  }
}

TEST_F(Services, FailuresAreReportedNotHidden) {
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, start_service("Nothing"));

  install("Disabled", "", SERVICE_DISABLED);
  EXPECT_EQ(ERROR_SERVICE_DISABLED, start_service("Disabled"));

  ServiceConfig missing;
  missing.name = "Missing";
  missing.image_path = "\"C:\\no\\such.exe\"";
  ASSERT_EQ(ERROR_SUCCESS, install_service(missing));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, start_service("Missing"));

  ServiceConfig not_a_service;
  not_a_service.name = "NotAService";
  not_a_service.image_path = "/bin/true";
  ASSERT_EQ(ERROR_SUCCESS, install_service(not_a_service));
  EXPECT_EQ(ERROR_PROCESS_ABORTED, start_service("NotAService"));

  // Dependencies that go round in a circle fail the start instead of recursing.
  for (const char* pair : {"CircleA:CircleB", "CircleB:CircleA"}) {
    ServiceConfig c;
    c.name = std::string(pair, 7);
    c.image_path = "\"" + program() + "\"";
    c.dependencies = {std::string(pair + 8)};
    ASSERT_EQ(ERROR_SUCCESS, install_service(c));
  }
  EXPECT_EQ(ERROR_CIRCULAR_DEPENDENCY, start_service("CircleA"));
  SERVICE_STATUS circle;
  ASSERT_EQ(ERROR_SUCCESS, query_service_status("CircleB", &circle));
  EXPECT_EQ(SERVICE_STOPPED, circle.dwCurrentState);

  // A service that dies counts as stopped, with the reason.
  install("Crasher", "-crash");
  ASSERT_EQ(ERROR_SUCCESS, start_service("Crasher"));
  SERVICE_STATUS st;
  ASSERT_TRUE(wait_for_state("Crasher", SERVICE_STOPPED, &st));
  EXPECT_EQ(ERROR_PROCESS_ABORTED, st.dwWin32ExitCode);

  // ServiceMain giving up without a report ends the service too.
  install("Quitter", "-nohandler");
  ASSERT_EQ(ERROR_SUCCESS, start_service("Quitter"));
  ASSERT_TRUE(wait_for_state("Quitter", SERVICE_STOPPED, &st));
  EXPECT_EQ(0u, st.dwWin32ExitCode);

  // Outside the service host the dispatcher refuses, as for a console start.
  static const SERVICE_TABLE_ENTRY table[] = {{"X", [](DWORD, char**) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcher(table));
  EXPECT_EQ(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, last_error());
  EXPECT_EQ(nullptr, RegisterServiceCtrlHandler("X", [](DWORD) {}));
}

TEST_F(Services, ToolBootsAutomaticServicesAndStopsThem) {
  install("AutoOne", "", SERVICE_AUTO_START);
  install("ByHand", "", SERVICE_DEMAND_START);
  std::string tool = executable_dir() + "/../bin/servicectl";
  std::string out = to_native_path("C:\\out.txt");
  std::string err = to_native_path("C:\\err.txt");
  auto run = [&](std::vector<std::string> args) {
    Process p;
    ProcessOptions o;
    o.stdout_path = out;
    o.stderr_path = err;
    EXPECT_TRUE(p.start(tool, args, o));
    EXPECT_EQ(WAIT_OBJECT_0, p.wait(60000));
    std::string text;
    read_whole_file(out, &text);
    return std::make_pair(p.exit_code(), text);
  };
  EXPECT_EQ(0u, run({"boot"}).first);
  EXPECT_TRUE(wait_for_state("AutoOne", SERVICE_RUNNING));
  SERVICE_STATUS st;
  ASSERT_EQ(ERROR_SUCCESS, query_service_status("ByHand", &st));
  EXPECT_EQ(SERVICE_STOPPED, st.dwCurrentState);

  auto [code, text] = run({"query", "AutoOne"});
  EXPECT_EQ(0u, code);
  EXPECT_EQ(0u, text.rfind("AutoOne: RUNNING (4)", 0)) << text;
  auto listed = run({"list"});
  EXPECT_NE(std::string::npos, listed.second.find("ByHand")) << listed.second;
  // stop returns once the service has stopped.
  EXPECT_EQ(0u, run({"stop", "AutoOne"}).first);
  ASSERT_EQ(ERROR_SUCCESS, query_service_status("AutoOne", &st));
  EXPECT_EQ(SERVICE_STOPPED, st.dwCurrentState);
  EXPECT_EQ(2u, run({"stop", "AutoOne"}).first);
  std::string error_text;
  read_whole_file(err, &error_text);
  EXPECT_EQ("servicectl: stop AutoOne failed: error 1062\n", error_text);
  EXPECT_EQ(1u, run({"frobnicate"}).first);
}

// A service that stays stop pending: stop says so in its exit code, after its
// wait or at once.
TEST_F(Services, ToolStopSaysWhenTheServiceIsStillStopping) {
  install("Stuck", "-stuckstop");
  ASSERT_EQ(ERROR_SUCCESS, start_service("Stuck"));
  ASSERT_TRUE(wait_for_state("Stuck", SERVICE_RUNNING));
  Process p;
  ProcessOptions o;
  o.stderr_path = to_native_path("C:\\err.txt");
  ASSERT_TRUE(p.start(executable_dir() + "/../bin/servicectl", {"stop", "-t", "0", "Stuck"}, o));
  ASSERT_EQ(WAIT_OBJECT_0, p.wait(60000));
  EXPECT_EQ(3u, p.exit_code());
  std::string text;
  read_whole_file(o.stderr_path, &text);
  EXPECT_EQ("servicectl: Stuck is still stopping after 0 s\n", text);
  SERVICE_STATUS st;
  ASSERT_EQ(ERROR_SUCCESS, query_service_status("Stuck", &st));
  EXPECT_EQ(SERVICE_STOP_PENDING, st.dwCurrentState);
}

// A damaged registry store is no missing service: the tool answers 1015 and the
// store says where it is.
TEST(ServiceTool, ADamagedRegistryStoreIsNamedNotTakenForAMissingService) {
  TestRoot root;
  const std::string store = root.path() + "/registry.db";
  ASSERT_TRUE(write_file_atomic(store, std::string(4096, '\x17') + "no database"));
  const std::string err = root.path() + "/err.txt";
  for (const char* command : {"start", "query", "stop"}) {
    Process p;
    ProcessOptions o;
    o.stderr_path = err;
    ASSERT_TRUE(p.start(executable_dir() + "/../bin/servicectl", {command, "Spooler"}, o));
    ASSERT_EQ(WAIT_OBJECT_0, p.wait(60000));
    EXPECT_EQ(2u, p.exit_code()) << command;
    std::string text;
    read_whole_file(err, &text);
    EXPECT_NE(std::string::npos, text.find("registry store " + store + " is damaged (file is not a database)")) << text;
    EXPECT_NE(std::string::npos, text.find("failed: error 1015")) << text;
  }
}

TEST(CommandLine, SplitsWithoutAShell) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"\"C:\\Program Files\\x\\linkhost.exe\"", {"C:\\Program Files\\x\\linkhost.exe"}},
      {"/opt/srv -Service  two", {"/opt/srv", "-Service", "two"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"prog $(rm -rf x); `y` | z", {"prog", "$(rm", "-rf", "x);", "`y`", "|", "z"}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.words, split_command_line(c.line)) << c.line;
}
