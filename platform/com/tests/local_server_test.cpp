// Local servers as processes: activation by CLSID, two clients with many threads,
// a client killed outright, the server run as a service, the errors activation
// answers, and a peer of another user.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <filesystem>

#include "platform/apartment.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/test_root.h"
#include "platform/unix_socket.h"
#include "server_test_support.h"
#include "test_object.h"

using namespace platform;
using namespace test_support;

namespace {

// Runs real server and client processes and checks what activation by CLSID makes of them. The
// fixture registers the server, create_instance starts it on demand, and GetInfo answers its
// process id, an object serial and the live count, by which the tests tell one server from two and
// follow releases. Several tests then drop the last reference and expect the server to exit with
// 0. Client processes report over lines of text that the tests wait for before going on.
constexpr GUID kAppId = make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x77, 0x01);

// A new fixture is made for each test, so root_ exists before SetUp registers anything and
// outlasts the kills in TearDown.
class LocalServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only a parent can collect an exit code, so servers orphaned by whatever started them have to
    // become children of this process for wait_exit to work.
    become_subreaper();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    register_server("\"" + server_path() + "\"");
  }
  void TearDown() override {
    // No server may outlive its test.
    for (pid_t pid : servers_) {
      ::kill(pid, SIGKILL);
      wait_exit(pid, 5000);
    }
    CoUninitialize();
  }
  static std::string server_path() { return tests_dir() + "/com_test_server"; }
  // local_server is a whole command line: the path is quoted and arguments follow the quotes. A
  // test may call this again for the same CLSID and counts on the newer command line being used.
  // with_app_id ties the class to kAppId, under which the service test stores its values.
  void register_server(const std::string& local_server, bool with_app_id = false) {
    ClassRegistration r;
    r.clsid = CLSID_TestObject;
    r.description = "TestObject Class";
    r.prog_id = "ComTest.TestObject.1";
    r.version_independent_prog_id = "ComTest.TestObject";
    r.local_server = local_server;
    if (with_app_id) r.app_id = kAppId;
    ASSERT_EQ(ERROR_SUCCESS, register_class(r));
  }
  // Besides answering the id, this notes it for TearDown, which kills only the servers asked about
  // here. Polling through it enters the same id repeatedly. The out pointers may be null.
  DWORD server_pid(ITestObject* obj, LONG* serial = nullptr, LONG* live = nullptr) {
    DWORD pid = 0;
    LONG s = 0, l = 0;
    EXPECT_EQ(S_OK, obj->GetInfo(&pid, &l, &s));
    if (serial) *serial = s;
    if (live) *live = l;
    servers_.push_back(static_cast<pid_t>(pid));
    return pid;
  }

  TestRoot root_;
  std::vector<pid_t> servers_;
};

}  // namespace

TEST_F(LocalServer, TwoClientsGetTwoObjectsAndManyThreadsGetRightAnswers) {
  ComPtr<ITestObject> obj;
  ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));
  LONG serial = 0;
  DWORD pid = server_pid(obj.get(), &serial);
  EXPECT_NE(static_cast<DWORD>(::getpid()), pid);

  // Started while obj is held, so its activation should find the running server instead of
  // starting a second one.
  Child other({tests_dir() + "/com_test_client", "hammer"});
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference, which
    // holds because the threads are joined before those locals end.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        LONG sum = 0;
        // The sum depends on thread and round, so an answer handed to the wrong caller shows up: t
        // = 3 and i = 10 must give 73.
        if (obj->Add(t, i * 7, &sum) != S_OK || sum != t + i * 7) ++wrong;
        // The explicit length 3 keeps the NUL inside the literal. For t = 3 the bytes are 41 00 FF
        // 33 00, so stopping at a NUL or converting the text would change them.
        std::string bytes = std::string("A\0\xff", 3) + std::to_string(t) + std::string(1, '\0');
        Bstr in = Bstr::from_bytes(bytes);
        Bstr out;
        if (obj->Echo(in.get(), out.put()) != S_OK || out.bytes() != bytes) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
  auto line = other.line(120000);
  ASSERT_TRUE(line);
  unsigned other_pid = 0;
  int other_serial = 0;
  ASSERT_EQ(2, std::sscanf(line->c_str(), "ok %u %d", &other_pid, &other_serial)) << *line;
  EXPECT_EQ(pid, other_pid);           // one server
  EXPECT_NE(serial, other_serial);     // two objects

  // The last client goes: the server ends with 0.
  obj.reset();
  // Compared as an optional, so that an empty answer fails too and does not pass for exit code 0.
  EXPECT_EQ(std::optional<int>(0), wait_exit(static_cast<pid_t>(pid), 10000));
}

