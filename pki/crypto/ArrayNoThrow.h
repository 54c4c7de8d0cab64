#pragma once
// The growable array of the certificate and signature library: elements in a
// C heap block resized with realloc (so they move bitwise), new slots zeroed
// and then default-constructed, every failure reported by the result.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Brix::Pki
{

/// The range rule of CopyRange: the source holds [position, position + count)
/// and the copy starts inside the destination's current size.
inline bool IsCopyRangeAllowed(int64_t sourceSize, int64_t sourcePosition, int64_t destinationSize,
                               int64_t destinationPosition, int64_t count) noexcept
{
    return count >= 0 && sourcePosition >= 0 && sourcePosition <= sourceSize - count &&
           destinationPosition >= 0 && destinationPosition < destinationSize;
}

template <class T, class ArgT = const T&>
class CArrayNoThrow
{
public:
    CArrayNoThrow() noexcept = default;
    CArrayNoThrow(const CArrayNoThrow&) = delete;
    CArrayNoThrow& operator=(const CArrayNoThrow&) = delete;
    virtual ~CArrayNoThrow() { FreeAll(); }

    T* GetData() const noexcept { return m_data; }
    int64_t GetSize() const noexcept { return m_size; }
    int64_t GetCapacity() const noexcept { return m_capacity; }
    int64_t GetGrowBy() const noexcept { return m_growBy; }
    T& operator[](int64_t index) const noexcept { return m_data[index]; }

    /// Sets the element count to `size`; `growBy` other than -1 replaces the
    /// stored growth step (0 selects the automatic step). Shrinking keeps the
    /// capacity; size 0 frees the block.
    bool SetSize(int64_t size, int64_t growBy = -1) noexcept
    {
        if (size < 0)
            return false;
        if (growBy != -1)
            m_growBy = growBy;
        if (size == 0)
        {
            FreeAll();
            return true;
        }
        if (m_data && size <= m_capacity)
        {
            if (size > m_size)
                ConstructRange(m_size, size);
            else
                DestroyRange(size, m_size);
            m_size = size;
            return true;
        }
        if (m_data)
        {
            int64_t capacity = m_capacity + GrowthStep();
            if (capacity < size)
                capacity = size;
            if (capacity < m_capacity || capacity > INT64_MAX / static_cast<int64_t>(sizeof(T)))
                return false;
            void* block = std::realloc(static_cast<void*>(m_data), static_cast<size_t>(capacity) * sizeof(T));
            if (!block)
                return false;
            m_data = static_cast<T*>(block);
            m_capacity = capacity;
            ConstructRange(m_size, size);
            m_size = size;
            return true;
        }
        int64_t capacity = size > m_growBy ? size : m_growBy;
        if (capacity > INT64_MAX / static_cast<int64_t>(sizeof(T)))
            return false;
        void* block = std::malloc(static_cast<size_t>(capacity) * sizeof(T));
        if (!block)
            return false;
        m_data = static_cast<T*>(block);
        m_capacity = capacity;
        m_size = 0;
        ConstructRange(0, size);
        m_size = size;
        return true;
    }

    /// Appends one element; false when the array cannot grow.
    bool Add(ArgT element) noexcept
    {
        if (!SetSize(m_size + 1))
            return false;
        m_data[m_size - 1] = element;
        return true;
    }

    /// Stores `element` at `index`, growing the array to index + 1 when needed.
    bool SetAtGrow(int64_t index, ArgT element) noexcept
    {
        if (index < 0)
            return false;
        if (index >= m_size && !SetSize(index + 1))
            return false;
        m_data[index] = element;
        return true;
    }

    /// Appends copies of all elements of `other`; the size before growing goes
    /// to `previousSize` when given. Appending an array to itself fails.
    bool AppendArray(const CArrayNoThrow& other, int64_t* previousSize = nullptr) noexcept
    {
        if (&other == this)
            return false;
        const int64_t before = m_size;
        if (previousSize)
            *previousSize = before;
        if (other.m_size == 0)
            return true;
        if (!SetSize(before + other.m_size))
            return false;
        for (int64_t i = 0; i < other.m_size; ++i)
            m_data[before + i] = other.m_data[i];
        return true;
    }

    /// Copies `count` elements from source[sourcePosition] to
    /// destination[destinationPosition]. The copy must start inside the
    /// destination; it grows the destination when it runs past its end.
    static bool CopyRange(const CArrayNoThrow& source, int64_t sourcePosition, CArrayNoThrow& destination,
                          int64_t destinationPosition, int64_t count) noexcept
    {
        if (count == 0)
            return true;
        if (!IsCopyRangeAllowed(source.m_size, sourcePosition, destination.m_size, destinationPosition,
                                count))
            return false;
        if (destinationPosition > destination.m_size - count &&
            !destination.SetSize(destinationPosition + count))
            return false;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            std::memmove(static_cast<void*>(destination.m_data + destinationPosition),
                         static_cast<const void*>(source.m_data + sourcePosition),
                         static_cast<size_t>(count) * sizeof(T));
        }
        else
        {
            for (int64_t i = 0; i < count; ++i)
                destination.m_data[destinationPosition + i] = source.m_data[sourcePosition + i];
        }
        return true;
    }

    /// Destroys all elements and frees the block.
    void RemoveAll() noexcept { FreeAll(); }

    /// Exchanges the contents of two arrays.
    void Swap(CArrayNoThrow& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_growBy, other.m_growBy);
    }

private:
    int64_t GrowthStep() const noexcept
    {
        if (m_growBy != 0)
            return m_growBy;
        int64_t step = m_size / 8;
        if (step < 4)
            step = 4;
        if (step > 1024)
            step = 1024;
        return step;
    }

    void ConstructRange(int64_t from, int64_t to) noexcept
    {
        std::memset(static_cast<void*>(m_data + from), 0, static_cast<size_t>(to - from) * sizeof(T));
        if constexpr (!std::is_trivially_default_constructible_v<T>)
        {
            for (int64_t i = from; i < to; ++i)
                new (m_data + i) T();
        }
    }

    void DestroyRange(int64_t from, int64_t to) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (int64_t i = from; i < to; ++i)
                m_data[i].~T();
        }
    }

    void FreeAll() noexcept
    {
        if (m_data)
        {
            DestroyRange(0, m_size);
            std::free(static_cast<void*>(m_data));
        }
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    T* m_data = nullptr;
    int64_t m_size = 0;
    int64_t m_capacity = 0;
    int64_t m_growBy = 0;
};

}  // namespace Brix::Pki
