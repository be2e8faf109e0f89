// IPv4 address texts and host-name look-ups.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

#include "platform/net.h"

namespace platform {
namespace {

// Converts between dotted text and host-order IPv4 numbers, and asks the system resolver for names
// in either direction. resolve_host tries the dotted form first, then filters the text, and only
// then calls the resolver. Failures in the look-ups go through fail, which stores a Winsock number
// as the last error and answers false; the caller's output is written on success only.
bool fail(DWORD code) {
  set_last_error(code);
  return false;
}

// `label` must be given in lower case, as only the host's side is folded. "a.INVALID." matches
// "invalid" once its final dot is dropped; "notinvalid" does not, because the character before the
// tail is no dot.
bool ends_with_label(std::string_view host, std::string_view label) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.size() < label.size()) return false;
  std::string_view tail = host.substr(host.size() - label.size());
  for (size_t i = 0; i < label.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != label[i]) return false;
  }
  return host.size() == label.size() || host[host.size() - label.size() - 1] == '.';
}

// Also keeps out a zero byte, which would cut the name short when it is passed on as a C string.
bool plausible_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::uint32_t ip = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    size_t digits = 0;
    unsigned value = 0;
    // Stops after a fourth digit, enough to tell that the part is too long, so `value` cannot
    // overflow however long the text is.
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    text.remove_prefix(digits);
    ip = (ip << 8) | value;
  }
  if (!text.empty()) return std::nullopt;
  return ip;
}

std::string format_ipv4(std::uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
         "." + std::to_string(ip & 0xFF);
}

bool resolve_host(std::string_view host, std::uint32_t* ip) {
  if (!ip) return fail(WSAEFAULT);
  if (std::optional<std::uint32_t> dotted = parse_ipv4(host)) {
    *ip = *dotted;
    return true;
  }
  // Names under ".invalid" are reserved never to resolve; asking a name server
  // about them would only send traffic out.
  if (!plausible_host_name(host) || ends_with_label(host, "invalid")) return fail(WSAHOST_NOT_FOUND);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // getaddrinfo needs a closing zero, which a string_view does not promise.
  const std::string name(host);
  const int r = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (r != 0) {
    return fail(r == EAI_AGAIN ? WSATRY_AGAIN : r == EAI_FAIL ? WSANO_RECOVERY : WSAHOST_NOT_FOUND);
  }
  bool found = false;
  for (addrinfo* a = list; a && !found; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      sockaddr_in sin;
      std::memcpy(&sin, a->ai_addr, sizeof sin);
      *ip = ntohl(sin.sin_addr.s_addr);
      found = true;
    }
  }
  ::freeaddrinfo(list);
  return found || fail(WSANO_DATA);
}

bool reverse_lookup(std::uint32_t ip, std::string* name) {
  if (!name) return fail(WSAEFAULT);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(ip);
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail; otherwise its dotted text would come back as
  // if it were the name.
  const int r = ::getnameinfo(reinterpret_cast<sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0,
                              NI_NAMEREQD);
  if (r != 0) return fail(r == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND);
  *name = host;
  return true;
}

}  // namespace platform
