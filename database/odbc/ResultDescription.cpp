// The descriptions of a stream's result columns: name, variable type code
// and element size, in select-list order, as the driver reports them once
// the statement has run.
#include "database/odbc/OtlStreamImpl.h"

otl_var_desc* otl_stream::describe_out_vars(int& count)
{
    count = 0;
    if (!m_impl)
        return nullptr;
    m_impl->outDescriptions.clear();
    for (const auto& v : m_impl->out)
        m_impl->outDescriptions.push_back(v.desc);
    count = static_cast<int>(m_impl->outDescriptions.size());
    return count > 0 ? m_impl->outDescriptions.data() : nullptr;
}

otl_var_desc* otl_stream::describe_next_out_var()
{
    if (!m_impl || m_impl->out.empty())
        return nullptr;
    return &m_impl->out[m_impl->outIndex].desc;
}
