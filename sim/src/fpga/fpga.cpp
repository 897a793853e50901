#include "fpga.h"

#include "acq_model.h"

#include "gen_model.h"
#include "state/board_files.h"
#include "state/state.h"

#include <array>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

// One file of the state directory mapped for the FPGA alone, on first use.
class View {
 public:
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View() {
    if (base_) ::munmap(base_, length_);
  }

  // The file's first `length` bytes, or its whole length when 0; nullptr when it
  // cannot be mapped. Only the first call maps.
  void* bytes(const char* relative, std::size_t length = 0) {
    if (!tried_) {
      tried_ = true;
      map_file(relative, length);
    }
    return base_;
  }
  bool tried() const { return tried_; }
  void* base() const { return base_; }
  std::size_t length() const { return length_; }

 private:
  void map_file(const char* relative, std::size_t length) {
    const int fd = ::openat(State::get().dir_fd(), relative, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (length == 0 && ::fstat(fd, &st) == 0) length = static_cast<std::size_t>(st.st_size);
    void* base = length ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (base == MAP_FAILED) return;
    base_ = base;
    length_ = length;
  }

  void* base_ = nullptr;
  std::size_t length_ = 0;
  bool tried_ = false;
};

constexpr int kMaps = 6;  // UIO maps 0-5 (3 does not exist)

}  // namespace

struct Fpga::Attached {
  std::uint64_t generation = 0;
  const FpgaBoard* board = nullptr;
  BlockModel plain;
  std::shared_ptr<BlockModel> acquisition;
  std::shared_ptr<GeneratorModel> generator;
  std::array<View, kMaps> views;
  View memory;

  explicit Attached(std::uint64_t generation_now) : generation(generation_now) {
    board = fpga_board(State::get().config("model").value_or(""));
    if (board) make_models();
  }

  // The one place where each block's model is made for a board.
  void make_models() {
    // The acquisition: block 1, and on the four-input boards block 2 too, whose
    // channels the lane fields of block 1 govern.
    acquisition = make_acquisition_model(*board);
    if (board->map2 == Map2::generator) {
      generator = make_generator_model(*board);
    }
  }

  volatile std::uint32_t* block(int map) {
    if (map < 0 || map >= kMaps) return nullptr;
    View& view = views[static_cast<std::size_t>(map)];
    // Register accesses ask on every word: only the first one builds the file's name.
    if (view.tried()) return static_cast<volatile std::uint32_t*>(view.base());
    const auto size = files::uio_map_size(map);
    if (!size) return nullptr;
    return static_cast<volatile std::uint32_t*>(
        view.bytes(files::uio_map_file(map).c_str(), files::uio_map_file_size(*size)));
  }

  BlockModel& model(int map) {
    if (map == 1 && acquisition) return *acquisition;
    if (map == 2 && generator) return *generator;
    if (map == 2 && acquisition && board->map2 == Map2::acquisition) return *acquisition;
    return plain;
  }
};

std::uint32_t BlockModel::store(const RegisterSite& site, std::uint32_t value) const {
  const RegisterBits owned = bits(site);
  volatile std::uint32_t& word = site.block[site.offset / 4];
  const std::uint32_t merged = (value & ~(owned.hardware | owned.command)) | (word & owned.hardware);
  word = merged;
  return merged;
}

Fpga::Fpga() = default;
Fpga::~Fpga() = default;

Fpga::Attached& Fpga::attached() {
  const std::uint64_t now = State::generation();
  if (!attached_ || attached_->generation != now) {
    // Nothing of the previous board survives: its models and views go with it.
    attached_.reset();
    attached_ = std::make_unique<Attached>(now);
  }
  return *attached_;
}

const FpgaBoard* Fpga::board() { return attached().board; }

BlockModel& Fpga::model(int map) { return attached().model(map); }

DacOutput* Fpga::dac() { return attached().generator.get(); }

volatile std::uint32_t* Fpga::block(int map) { return attached().block(map); }

volatile std::uint8_t* Fpga::memory(std::uint64_t physical, std::size_t length) {
  View& view = attached().memory;
  auto* base = static_cast<volatile std::uint8_t*>(view.bytes(files::kDevMem));
  if (!base || physical > view.length() || length > view.length() - physical) return nullptr;
  return base + physical;
}

std::uint32_t Fpga::read(const RegisterSite& site) {
  Attached& now = attached();
  volatile std::uint32_t* own = now.block(site.map);
  const RegisterSite at{site.map, site.offset, own ? own : site.block};
  return now.model(site.map).read(at, at.block[at.offset / 4]);
}

void Fpga::write(const RegisterSite& site, std::uint32_t value) {
  Attached& now = attached();
  volatile std::uint32_t* own = now.block(site.map);
  now.model(site.map).write({site.map, site.offset, own ? own : site.block}, value);
}

Fpga& fpga() {
  // Never destroyed: exit handlers of the library may still reach a register.
  static auto* instance = new Fpga;
  return *instance;
}

BlockModel& block_model(int map) { return fpga().model(map); }

}  // namespace sim
