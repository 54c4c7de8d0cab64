#pragma once

#include <cstdint>
#include <utility>

#include <boost/noncopyable.hpp>

namespace Brix::Database::Common::DBQuery
{

/// Base of the query builder's nodes: a plain (not atomic) reference count
/// that the counted references (CRefPtr) raise and lower. The last release
/// deletes the node through its virtual destructor. A node is built, rendered
/// and released on one thread; it is never shared between threads. An owner
/// that keeps a node in another way (a dialect held by its statement builder)
/// takes no counted references to it.
class CRefCount : private boost::noncopyable
{
public:
    CRefCount() = default;
    virtual ~CRefCount() = default;

    void AddRef() { ++m_refCount; }
    void Release()
    {
        if (--m_refCount == 0)
            delete this;
    }
    std::int32_t GetRefCount() const { return m_refCount; }

private:
    std::int32_t m_refCount = 0;
};

/// A counted reference to a node, or null. Taking a reference adds one to the
/// node's count; releasing subtracts one and deletes the node at zero.
template <class T>
class CRefPtr
{
public:
    CRefPtr() = default;
    CRefPtr(std::nullptr_t) {}
    CRefPtr(T* node) : m_node(node) { Take(); }
    CRefPtr(const CRefPtr& other) : m_node(other.m_node) { Take(); }
    CRefPtr(CRefPtr&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    template <class U>
    CRefPtr(const CRefPtr<U>& other) : m_node(other.get())
    {
        Take();
    }
    ~CRefPtr() { Drop(); }

    CRefPtr& operator=(const CRefPtr& other)
    {
        CRefPtr copy(other);
        Swap(copy);
        return *this;
    }
    CRefPtr& operator=(CRefPtr&& other) noexcept
    {
        CRefPtr moved(std::move(other));
        Swap(moved);
        return *this;
    }

    /// Releases the node (if any); the reference becomes null.
    void reset()
    {
        Drop();
        m_node = nullptr;
    }
    T* get() const { return m_node; }
    T* operator->() const { return m_node; }
    T& operator*() const { return *m_node; }
    explicit operator bool() const { return m_node != nullptr; }
    void Swap(CRefPtr& other) noexcept { std::swap(m_node, other.m_node); }

private:
    void Take()
    {
        if (m_node)
            m_node->AddRef();
    }
    void Drop()
    {
        if (m_node)
            m_node->Release();
    }

    T* m_node = nullptr;
};

template <class T, class U>
bool operator==(const CRefPtr<T>& a, const CRefPtr<U>& b)
{
    return a.get() == b.get();
}

}  // namespace Brix::Database::Common::DBQuery
