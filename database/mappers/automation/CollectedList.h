#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// An operation body that has `fill(work, list)` collect into a list of its
/// own and returns it, so that a repeated attempt starts from an empty list.
template <typename List, typename Fill>
auto Collecting(Fill fill)
{
    return [fill](CTransactionWork& work)
    {
        List attempt;
        fill(work, attempt);
        return attempt;
    };
}

/// Appends what the committed attempt collected to the caller's list.
template <typename List>
void AppendCollected(List& list, const List& found)
{
    list.insert(list.end(), found.begin(), found.end());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
