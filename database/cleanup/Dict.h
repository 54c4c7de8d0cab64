#pragma once

#include <vector>

#include "database/cleanup/BaseDict.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// A main dictionary: its distinct values kept ascending, so that a value's
/// code is its rank. Grows only through MergeDeltaDict.
template <class T>
class Dict : public BaseDict
{
public:
    std::vector<T> m_values;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
