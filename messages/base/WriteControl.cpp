/*
 * Stops a setter on a frozen object by throwing before it assigns.
 */
#include "messages/base/WriteControl.h"

#include <stdexcept>

namespace Brix::Common::Message
{

void CWriteControl::CheckWritable() const
{
    if (m_readOnly)
    {
        throw std::runtime_error("Message is read only");
    }
}

}  // namespace Brix::Common::Message
