#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "database/replication/AllocationAccount.h"

namespace Brix::Common::Library::AllocationManager
{

/// An allocator that counts every byte it hands out on an account and gives
/// it back on release. A null account counts nothing.
template <class T>
class CCountingAllocator
{
public:
    using value_type = T;

    explicit CCountingAllocator(CAllocationAccount* account = nullptr) noexcept : m_account(account) {}
    template <class U>
    CCountingAllocator(const CCountingAllocator<U>& other) noexcept : m_account(other.GetAccount())
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        void* memory = std::malloc(bytes);
        if (memory == nullptr)
            throw std::bad_alloc();
        if (m_account != nullptr)
            m_account->Add(bytes);
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t count) noexcept
    {
        if (m_account != nullptr)
            m_account->Subtract(count * sizeof(T));
        std::free(memory);
    }

    CAllocationAccount* GetAccount() const noexcept { return m_account; }

    template <class U>
    bool operator==(const CCountingAllocator<U>& other) const noexcept
    {
        return m_account == other.GetAccount();
    }

private:
    CAllocationAccount* m_account;
};

/// The base of an object whose own size counts on an account. Its creator
/// registers the size right after construction; the destructor gives it back.
template <class T>
class CAllocatorRegisterer
{
public:
    explicit CAllocatorRegisterer(CAllocationAccount* account) : m_account(account) {}
    CAllocatorRegisterer(const CAllocatorRegisterer&) = delete;
    CAllocatorRegisterer& operator=(const CAllocatorRegisterer&) = delete;
    virtual ~CAllocatorRegisterer()
    {
        if (m_account != nullptr)
            m_account->Subtract(m_registeredSize);
    }

    /// Adds the size to the account and keeps it for the destructor.
    void RegisterSize(std::uint64_t size)
    {
        if (m_account != nullptr)
            m_account->Add(size);
        m_registeredSize += size;
    }

    CAllocationAccount* GetAccount() const { return m_account; }

private:
    CAllocationAccount* m_account;
    std::uint64_t m_registeredSize = 0;
};

}  // namespace Brix::Common::Library::AllocationManager