TEST_F(LocalServer, ProxyReleasedByAStaticAtProcessExitEndsTheClientCleanly) {
  Child client({tests_dir() + "/com_test_client", "static"});
  // The line is read first, so that the exit code below judges the shutdown of a client that did
  // make its call.
  EXPECT_EQ(std::optional<std::string>("called"), client.line(60000));
  EXPECT_EQ(std::optional<int>(0), client.exit_code(30000));
}

TEST_F(LocalServer, KilledClientsObjectsAreReleasedAndTheServerEnds) {
  Child holder({tests_dir() + "/com_test_client", "hold"});
  // The holder's object must exist before the count below is taken, or 2 would not be certain.
  auto line = holder.line(60000);
  ASSERT_TRUE(line);
  unsigned pid = 0;
  int serial = 0;
  ASSERT_EQ(2, std::sscanf(line->c_str(), "ready %u %d", &pid, &serial)) << *line;

  ComPtr<ITestObject> mine;
  ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &mine));
  LONG live = 0;
  EXPECT_EQ(pid, server_pid(mine.get(), nullptr, &live));
  EXPECT_EQ(2, live);

  // Taken before the kill, so the limit of one second covers the whole way from the signal to the
  // seen release.
  auto killed = std::chrono::steady_clock::now();
  holder.kill();
  ASSERT_TRUE(wait_until([&] {
    DWORD p;
    // l starts at 0, so a call that fails without writing it is not mistaken for the awaited count
    // of 1.
    LONG l = 0, s;
    mine->GetInfo(&p, &l, &s);
    return l == 1;
  }));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
  EXPECT_LT(took.count(), 1000);

  mine.reset();
  EXPECT_EQ(std::optional<int>(0), wait_exit(static_cast<pid_t>(pid), 10000));
}

TEST_F(LocalServer, AsAServiceActivationStartsItAndStopIsReported) {
  ServiceConfig c;
  c.name = "ComTestService";
  c.display_name = "Object layer test service";
  c.image_path = "\"" + server_path() + "\"";
  c.start_type = SERVICE_AUTO_START;
  c.dependencies = {"RPCSS"};
  ASSERT_EQ(ERROR_SUCCESS, install_service(c));
  // The registration leads to kAppId, and the two values stored under that AppID name the service
  // to start and the argument to give it.
  register_server("\"" + server_path() + "\"", true);
  ASSERT_EQ(ERROR_SUCCESS, reg_set_string(HKEY_CLASSES_ROOT, "AppID\\" + string_from_guid(kAppId), "LocalService",
                                          "ComTestService"));
  ASSERT_EQ(ERROR_SUCCESS, reg_set_string(HKEY_CLASSES_ROOT, "AppID\\" + string_from_guid(kAppId),
                                          "ServiceParameters", "-Service"));

  ComPtr<ITestObject> obj;
  ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));
  DWORD pid = server_pid(obj.get());
  // The object's process is the one known as the service, so activation went through the service
  // and did not start the program on its own.
  EXPECT_EQ(static_cast<int>(pid), service_process_id("ComTestService"));
  SERVICE_STATUS st;
  ASSERT_EQ(ERROR_SUCCESS, query_service_status("ComTestService", &st));
  EXPECT_EQ(SERVICE_RUNNING, st.dwCurrentState);
  obj.reset();  // a service does not end with its last object

  // The name is in lower case on purpose: service names are matched without regard to case.
  ASSERT_EQ(ERROR_SUCCESS, control_service("comtestservice", SERVICE_CONTROL_STOP, &st));
  EXPECT_EQ(SERVICE_STOP_PENDING, st.dwCurrentState);
  EXPECT_EQ(10000u, st.dwWaitHint);
  ASSERT_TRUE(wait_until([&] {
    // The query's own result is checked as well, because st still holds the pending state from the
    // control call.
    return query_service_status("ComTestService", &st) == ERROR_SUCCESS && st.dwCurrentState == SERVICE_STOPPED;
  }));
  EXPECT_EQ(0u, st.dwWin32ExitCode);
  EXPECT_EQ(std::optional<int>(0), wait_exit(static_cast<pid_t>(pid), 10000));
  std::string events;
  ASSERT_TRUE(read_whole_file(event_log_path("ComTestService"), &events));
  auto started = events.find("Information category=0 id=0: Service started\n");
  auto stopped = events.find("Information category=0 id=0: Service stopped\n");
  EXPECT_NE(std::string::npos, started) << events;
  EXPECT_NE(std::string::npos, stopped) << events;
  // npos is the largest value, so a missing stop entry would pass this comparison; the separate
  // checks above rule that out.
  EXPECT_LT(started, stopped);
}

