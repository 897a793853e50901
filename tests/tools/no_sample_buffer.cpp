// Linked into a test build of calib_check only: the allocation of its sample
// buffer fails, as on a board out of memory; every other allocation goes through.
#include <cstddef>
#include <new>

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  constexpr std::size_t kSampleBuffer = 16384 * sizeof(float);
  if (size == kSampleBuffer) return nullptr;
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
