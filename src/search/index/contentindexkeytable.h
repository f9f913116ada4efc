#pragma once
// The content index build's table of keys (contentindexbuild.cpp): for each key, the last
// block that listed it and one more word, in an open-addressing table that grows by
// doubling in memory handed back to the system as soon as it is outgrown.
//
//   KeyTable t; t.find(key).lastBlock == KeyTable::NoBlock   (a new key)
//   t.find(key).lastBlock = 3; t.find(key).lastBlock          -> 3

#include "search/index/contentindexformat.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace orlemis::search::indexbuild {

// Scatters a key's bits over the whole word: the table's slots take the low bits, the
// build's share of keys between threads the high ones.
inline std::uint64_t mix(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return k;
}

// Memory straight from the system, handed back the moment it is freed: the tables grow by
// doubling on several threads, and the allocator would otherwise keep the outgrown arrays
// of every thread's arena for later (megabytes on a store of some size).
template <typename T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(const MappedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n == 0)
            return nullptr;
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (p)
            munmap(p, n * sizeof(T));
    }
    template <typename U>
    bool operator==(const MappedAllocator<U>&) const noexcept
    {
        return true;
    }
};

// An open-addressing table from key to the last block that listed the key (so a key counts
// once a block; Bitmap instead while filling a bitmap list) and one more word: while
// counting, the bytes of the key's list as gaps; while filling, where its list goes on (or
// the key's rank, when the lists outgrow 32 bits). Sixteen bytes a slot, at most 70% full.
class KeyTable {
public:
    static constexpr std::uint64_t Empty = ~std::uint64_t(0);
    static constexpr std::uint32_t NoBlock = indexformat::NoBlock;
    // In place of the last block while filling: the key's list is a bitmap.
    static constexpr std::uint32_t Bitmap = NoBlock - 1;
    struct Slot {
        std::uint64_t key = Empty;
        std::uint32_t lastBlock = NoBlock;
        std::uint32_t value = 0;
    };

    KeyTable() : m_slots(std::size_t(1) << 16) {}

    Slot& find(std::uint64_t key)
    {
        std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash(key) & mask;
        for (;;) {
            Slot& s = m_slots[i];
            if (s.key == key)
                return s;
            if (s.key == Empty) {
                if ((m_used + 1) * 10 > m_slots.size() * 7) {
                    grow();
                    return find(key);
                }
                ++m_used;
                s.key = key;
                return s;
            }
            i = (i + 1) & mask;
        }
    }

    // Asks for the slot where `key` would be looked for first, ahead of find().
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&m_slots[hash(key) & (m_slots.size() - 1)]); }

    using Slots = std::vector<Slot, MappedAllocator<Slot>>;
    Slots& allSlots() { return m_slots; }
    std::size_t size() const { return m_used; }

private:
    static std::size_t hash(std::uint64_t k) { return std::size_t(mix(k)); }

    void grow()
    {
        Slots old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (s.key == Empty)
                continue;
            std::size_t i = hash(s.key) & mask;
            while (m_slots[i].key != Empty)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    Slots m_slots;
    std::size_t m_used = 0;
};

}  // namespace orlemis::search::indexbuild
