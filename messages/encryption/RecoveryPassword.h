#pragma once

#include <string>

namespace Brix::Common::Message::Encryption
{

/// One full-disk-encryption recovery password of a computer, with its index
/// and the workstation identifier it was reported under.
struct CRecoveryPassword
{
    std::string recoveryPassword;
    std::string index;
    std::string workstationId;

    bool operator==(const CRecoveryPassword&) const = default;
};

}  // namespace Brix::Common::Message::Encryption
