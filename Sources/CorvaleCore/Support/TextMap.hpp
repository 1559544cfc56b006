#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Support/Text.hpp"

namespace corvale {

/// A map keyed by text in which canonically equivalent keys are the same key (keys are held in NFC).
/// Iteration runs in the order of the keys' Unicode scalar values. Values are changed only through
/// the map's own operations, each of which gives the map a new `generation()` stamp, so that two maps
/// with the same stamp hold the same content (a copy keeps the stamp of its source).
template <typename Value> class TextMap {
public:
    using Storage = std::map<std::string, Value, std::less<>>;
    using const_iterator = typename Storage::const_iterator;

    TextMap() = default;
    TextMap(std::initializer_list<std::pair<const std::string, Value>> entries) {
        for (const auto& [key, value] : entries)
            insertOrAssign(key, value);
    }
    TextMap(const TextMap&) = default;
    TextMap& operator=(const TextMap&) = default;
    TextMap(TextMap&& other) noexcept : entries_(std::move(other.entries_)), generation_(other.generation_) {
        other.entries_.clear();
        other.generation_ = nextGeneration();
    }
    TextMap& operator=(TextMap&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            generation_ = other.generation_;
            other.entries_.clear();
            other.generation_ = nextGeneration();
        }
        return *this;
    }

    /// The value under the key (or a canonically equivalent one); null when there is none.
    const Value* find(std::string_view key) const {
        const auto it = Text::isASCII(key) ? entries_.find(key) : entries_.find(Text::nfc(key));
        return it == entries_.end() ? nullptr : &it->second;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    /// Stores the value under the key, replacing an earlier value.
    void insertOrAssign(std::string_view key, Value value) {
        entries_.insert_or_assign(normalized(key), std::move(value));
        generation_ = nextGeneration();
    }
    /// As `insertOrAssign`, taking the key's storage; quick when keys arrive in ascending order (each one
    /// is tried at the end of the map first).
    void insertOrAssignInOrder(std::string key, Value value) {
        if (!Text::isASCII(key))
            key = Text::nfc(key);
        entries_.insert_or_assign(entries_.end(), std::move(key), std::move(value));
        generation_ = nextGeneration();
    }
    /// Stores the value only when the key has no value yet; true when it was stored.
    bool insertIfAbsent(std::string_view key, Value value) {
        const bool inserted = entries_.try_emplace(normalized(key), std::move(value)).second;
        if (inserted)
            generation_ = nextGeneration();
        return inserted;
    }
    bool erase(std::string_view key) {
        const auto it = Text::isASCII(key) ? entries_.find(key) : entries_.find(Text::nfc(key));
        if (it == entries_.end())
            return false;
        entries_.erase(it);
        generation_ = nextGeneration();
        return true;
    }
    void clear() {
        entries_.clear();
        generation_ = nextGeneration();
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    /// A stamp that changes with every change of the content.
    std::uint64_t generation() const { return generation_; }

    /// Same keys with equal values (texts by canonical equivalence).
    friend bool operator==(const TextMap& a, const TextMap& b) {
        if (a.entries_.size() != b.entries_.size())
            return false;
        auto j = b.entries_.begin();
        for (auto i = a.entries_.begin(); i != a.entries_.end(); ++i, ++j) {
            if (i->first != j->first)
                return false;
            if constexpr (std::is_same_v<Value, std::string>) {
                if (!Text::equal(i->second, j->second))
                    return false;
            } else if (!(i->second == j->second)) {
                return false;
            }
        }
        return true;
    }

private:
    static std::string normalized(std::string_view key) {
        return Text::isASCII(key) ? std::string(key) : Text::nfc(key);
    }
    static std::uint64_t nextGeneration() {
        static std::atomic<std::uint64_t> counter{0};
        return ++counter;
    }

    Storage entries_;
    std::uint64_t generation_ = 0;
};

} // namespace corvale