TEST_F(LocalServer, ActivationAnswersTheErrorsOfTheObjectLayer) {
  ComPtr<ITestObject> obj;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, create_instance(CLSID_Unregistered, CLSCTX_LOCAL_SERVER, &obj));

  register_server("\"" + tests_dir() + "/no_such_server\"");
  EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));

  register_server("\"" + server_path() + "\" -NoRegister");  // ends without serving
  EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));

  // A server that never serves is given up only when the timeout ends, so 300 ms keeps this case
  // short. The setting is not tied to the fixture, so it is put back to 30000 afterwards for later
  // activations.
  com::set_activation_timeout(300);
  register_server("/bin/sleep 30");  // runs, never serves
  EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));
  com::set_activation_timeout(30000);
  EXPECT_FALSE(obj);
}

namespace {
// Groups and gid are changed first, since a process that has given up root with setuid may no
// longer change them. If that fails the child ends at once instead of running the client as root.
void become_nobody() {
  ::setgroups(0, nullptr);
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(126);
}
}  // namespace

// Opens the folders above the class socket and the socket itself to everyone, so
// that a refusal comes from the peer check and not from file permissions.
void open_socket_to_all(const std::string& root) {
  std::string sock = com::class_socket_path(CLSID_TestObject);
  // Walks upwards and stops above the root: with root /tmp/r and a socket in /tmp/r/a it opens
  // /tmp/r/a and /tmp/r, while /tmp is shorter than the root and is left alone. Adding 0055 lets
  // group and others list and enter. The server must already be running, as the socket has to
  // exist for the chmod below.
  for (std::string dir = sock.substr(0, sock.rfind('/')); dir.size() >= root.size(); dir = dir.substr(0, dir.rfind('/'))) {
    struct stat s;
    if (::stat(dir.c_str(), &s) == 0) ::chmod(dir.c_str(), s.st_mode | 0055);
  }
  ASSERT_EQ(0, ::chmod(sock.c_str(), 0666));
}

