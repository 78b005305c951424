// Owners of local sockets and processes (see the header).
#include "platform/net/PeerOwner.h"
#include "platform/kernel/Decimal.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Reads the decimal number after blanks at p into value; false when there is
// none or it exceeds max.
bool ReadDecimal(const char*& p, uint64_t max, uint64_t* value) {
  SkipBlanks(p);
  const DecimalResult r = plat::ReadDecimal(p, strlen(p), max);
  if (r.status != DecimalRead::Ok)
    return false;
  p += r.digits;
  *value = r.value;
  return true;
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

bool ParseUdpTableLine(const char* line, uint8_t address[16], uint16_t* port, uint32_t* uid, uint64_t* inode) {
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
  uint64_t value = 0;
  if (!ReadDecimal(p, 0xFFFFFFFFull, &value))
    return false;
  if (*p != ' ' && *p != '\t' && *p != '\n' && *p)
    return false;
  // timeout, then the inode.
  if (inode && (!SkipField(p) || !ReadDecimal(p, UINT64_MAX, inode)))
    return false;
  *port = uint16_t(portValue);
  *uid = uint32_t(value);
  return true;
}

namespace {

// Calls visit(uid, inode) for every socket of the UDP tables bound at
// ip:port, until it answers false.
template <class Visit>
void ForEachUdpSocket(uint32_t ip, uint16_t port, Visit visit) {
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    FILE* in = std::fopen(table, "re");
    if (!in)
      continue;
    char line[512];
    bool more = true;
    while (more && std::fgets(line, sizeof line, in)) {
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
      uint64_t inode;
      if (!ParseUdpTableLine(line, address, &linePort, &lineUid, &inode) || linePort != port || !Matches(address, ip))
        continue;
      more = visit(lineUid, inode);
    }
    std::fclose(in);
    if (!more)
      return;
  }
}

// The process with the socket of that inode open: its id, or 0.
int ProcessWithSocket(uint64_t inode) {
  const std::string want = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir("/proc");
  if (!proc)
    return 0;
  int found = 0;
  while (!found) {
    dirent* entry = readdir(proc);
    if (!entry)
      break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end)
      continue;
    std::string folder = std::string("/proc/") + entry->d_name + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
      continue;
    while (dirent* fd = readdir(fds)) {
      char target[64];
      std::string link = folder + "/" + fd->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && want.compare(0, std::string::npos, target, size_t(n)) == 0) {
        found = int(pid);
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

}  // namespace

Owner UdpSocketOwner(uint32_t ip, uint16_t port, uint32_t uid) {
  Owner result = Owner::None;
  ForEachUdpSocket(ip, port, [&](uint32_t lineUid, uint64_t) {
    result = lineUid != uid ? Owner::Other : Owner::Same;
    return result != Owner::Other;
  });
  return result;
}

bool UdpPortHolder(uint32_t ip, uint16_t port, std::string* name, int* pid) {
  int holder = 0;
  ForEachUdpSocket(ip, port, [&](uint32_t, uint64_t inode) {
    holder = ProcessWithSocket(inode);
    return holder == 0;
  });
  if (holder == 0)
    return false;
  std::string comm;
  if (FILE* in = std::fopen(("/proc/" + std::to_string(holder) + "/comm").c_str(), "re")) {
    char text[64] = {};
    if (std::fgets(text, sizeof text, in))
      comm = text;
    std::fclose(in);
  }
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' '))
    comm.pop_back();
  *name = comm;
  *pid = holder;
  return true;
}

bool ProcessBelongsTo(int pid, uint32_t uid) {
  if (pid <= 0)
    return false;
  struct stat st;
  std::string path = "/proc/" + std::to_string(pid);
  return stat(path.c_str(), &st) == 0 && st.st_uid == uid;
}

}  // namespace plat::net
