/*
 * Keeps a stack of binding users behind one mutex: an acquisition pushes an Initializer and a
 * release pops the newest, so the vector's size is the number of references held.
 */
#include "infrastructure/net/SslGlobalInit.h"

#include "infrastructure/openssl/OpenSslInitializer.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Brix::Tls
{
namespace
{
using Shared::Library::OpenSSL::Initializer;

std::mutex g_mutex;
// One binding user per reference held.
std::vector<std::unique_ptr<Initializer>> g_references;
}  // namespace

void AcquireSslGlobalInit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Growing the vector first means the push_back below cannot throw, so a reference once created
    // is also stored.
    g_references.reserve(g_references.size() + 1);
    std::unique_ptr<Initializer> reference;
    const int code = Initializer::Create(reference, nullptr, nullptr, nullptr);
    if (code != 0)
        throw std::runtime_error("SSL global init error: " + std::to_string(code));
    g_references.push_back(std::move(reference));
}

void ReleaseSslGlobalInit()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_references.empty())
        g_references.pop_back();
}
}  // namespace Brix::Tls