TEST_F(LocalServer, PeerOfAnotherUserIsRefusedUnlessInTheAccessGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  struct Case {
    const char* group;  // the server's ORVANTA_ACCESS_GROUP
    // The line the client prints: 80070005 is E_ACCESSDENIED, 00000000 is S_OK.
    const char* answer;
    LONG live;          // objects in the server after the stranger's attempt
  } cases[] = {{nullptr, "hr 80070005", 1}, {"65534", "hr 00000000", 1}};
  for (const Case& c : cases) {
    // A server gets its environment when it starts, so the variable matters only around the
    // activation and is removed right after it.
    if (c.group) {
      ::setenv("ORVANTA_ACCESS_GROUP", c.group, 1);  // inherited by the server started next
    } else {
      ::unsetenv("ORVANTA_ACCESS_GROUP");
    }
    ComPtr<ITestObject> obj;
    ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));
    ::unsetenv("ORVANTA_ACCESS_GROUP");
    DWORD pid = server_pid(obj.get());
    open_socket_to_all(root_.path());

    // The client runs from the root, which the other user can reach.
    std::string client = root_.path() + "/com_test_client";
    std::filesystem::copy_file(tests_dir() + "/com_test_client", client,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(client.c_str(), 0755);
    Child stranger({client, "create"}, become_nobody);
    auto line = stranger.line(60000);
    ASSERT_TRUE(line) << "the client did not answer";
    if (*line == "exec-failed") GTEST_SKIP() << "user 65534 cannot reach " << client;
    EXPECT_EQ(c.answer, *line);
    // An admitted client's object goes with its process, and a refused one never had any, so both
    // cases come back to the single object held here.
    stranger.kill();

    LONG live = 0;
    ASSERT_TRUE(wait_until([&] {
      server_pid(obj.get(), nullptr, &live);
      return live == c.live;
    }));
    obj.reset();
    // The next case needs a new server with its own environment, so this one must have ended
    // first.
    EXPECT_EQ(std::optional<int>(0), wait_exit(static_cast<pid_t>(pid), 10000));
  }
}

// Idle connections: many held open hold no thread of the server, and one user's
// connections beyond its bound take the place of that user's idle ones.
TEST_F(LocalServer, IdleConnectionsNeitherStopTheServerNorShutOutOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hold connections as another user";
  ::setenv("ORVANTA_ACCESS_GROUP", "65534", 1);  // inherited by the server started next
  ComPtr<ITestObject> obj;
  ASSERT_EQ(S_OK, create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj));
  ::unsetenv("ORVANTA_ACCESS_GROUP");
  DWORD pid = server_pid(obj.get());
  open_socket_to_all(root_.path());

  // More idle connections than the server has worker threads.
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    // Bare connections that send nothing, so the server has no call to answer on them.
    int fd = unix_connect(com::class_socket_path(CLSID_TestObject));
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // Runs on another thread, so that a server with no room left shows up as a timeout here and not
  // as a hang of the test.
  auto served = std::async(std::launch::async, [] {
    ComPtr<ITestObject> other;
    LONG sum = 0;
    HRESULT hr = create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &other);
    return SUCCEEDED(hr) && other->Add(20, 22, &sum) == S_OK && sum == 42;
  });
  const bool answered = served.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The destructor of a future from std::async waits for its thread, so a call still stuck would
  // block the end of the test.
  if (!answered) ::kill(static_cast<pid_t>(pid), SIGKILL);  // ends the waiting call
  EXPECT_TRUE(answered && served.get()) << "a new client was not served beside 300 idle connections";

  // Another user's idle connections beyond its bound (128) are dropped, and its new
  // client is still served.
  std::string client = root_.path() + "/com_test_client";
  std::filesystem::copy_file(tests_dir() + "/com_test_client", client,
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(client.c_str(), 0755);
  // 200 connections against a bound of 128 leave 72 over, which the first line must report as
  // dropped; the second line carries the result for its new client.
  Child stranger({client, "idle", "200", "72"}, become_nobody);
  auto line = stranger.line(60000);
  ASSERT_TRUE(line) << "the idle client did not answer";
  if (*line == "exec-failed") GTEST_SKIP() << "user 65534 cannot reach " << client;
  EXPECT_EQ("dropped 72", *line);
  line = stranger.line(60000);
  ASSERT_TRUE(line);
  EXPECT_EQ("hr 00000000", *line);
  stranger.kill();

  // Root's connections (this process's) were left alone.
  LONG sum = 0;
  EXPECT_EQ(S_OK, obj->Add(1, 2, &sum));
  // Plain descriptors have no owner to close them, so it is done by hand before the server is
  // expected to end.
  for (int fd : idle) ::close(fd);
  obj.reset();
  EXPECT_EQ(std::optional<int>(0), wait_exit(static_cast<pid_t>(pid), 10000));
}
