#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace corvale {

/// Overwrites memory with zeros in a way the optimiser cannot drop (OPENSSL_cleanse behind the shims).
void wipeMemory(void* bytes, std::size_t length) noexcept;

/// An allocator that wipes every block before giving it back, so that a key never lingers in freed memory,
/// neither when its holder is released nor when a vector grows and moves its bytes.
template <class T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept {
        wipeMemory(p, n * sizeof(T));
        ::operator delete(p);
    }

    template <class U> friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
        return true;
    }
};

/// Bytes of a key or other secret: wiped when released.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

} // namespace corvale
