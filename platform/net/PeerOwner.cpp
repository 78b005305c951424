// Owners of local sockets and processes (see the header).
#include "platform/net/PeerOwner.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace plat::net {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// Reads count hexadecimal digits at *p into value; false on anything else.
bool ReadHex(const char*& p, int count, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    int d = HexValue(p[i]);
    if (d < 0)
      return false;
    v = (v << 4) | uint32_t(d);
  }
  p += count;
  *value = v;
  return true;
}

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t')
    ++p;
}

// Skips one blank-separated field.
bool SkipField(const char*& p) {
  SkipBlanks(p);
  if (!*p || *p == '\n')
    return false;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n')
    ++p;
  return true;
}

// The kernel prints each 32-bit word of an address as the number it holds in
// memory: the bytes of the word in memory order are those of the address.
void WordBytes(uint32_t word, uint8_t out[4]) { std::memcpy(out, &word, 4); }

bool Matches(const uint8_t have[16], uint32_t ip) {
  static const uint8_t zero[16] = {};
  if (std::memcmp(have, zero, 16) == 0)
    return true;
  const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(have, mapped, 12) != 0)
    return false;
  if (have[12] == 0 && have[13] == 0 && have[14] == 0 && have[15] == 0)
    return true;
  const uint8_t want[4] = {uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)};
  return std::memcmp(have + 12, want, 4) == 0;
}

}  // namespace

bool ParseUdpTableLine(const char* line, uint8_t address[16], uint16_t* port, uint32_t* uid) {
  const char* p = line;
  // "sl:" then the local address "ADDR:PORT".
  SkipBlanks(p);
  while (*p >= '0' && *p <= '9')
    ++p;
  if (*p != ':')
    return false;
  ++p;
  SkipBlanks(p);
  const char* start = p;
  while (HexValue(*p) >= 0)
    ++p;
  const size_t digits = size_t(p - start);
  if ((digits != 8 && digits != 32) || *p != ':')
    return false;
  p = start;
  std::memset(address, 0, 16);
  if (digits == 8) {
    uint32_t word;
    if (!ReadHex(p, 8, &word))
      return false;
    address[10] = address[11] = 0xFF;
    WordBytes(word, address + 12);
    if (word == 0)
      address[10] = address[11] = 0;  // the IPv4 wildcard
  } else {
    for (int i = 0; i < 4; ++i) {
      uint32_t word;
      if (!ReadHex(p, 8, &word))
        return false;
      WordBytes(word, address + 4 * i);
    }
  }
  ++p;  // ':'
  uint32_t portValue;
  if (!ReadHex(p, 4, &portValue))
    return false;
  // rem_address, st, tx_queue:rx_queue, tr:tm->when, retrnsmt, then uid.
  for (int i = 0; i < 5; ++i)
    if (!SkipField(p))
      return false;
  SkipBlanks(p);
  if (*p < '0' || *p > '9')
    return false;
  uint64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + uint64_t(*p - '0');
    if (value > 0xFFFFFFFFull)
      return false;
    ++p;
  }
  if (*p != ' ' && *p != '\t' && *p != '\n' && *p)
    return false;
  *port = uint16_t(portValue);
  *uid = uint32_t(value);
  return true;
}

Owner UdpSocketOwner(uint32_t ip, uint16_t port, uint32_t uid) {
  Owner result = Owner::None;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    FILE* in = std::fopen(table, "re");
    if (!in)
      continue;
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
      // A line longer than the buffer is no table line; its rest is skipped.
      if (!std::strchr(line, '\n') && !std::feof(in)) {
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
        }
        continue;
      }
      uint8_t address[16];
      uint16_t linePort;
      uint32_t lineUid;
      if (!ParseUdpTableLine(line, address, &linePort, &lineUid) || linePort != port || !Matches(address, ip))
        continue;
      if (lineUid != uid) {
        std::fclose(in);
        return Owner::Other;
      }
      result = Owner::Same;
    }
    std::fclose(in);
  }
  return result;
}

bool ProcessBelongsTo(int pid, uint32_t uid) {
  if (pid <= 0)
    return false;
  struct stat st;
  std::string path = "/proc/" + std::to_string(pid);
  return stat(path.c_str(), &st) == 0 && st.st_uid == uid;
}

}  // namespace plat::net
