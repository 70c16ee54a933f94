// The address registries: lists of the addresses of live objects, one lock each.
#pragma once

#include <mutex>
#include <vector>

namespace QuorvelError {

class AddressRegistry {
public:
    constexpr AddressRegistry() = default;
    // Puts the address at the front.
    void Insert(const void* p) noexcept;
    // Erases every entry equal to the address.
    void Remove(const void* p) noexcept;
    bool Contains(const void* p) const noexcept;

private:
    mutable std::mutex m_lock;
    std::vector<const void*> m_entries;
};

AddressRegistry& FrameworkRegistry() noexcept;
AddressRegistry& DbcRegistry() noexcept;
AddressRegistry& OtherRegistry() noexcept;

}  // namespace QuorvelError
