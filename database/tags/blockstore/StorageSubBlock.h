#pragma once

#include <cstdint>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Untyped base of the sub-blocks that place records in a storage block's
/// data area; the storage block holds its sub-block through this type.
class CStorageSubBlockBase
{
public:
    virtual ~CStorageSubBlockBase() = default;
};

/// The record operations of a sub-block for records of type T.
template <class T>
class StorageSubBlock : public CStorageSubBlockBase
{
public:
    /// Appends the record and returns true; returns false, changing nothing,
    /// when it does not fit the free space.
    virtual bool Insert(T& record) = 0;
    /// Appends a copy of every stored record, in stored order, to records.
    virtual void GetBulkValues(std::vector<T>& records) = 0;
    /// Bytes of the data area in use by the records.
    virtual std::int32_t UsedSize() const = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
