// A stand-in for the system's firewall command, for the rules of the servers.
//
//   netsh advfirewall firewall add rule name=<rule> program=<path> action=allow dir=in
//   netsh advfirewall firewall delete rule name=<rule> [program=<path>]
//   netsh firewall add allowedprogram program=<path> name=<rule> [mode=enable] [scope=all] [profile=all|current]
//   netsh firewall delete allowedprogram program=<path> [name=<rule>] [profile=all|current]
//
// Parameter names compare without regard to case. Rules are kept in the registry:
// the newer form as values named after the rule under ...\FirewallPolicy\FirewallRules
// ("Action=Allow|Active=TRUE|Dir=In|App=<path>|Name=<rule>|"), the older form as
// values named after the program under ...\<Profile>\AuthorizedApplications\List
// ("<path>:*:Enabled:<rule>"), "all" meaning the domain and the standard profile and
// "current" the standard one. Exit code 0 on success; 1 for a command it does not
// know, and for the newer form's delete of a rule that is not there.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

const std::string kPolicy = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";
const std::string kRules = kPolicy + "\\FirewallRules";

std::string ProfileList(const std::string& profile) {
  return kPolicy + "\\" + profile + "\\AuthorizedApplications\\List";
}

int Usage() {
  std::fputs("The following command was not found or its parameters are not valid.\n", stderr);
  return 1;
}

// Reads "key=value" parameters; false on anything else.
bool ParseParams(const std::vector<std::string>& args, size_t from, std::map<std::string, std::string>& out) {
  for (size_t i = from; i < args.size(); ++i) {
    auto eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    out[platform::ascii_lower(args[i].substr(0, eq))] = args[i].substr(eq + 1);
  }
  return true;
}

std::string Param(const std::map<std::string, std::string>& p, const char* name) {
  auto it = p.find(name);
  return it == p.end() ? std::string() : it->second;
}

// The App= part of a stored rule.
std::string AppOf(const std::string& data) {
  auto at = data.find("|App=");
  if (at == std::string::npos) return {};
  at += 5;
  return data.substr(at, data.find('|', at) - at);
}

int AdvAdd(const std::map<std::string, std::string>& p) {
  std::string name = Param(p, "name"), program = Param(p, "program");
  if (name.empty() || !platform::equals_nocase(Param(p, "action"), "allow")) return Usage();
  std::string dir = Param(p, "dir").empty() ? "In" : Param(p, "dir");
  std::string data = "Action=Allow|Active=TRUE|Dir=" + dir + "|App=" + program + "|Name=" + name + "|";
  if (platform::reg_set_string(HKEY_LOCAL_MACHINE, kRules, name, data) != ERROR_SUCCESS) return 1;
  std::puts("Ok.");
  return 0;
}

int AdvDelete(const std::map<std::string, std::string>& p) {
  std::string name = Param(p, "name"), program = Param(p, "program");
  if (name.empty()) return Usage();
  auto data = platform::reg_get_string(HKEY_LOCAL_MACHINE, kRules, name);
  if (!data || (!program.empty() && !platform::equals_nocase(AppOf(*data), program))) {
    std::puts("No rules match the specified criteria.");
    return 1;
  }
  platform::RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kRules, KEY_ALL_ACCESS) != ERROR_SUCCESS || key.delete_value(name) != ERROR_SUCCESS)
    return 1;
  std::puts("Deleted 1 rule(s).\nOk.");
  return 0;
}

std::vector<std::string> Profiles(const std::string& profile) {
  if (profile.empty() || platform::equals_nocase(profile, "current")) return {"StandardProfile"};
  if (platform::equals_nocase(profile, "all")) return {"DomainProfile", "StandardProfile"};
  if (platform::equals_nocase(profile, "domain")) return {"DomainProfile"};
  if (platform::equals_nocase(profile, "standard")) return {"StandardProfile"};
  return {};
}

int OldAdd(const std::map<std::string, std::string>& p) {
  std::string program = Param(p, "program"), name = Param(p, "name");
  auto profiles = Profiles(Param(p, "profile"));
  if (program.empty() || name.empty() || profiles.empty()) return Usage();
  std::string mode = platform::equals_nocase(Param(p, "mode"), "disable") ? "Disabled" : "Enabled";
  for (auto& profile : profiles)
    if (platform::reg_set_string(HKEY_LOCAL_MACHINE, ProfileList(profile), program,
                                 program + ":*:" + mode + ":" + name) != ERROR_SUCCESS)
      return 1;
  std::puts("Ok.");
  return 0;
}

int OldDelete(const std::map<std::string, std::string>& p) {
  std::string program = Param(p, "program");
  auto profiles = Profiles(Param(p, "profile"));
  if (program.empty() || profiles.empty()) return Usage();
  // A program that is not in a profile's list is left alone: deleting it from
  // "all" and then from "current" both succeed.
  for (auto& profile : profiles) {
    platform::RegKey key;
    if (key.open(HKEY_LOCAL_MACHINE, ProfileList(profile), KEY_ALL_ACCESS) == ERROR_SUCCESS)
      key.delete_value(program);
  }
  std::puts("Ok.");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto is = [&](size_t i, const char* word) { return i < args.size() && platform::equals_nocase(args[i], word); };
  std::map<std::string, std::string> p;
  if (is(0, "advfirewall") && is(1, "firewall") && is(3, "rule")) {
    if (!ParseParams(args, 4, p)) return Usage();
    if (is(2, "add")) return AdvAdd(p);
    if (is(2, "delete")) return AdvDelete(p);
  } else if (is(0, "firewall") && is(2, "allowedprogram")) {
    if (!ParseParams(args, 3, p)) return Usage();
    if (is(1, "add")) return OldAdd(p);
    if (is(1, "delete")) return OldDelete(p);
  }
  return Usage();
}
