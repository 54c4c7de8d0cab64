/*
 * Turns a throwing content check into a yes-or-no answer.
 */
#include "messages/base/Message.h"

#include <exception>

namespace Brix::Common::Message
{

bool CLogMessage::IsValid() const
{
    try
    {
        Validate();
        return true;
    }
    catch (const std::exception&)
    {
        // Anything not derived from std::exception still reaches the caller.
        return false;
    }
}

}  // namespace Brix::Common::Message
