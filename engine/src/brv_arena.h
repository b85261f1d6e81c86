#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brv {

// Owns the texts and arrays behind a plain C record tree; everything goes at once with the
// arena, so a record that fails halfway leaves nothing behind.
class Arena {
public:
    // n zeroed elements, or nullptr for n == 0.
    template <class T>
    T* array(std::size_t n) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        if (n == 0) {
            return nullptr;
        }
        if (n > SIZE_MAX / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block(n * sizeof(T)));
    }

    char* text(std::string_view s) {
        char* copy = static_cast<char*>(block(s.size() + 1));
        if (!s.empty()) {
            std::memcpy(copy, s.data(), s.size());
        }
        return copy;
    }

private:
    // Zeroed explicitly: value-initialising an array of a padded type need not clear the padding.
    // operator new[] aligns for every fundamental type.
    void* block(std::size_t bytes) {
        auto memory = std::make_unique_for_overwrite<std::byte[]>(bytes);
        std::memset(memory.get(), 0, bytes);
        void* start = memory.get();
        blocks_.push_back(std::move(memory));
        return start;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace brv
