/*
 * Builds an isolated loopback network for the calling thread. The steps depend on their order: the
 * address is checked while nothing has changed, then the namespace is entered, and only then are
 * interfaces and kernel settings touched. A failure after that point returns a reason but leaves
 * the thread in the new namespace.
 */
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qzsim {

namespace {

std::string Why(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

bool SetAddress(int sock, unsigned long request, const char* ifname, uint32_t addressNet)
{
    struct ifreq ifr {};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", ifname);
    // The netmask shares a union with ifr_addr, so the same field serves both the address and the
    // mask request.
    auto* sin = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
    sin->sin_family = AF_INET;
    sin->sin_addr.s_addr = addressNet;
    return ioctl(sock, request, &ifr) == 0;
}

}  // namespace

std::string EnterPrivateNetwork(const char* deviceAddress)
{
    in_addr device{};
    if (!deviceAddress || inet_pton(AF_INET, deviceAddress, &device) != 1) return "not an IPv4 address";
    if (unshare(CLONE_NEWNET) != 0) {
        return Why("cannot create a network namespace (needs root or CAP_SYS_ADMIN)", errno);
    }
    // Opened after unshare(), because a socket stays tied to the namespace it was created in.
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return Why("socket", errno);
    std::string why;
    struct ifreq ifr {};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    if (ioctl(sock, SIOCGIFFLAGS, &ifr) != 0) {
        why = Why("reading the loopback flags", errno);
    } else {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
        if (ioctl(sock, SIOCSIFFLAGS, &ifr) != 0) why = Why("bringing the loopback device up", errno);
    }
    // 127.0.0.0/8 is local on loopback already; any other device address gets an alias of its own.
    if (why.empty() && (ntohl(device.s_addr) >> 24) != 127) {
        if (!SetAddress(sock, SIOCSIFADDR, "lo:1", device.s_addr)) {
            why = Why("adding the device address", errno);
        } else if (!SetAddress(sock, SIOCSIFNETMASK, "lo:1", htonl(0xFFFFFFFFu))) {
            why = Why("setting the device address's mask", errno);
        }
    }
    close(sock);
    if (!why.empty()) return why;
    FILE* f = std::fopen("/proc/sys/net/ipv4/icmp_echo_ignore_all", "w");
    if (!f) return Why("switching off the kernel's echo replies", errno);
    const bool ok = std::fputs("1\n", f) >= 0;
    // The text is buffered, so a refused write may surface only in fclose(), which therefore runs
    // whatever fputs() returned.
    if (std::fclose(f) != 0 || !ok) return Why("switching off the kernel's echo replies", errno);
    return {};
}

}  // namespace qzsim
