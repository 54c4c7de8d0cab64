/*
 * Constructs an empty node that is its own current node.
 */
#include "infrastructure/utilities/reports/ProfilerNode.h"

namespace Brix::Common::Reports
{

CProfilerNode::CProfilerNode() : m_current(*this)
{
    m_childIndex.max_load_factor(1.0f);
}

}  // namespace Brix::Common::Reports
