/*
 * Sends one HTTP request at a time and lets the caller read the response in pieces. Send opens the
 * request and keeps its handle; ContentLength and ReadBody work on that handle and answer
 * HTTP_E_NOT_READING when there is none. The handle is released by Close, by the next Send or by
 * the destructor.
 */
#include "pki/download/DownloadTransport.h"

namespace Brix::Common::Library
{
namespace
{

/// The path with blanks and parentheses written as "%" and two upper-case
/// hexadecimal digits, so that the request line stays one token.
std::string EscapePath(const std::string& path)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string escaped;
    for (const char ch : path)
    {
        if (ch == ' ' || ch == '(' || ch == ')')
        {
            escaped += '%';
            // The two halves of the character code pick the digits: "(" is 0x28 and gives "%28". A
            // percent sign is not among the escaped characters, so a path that already holds "%20"
            // passes unchanged.
            escaped += kHex[static_cast<unsigned char>(ch) >> 4];
            escaped += kHex[ch & 0x0F];
        }
        else
        {
            escaped += ch;
        }
    }
    return escaped;
}

}  // namespace

CRequestContext::~CRequestContext()
{
    Close();
}

void CRequestContext::Close()
{
    if (m_handle != nullptr)
    {
        HttpCloseRequest(m_handle);
        // Clearing the handle lets Close run again without effect, which Send and the destructor
        // rely on.
        m_handle = nullptr;
    }
}

int CRequestContext::Send(int method, const SDownloadTarget& target, const std::string& body,
                          const std::string& contentType, const std::string& headers, int32_t timeoutSeconds,
                          const _HTTP_VERIFIER_A* verifier)
{
    // A request still open from an earlier Send is given up first; otherwise its handle would be
    // overwritten and leaked. The result is reset too, so no old status remains.
    Close();
    m_result = _HTTP_RESULT_A();
    HttpInitialize(0);
    // The escaped text needs a variable of its own, since the target below keeps only a pointer to
    // it.
    const std::string path = target.path.empty() ? std::string("/") : EscapePath(target.path);
    const _HTTP_TARGET_A httpTarget{target.host.c_str(),
                                    target.port,
                                    path.c_str(),
                                    target.proxyHost.empty() ? nullptr : target.proxyHost.c_str(),
                                    target.proxyPort,
                                    target.https,
                                    false,
                                    false,
                                    HTTP_STATUS_TABLE_DOWNLOAD};
    // Empty proxy texts are passed as null, so the credentials structure can be handed over in
    // every case.
    const _HTTP_CREDENTIALS_A credentials{
        nullptr, nullptr, target.proxyUser.empty() ? nullptr : target.proxyUser.c_str(),
        target.proxyPassword.empty() ? nullptr : target.proxyPassword.c_str()};
    const _HTTP_BODY_A requestBody{static_cast<int64_t>(body.size()), body.empty() ? nullptr : body.data(),
                                   nullptr, contentType.c_str()};
    const int code = HttpOpenRequest(method, &httpTarget, &credentials, &requestBody, &m_handle,
                                     headers.c_str(), timeoutSeconds, nullptr, verifier, &m_result);
    // A failed open may still have left a handle. Closing it here means that later reads report
    // that nothing is being read.
    if (code != HTTP_OK)
    {
        Close();
    }
    return code;
}

int CRequestContext::ReadBody(void* buffer, std::size_t size, std::size_t& count)
{
    // The count is set before the handle check, so a caller that adds it up gets 0 and not an old
    // value.
    count = 0;
    if (m_handle == nullptr)
    {
        return HTTP_E_NOT_READING;
    }
    uint64_t read = 0;
    const int code = HttpReadResponse(m_handle, buffer, size, &read, true, &m_result);
    count = static_cast<std::size_t>(read);
    return code;
}

int CRequestContext::ContentLength(std::uint64_t& length)
{
    if (m_handle == nullptr)
    {
        return HTTP_E_NOT_READING;
    }
    int64_t value = -1;
    const int code = HttpGetContentLength(m_handle, &value);
    // A negative length becomes the largest 64-bit value, which keeps an unknown length apart from
    // a real length of 0. Without a handle the output is left as it was.
    length = value < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(value);
    return code;
}

}  // namespace Brix::Common::Library
