// The Ethernet PHY behind "eth0", reached by MII ioctls on a datagram socket as
// the kernel's PHY layer answers them: SIOCGMIIPHY reports the PHY address and
// reads like SIOCGMIIREG, SIOCSMIIREG writes. The request names its interface;
// any other name is refused with ENODEV. An address with no PHY reads 0xffff.
//
// The PHY answers at the configured "phy.address" (default 1); its registers are
// kept in the state directory. Traffic goes to the log channel "mii":
//   read 1 0x1b -> 0x0f00
//   write 1 0x1b 0x0f00
// Fault rules: "phy socket errno=N" fails the socket, "phy ioctl request=N errno=N"
// a request.
#include "device.h"
#include "platform_hooks.h"
#include "state/board_files.h"
#include "state/periph_files.h"
#include "state/state.h"
#include "state/text.h"

#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace sim {

namespace {

files::PhyRegisters load() { return files::decode_phy_registers(State::get().read_file(files::kPhyRegisters)); }

void store(const files::PhyRegisters& regs) {
  const std::string bytes = files::encode_phy_registers(regs);
  State::get().keep_file(files::kPhyRegisters, bytes.data(), bytes.size());
}

class PhyDevice : public Device {
 public:
  const char* name() const override { return "phy"; }
  bool handles(std::string_view) const override { return false; }
  int open(std::string_view, int) override { return refuse(ENOENT); }

  ssize_t read(OpenFile&, void*, std::size_t) override { return refuse(ENOTCONN); }
  ssize_t write(OpenFile&, const void*, std::size_t) override { return refuse(EDESTADDRREQ); }
  off_t seek(OpenFile&, off_t, int) override { return refuse(ESPIPE); }

  int ioctl(OpenFile&, unsigned long request, void* argument) override {
    if (request != SIOCGMIIPHY && request != SIOCGMIIREG && request != SIOCSMIIREG) return refuse(ENOTTY);
    if (!argument) return refuse(EFAULT);
    ifreq request_data;
    std::memcpy(&request_data, argument, sizeof request_data);
    if (::strnlen(request_data.ifr_name, IFNAMSIZ) == IFNAMSIZ || std::strcmp(request_data.ifr_name, "eth0") != 0) {
      return refuse(ENODEV);
    }
    mii_ioctl_data mii;
    std::memcpy(&mii, &request_data.ifr_ifru, sizeof mii);
    const int own = static_cast<int>(State::get().config_number("phy.address", 1)) & 0x1F;
    if (request == SIOCGMIIPHY) mii.phy_id = static_cast<std::uint16_t>(own);
    const int phy = mii.phy_id & 0x1F;
    const int reg = mii.reg_num & 0x1F;
    files::PhyRegisters regs = load();
    if (request == SIOCSMIIREG) {
      State::get().log("mii", "write " + std::to_string(phy) + " " + hex(static_cast<unsigned>(reg), 2) + " " +
                                  hex(mii.val_in, 4));
      if (phy == own) {
        regs[static_cast<std::size_t>(reg)] = mii.val_in;
        store(regs);
      }
    } else {
      mii.val_out = phy == own ? regs[static_cast<std::size_t>(reg)] : 0xFFFF;
      State::get().log("mii", "read " + std::to_string(phy) + " " + hex(static_cast<unsigned>(reg), 2) + " -> " +
                                  hex(mii.val_out, 4));
    }
    std::memcpy(&request_data.ifr_ifru, &mii, sizeof mii);
    std::memcpy(argument, &request_data, sizeof request_data);
    return 0;
  }
};

PhyDevice& phy_device() {
  static PhyDevice device;
  return device;
}

}  // namespace

int open_socket(int domain, int type, int protocol) {
  (void)protocol;
  // Only the PHY's control socket exists; nothing reaches a real network.
  if (domain != AF_INET || (type & 0xF) != SOCK_DGRAM) return refuse(EAFNOSUPPORT);
  if (inject("phy", "socket")) return -1;
  return adopt(placeholder_fd(), phy_device(), "socket:eth0", O_RDWR);
}

}  // namespace sim
