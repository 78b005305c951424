// Which local user stands behind a peer: the owner of a UDP socket of this
// host, read from the kernel's socket tables (/proc/net/udp and udp6 of the
// process's network namespace), and the owner of a process.
#pragma once

#include <cstdint>
#include <string>

namespace plat::net {

enum class Owner { None, Same, Other };

// The UDP sockets bound at ip:port (ip in host order; sockets bound to the
// wildcard address on that port, IPv4 or IPv6, count too): Same when every
// one of them belongs to the user uid, Other when any belongs to someone
// else, None when there is none (or the tables cannot be read).
Owner UdpSocketOwner(uint32_t ip, uint16_t port, uint32_t uid);

// The program holding a UDP socket bound at ip:port (as UdpSocketOwner
// matches them): its name (the kernel's short command name) and process id,
// found through the processes' open sockets; false when no socket is bound
// there or its process cannot be seen (another user's, without the right).
bool UdpPortHolder(uint32_t ip, uint16_t port, std::string* name, int* pid);

// Whether the process pid exists and belongs to the user uid.
bool ProcessBelongsTo(int pid, uint32_t uid);

// One line of a kernel UDP table (the header line and damaged lines answer
// false): the local address (16 bytes, an IPv4 address as ::ffff:a.b.c.d or
// all zeros for the wildcard), its port and the owner's uid; with inode
// given, the socket's inode as well.
bool ParseUdpTableLine(const char* line, uint8_t address[16], uint16_t* port, uint32_t* uid,
                       uint64_t* inode = nullptr);

}  // namespace plat::net
