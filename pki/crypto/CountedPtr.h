#pragma once
// Intrusive-count control blocks and the counted pointer of the certificate
// and signature library. Blocks live on the C heap; counts change atomically;
// nothing here throws except a held object's own constructor.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Brix::Pki
{

/// Control block of a counted object: the reference count and whether the
/// held object was constructed (it is destroyed only then).
class RefCountBase
{
public:
    /// Destroys the held object.
    virtual void DisposeObject() noexcept = 0;
    /// Releases the block itself to the C heap.
    virtual void FreeBlock() noexcept = 0;
    virtual ~RefCountBase() = default;

    void AddReference() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }

    /// Drops one reference; the last one disposes of the object and frees the block.
    void DropReference() noexcept
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            DisposeObject();
            FreeBlock();
        }
    }

    int32_t UseCount() const noexcept { return m_count.load(std::memory_order_acquire); }

protected:
    RefCountBase() = default;
    RefCountBase(const RefCountBase&) = delete;
    RefCountBase& operator=(const RefCountBase&) = delete;

    std::atomic<int32_t> m_count{1};
    int32_t m_constructed = 0;
};

template <class T>
class CountedPtr;

/// Block and object in one C heap allocation.
template <class T>
class RefCountObj final : public RefCountBase
{
public:
    T* Object() noexcept { return reinterpret_cast<T*>(m_storage); }

    void DisposeObject() noexcept override
    {
        if (m_constructed)
        {
            m_constructed = 0;
            Object()->~T();
        }
    }

    void FreeBlock() noexcept override
    {
        this->~RefCountObj();
        std::free(this);
    }

    /// Allocates the block, zeroes the object area and constructs the object
    /// in it; empty when memory is short. A throwing constructor releases the
    /// block and the exception continues.
    template <class... Args>
    static CountedPtr<T> Make(Args&&... args);

private:
    RefCountObj() = default;

    alignas(T) unsigned char m_storage[sizeof(T)];
};

/// Block that points to a separately allocated object, deleted through its
/// virtual deleting destructor.
template <class T>
class RefCount_del final : public RefCountBase
{
public:
    void DisposeObject() noexcept override
    {
        T* object = m_object;
        m_object = nullptr;
        delete object;
    }

    void FreeBlock() noexcept override
    {
        this->~RefCount_del();
        std::free(this);
    }

    /// Adopts `object`; empty (and the object deleted) when the block cannot be
    /// allocated.
    static CountedPtr<T> Adopt(T* object) noexcept;

private:
    explicit RefCount_del(T* object) noexcept : m_object(object) { m_constructed = 1; }

    T* m_object;
};

/// A counted reference: the object and its control block, both null when empty.
template <class T>
class CountedPtr
{
public:
    CountedPtr() noexcept = default;
    CountedPtr(T* object, RefCountBase* block) noexcept : m_object(object), m_block(block) {}

    CountedPtr(const CountedPtr& other) noexcept : m_object(other.m_object), m_block(other.m_block)
    {
        if (m_block)
            m_block->AddReference();
    }

    CountedPtr(CountedPtr&& other) noexcept : m_object(other.m_object), m_block(other.m_block)
    {
        other.m_object = nullptr;
        other.m_block = nullptr;
    }

    /// A reference to a derived object viewed through its base.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CountedPtr(const CountedPtr<U>& other) noexcept : m_object(other.Get()), m_block(other.Block())
    {
        if (m_block)
            m_block->AddReference();
    }

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CountedPtr(CountedPtr<U>&& other) noexcept : m_object(other.Get()), m_block(other.Block())
    {
        other.Forget();
    }

    ~CountedPtr() { Reset(); }

    CountedPtr& operator=(const CountedPtr& other) noexcept
    {
        if (other.m_block)
            other.m_block->AddReference();
        Reset();
        m_object = other.m_object;
        m_block = other.m_block;
        return *this;
    }

    CountedPtr& operator=(CountedPtr&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_object = other.m_object;
            m_block = other.m_block;
            other.m_object = nullptr;
            other.m_block = nullptr;
        }
        return *this;
    }

    /// Drops the reference; the pointer becomes empty.
    void Reset() noexcept
    {
        RefCountBase* block = m_block;
        m_object = nullptr;
        m_block = nullptr;
        if (block)
            block->DropReference();
    }

    T* Get() const noexcept { return m_object; }
    RefCountBase* Block() const noexcept { return m_block; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }
    bool IsEmpty() const noexcept { return m_object == nullptr; }
    int32_t UseCount() const noexcept { return m_block ? m_block->UseCount() : 0; }

    /// Empties the pointer without dropping its reference (ownership moved elsewhere).
    void Forget() noexcept
    {
        m_object = nullptr;
        m_block = nullptr;
    }

private:
    T* m_object = nullptr;
    RefCountBase* m_block = nullptr;
};

template <class T>
template <class... Args>
CountedPtr<T> RefCountObj<T>::Make(Args&&... args)
{
    void* memory = std::malloc(sizeof(RefCountObj));
    if (!memory)
        return {};
    auto* block = new (memory) RefCountObj();
    std::memset(static_cast<void*>(block->m_storage), 0, sizeof(T));
    struct Guard
    {
        RefCountObj* block;
        ~Guard()
        {
            if (block)
                block->FreeBlock();
        }
    } guard{block};
    new (block->m_storage) T(std::forward<Args>(args)...);
    guard.block = nullptr;
    block->m_constructed = 1;
    return CountedPtr<T>(block->Object(), block);
}

template <class T>
CountedPtr<T> RefCount_del<T>::Adopt(T* object) noexcept
{
    void* memory = std::malloc(sizeof(RefCount_del));
    if (!memory)
    {
        delete object;
        return {};
    }
    auto* block = new (memory) RefCount_del(object);
    return CountedPtr<T>(object, block);
}

/// The make routine of every counted class: a new object in its own block,
/// count 1; empty when memory is short.
template <class T, class... Args>
CountedPtr<T> MakeCounted(Args&&... args)
{
    return RefCountObj<T>::Make(std::forward<Args>(args)...);
}

}  // namespace Brix::Pki
