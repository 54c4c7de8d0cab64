/*
 * Gives TLS status numbers a Boost error category, so that credentials can return them as
 * error_code and the socket code can turn them into text through message().
 */
#include "pki/tls/LorvSSLErrors.h"

namespace Products::Common::Brix::SSLStream
{

const char* CLorvSSLErrors::name() const noexcept
{
    return "LorvSSLError";
}

std::string CLorvSSLErrors::message(int value) const
{
    switch (value)
    {
        case 0:
            return "No error";
        case 100:
            return "Target name is not equal";
        case 200:
            return "Internal error in the underlying implementations";
        case 201:
            return "Functionality not implemented for current underlying implementation";
        case 202:
            return "Incorrect parameters";
        case 203:
            return "Incorrect/unknown certificate or key format";
        case 204:
            return "Not enough memory to finish current operation";
        case 205:
            return "Empty credential";
        case 206:
            return "Handshake failed to complete";
        case 207:
            return "Encryption failed to complete";
        case 208:
            return "Decryption failed to complete";
        case 209:
            return "The received message is incomplete and requires more data to be decrypted";
        case 210:
            return "Dynamic library not found";
        case 211:
            return "Passed in buffer was too small for resulting data";
        case 212:
            return "The credential flags and the passed in flags do not match";
        case 214:
            return "Certificate verification did not pass";
        // Numbers without a case keep their value in the text: 213 gives "Unknown error code:
        // 213".
        default:
            return "Unknown error code: " + std::to_string(value);
    }
}

const CLorvSSLErrors& LorvSSLErrorCategory()
{
    // One instance serves the whole process: error_code holds a pointer to its category, and Boost
    // compares categories that have no id by address, so a second instance would make equal values
    // unequal.
    static const CLorvSSLErrors category;
    return category;
}

boost::system::error_code MakeLorvSSLError(int value)
{
    // Value 0 converts to false, so callers can test the result directly for failure.
    return {value, LorvSSLErrorCategory()};
}

}  // namespace Products::Common::Brix::SSLStream
