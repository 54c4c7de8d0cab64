// Cloning validation, master images and identity recovery until their own
// source files land: every operation fails, so such a request ends with a
// server error.
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/NotImplemented.h"

namespace Brix::Authentication::Server
{

// Gives the cloning, master image and recovery steps bodies that leave their parameters unnamed
// and pass their own name to ThrowNotImplemented. The known-device flow reaches them:
// HandleNamedCloningValidation calls the ticket step, HandleExistingDevice calls DoDeviceClonning,
// and HandleMasterImageClone picks one of the two master image steps. A standard exception raised
// here travels up to HandleEnrollment, which drops the partial response and answers SERVER_ERROR
// without caching it.
bool CDeviceEnrollmentHandler::DoDeviceClonningValidation(const DeviceEntity&, const Credential&,
                                                          const std::string&, const EnrollmentDeviceRequest&,
                                                          const CloningValidation&, const Connection&,
                                                          RPCEnrollmentResponse&)
{
    // The function returns bool but has no return statement, so this call has to leave by
    // exception; coming back from it would be undefined behaviour.
    ThrowNotImplemented("DoDeviceClonningValidation");
}

void CDeviceEnrollmentHandler::DoDeviceClonning(const std::string&, const std::string&, const std::string&,
                                                const DeviceFingerprint&, RPCEnrollmentResponse&)
{
    // Storage changes made earlier in the request, such as clearing the device's malformed mark,
    // are not undone here when the exception leaves.
    ThrowNotImplemented("DoDeviceClonning");
}

void CDeviceEnrollmentHandler::HandleClonedMasterImageByFQDN(
    const DeviceEntity&, const ComputerMasterSettings&, const std::string&, const std::string&,
    const std::string&, const std::string&, const CloningValidation&, const EnrollmentDeviceRequest&,
    RPCEnrollmentResponse&, const Connection&)
{
    // Chosen when the master settings have disable_clone_hardware_detection set; otherwise the HWF
    // variant runs.
    ThrowNotImplemented("HandleClonedMasterImageByFQDN");
}

void CDeviceEnrollmentHandler::HandleClonedMasterImageByHWF(const DeviceEntity&,
                                                            const ComputerMasterSettings&, const std::string&,
                                                            const std::string&, const std::string&,
                                                            const std::string&, const CloningValidation&,
                                                            const EnrollmentDeviceRequest&,
                                                            RPCEnrollmentResponse&, const Connection&)
{
    ThrowNotImplemented("HandleClonedMasterImageByHWF");
}

void CDeviceEnrollmentHandler::DoDeviceRecovery(const std::string&, const std::string&, const std::string&,
                                                const DeviceFingerprint&, const AgentFingerprint&,
                                                RPCEnrollmentResponse&, const CloningValidation&,
                                                const Connection&)
{
    ThrowNotImplemented("DoDeviceRecovery");
}

}  // namespace Brix::Authentication::Server
