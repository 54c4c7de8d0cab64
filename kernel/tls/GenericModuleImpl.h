/*
 * Adapts a TLS module, reached through numbered calls that take a list of words, to the C++
 * interfaces for instances, credentials and contexts. CreateImpl makes an instance and binds it to
 * the manager's current module; the instance makes credentials, and a credential makes one context
 * per session. Owning references run the other way: a context holds its credential, and a
 * credential holds its instance. On a reload Bind swaps the module snapshot and takes stale
 * handles from the registered credentials, which make new ones from their copied data on next use.
 * Locks are taken instance first, then credential.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/interfaces/TlsModule.h"
#include "kernel/modhost/NativeModule.h"
#include "kernel/modhost/Signals.h"
#include "kernel/tls/TlsTexts.h"

namespace Products::Common::TLS::GenericModuleImpl
{

/// Function numbers of the TLS module's generic call entry.
namespace Function
{
// The number selects the entry, and the words handed to Call must match that entry in order and
// count. The words carry no types, so a change to a number or an argument list has to be made on
// both sides of the call.
inline constexpr std::uint32_t kSetOption = 1803;
inline constexpr std::uint32_t kCreateCredential = 1804;
inline constexpr std::uint32_t kReleaseCredential = 1805;
inline constexpr std::uint32_t kCreateServerContext = 1806;
inline constexpr std::uint32_t kCreateClientContext = 1807;
inline constexpr std::uint32_t kReleaseContext = 1808;
inline constexpr std::uint32_t kIsHandshakeInProgress = 1809;
inline constexpr std::uint32_t kStart = 1810;
inline constexpr std::uint32_t kPendingEncrypted = 1811;
inline constexpr std::uint32_t kPendingDecrypted = 1812;
inline constexpr std::uint32_t kReadDecrypted = 1813;
inline constexpr std::uint32_t kReadEncrypted = 1814;
inline constexpr std::uint32_t kWriteDecrypted = 1815;
inline constexpr std::uint32_t kWriteEncrypted = 1816;
inline constexpr std::uint32_t kForward1817 = 1817;
inline constexpr std::uint32_t kShutdown = 1818;
inline constexpr std::uint32_t kForward1819 = 1819;
inline constexpr std::uint32_t kForward1820 = 1820;
inline constexpr std::uint32_t kSetCallback = 1823;
inline constexpr std::uint32_t kForward1824 = 1824;
inline constexpr std::uint32_t kSetApplicationProtocols = 1825;
inline constexpr std::uint32_t kForward1826 = 1826;
inline constexpr std::uint32_t kCreateProfileCredential = 1827;
inline constexpr std::uint32_t kCreateNamedCredential = 1829;
}  // namespace Function

using Word = ::Brix::Kernel::ModuleHost::NativeWord;

using ::Brix::Kernel::ModuleHost::ToNativeWord;

/// The TLS module behind the adapter's interfaces. `ManagerPtr` is a shared
/// reference to the module manager (it offers ConnectTlsModuleReloaded);
/// `ModuleHandle` is a snapshot of the module's current instance made from
/// the manager (IsAvailable, Call). Every operation is one call into the
/// module; failures are statuses, never exceptions.
///
/// Ownership: a native handle is released through the module snapshot that
/// made it, and that snapshot lives as long as the handle. A reload (Bind)
/// unbinds the credentials from the old module; contexts keep the module,
/// credential handle and credential they were made with until they end.
template <typename ManagerPtr, typename ModuleHandle>
class GenericModuleImpl
{
public:
    using ModuleHandlePtr = std::shared_ptr<const ModuleHandle>;

    /// Releases a native credential handle through the module that made it;
    /// nothing without a module.
    static void AppSslReleaseCredential(const ModuleHandlePtr& module, Word handle)
    {
        if (module && module->IsAvailable())
        {
            module->Call(Function::kReleaseCredential, {handle});
        }
    }

    /// A native credential handle with the module snapshot that made it,
    /// shared by a credential and its contexts; the last reference releases
    /// the handle.
    class Handle
    {
    public:
        Handle() = default;
        // Takes over a handle that the module has already made; from here on the destructor
        // releases it.
        Handle(Word native, ModuleHandlePtr module) : m_native(native), m_module(std::move(module)) {}
        ~Handle()
        {
            // The empty handle has native value 0 and no module, so it goes away without a call.
            if (m_native != 0)
            {
                AppSslReleaseCredential(m_module, m_native);
            }
        }
        // A copy would release the same native handle a second time, so sharing goes through
        // HandlePtr.
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;

        Word Native() const { return m_native; }
        const ModuleHandlePtr& Module() const { return m_module; }

    private:
        Word m_native = 0;
        ModuleHandlePtr m_module;
    };
    using HandlePtr = std::shared_ptr<Handle>;

    /// The one empty handle of the process, used by anonymous credentials.
    static HandlePtr EmptyHandle()
    {
        static const HandlePtr empty = std::make_shared<Handle>();
        return empty;
    }

    // CredentialImpl stores a pointer to the instance and calls it, while the instance's own
    // definition needs CredentialImpl, so the name is declared ahead.
    class InstanceImpl;

    /// One TLS session made by a credential.
    class ContextImpl final : public IContext
    {
    public:
        // Takes over `native`, which `module` has just made. Holding the credential and its handle
        // as well keeps both usable for the whole session, even after a reload has emptied the
        // credential's cache.
        ContextImpl(std::shared_ptr<ICredential> credential, HandlePtr handle, Word native,
                    ModuleHandlePtr module)
            : m_credential(std::move(credential)),
              m_handle(std::move(handle)),
              m_native(native),
              m_module(std::move(module))
        {
        }
        ~ContextImpl() override
        {
            // The body runs before the members are destroyed, so the native context is released
            // while its credential handle still exists.
            if (m_native != 0 && Available())
            {
                m_module->Call(Function::kReleaseContext, {m_native});
            }
        }
        ContextImpl(const ContextImpl&) = delete;
        ContextImpl& operator=(const ContextImpl&) = delete;

        std::uint32_t Start() override { return Status(Function::kStart); }
        bool IsHandshakeInProgress() override
        {
            // A failed call reads as 0, so a context without a usable module reports that no
            // handshake is running. The pending sizes read as 0 in the same way.
            return Value<std::uint32_t>(Function::kIsHandshakeInProgress) != 0;
        }
        std::uint64_t GetPendingEncryptedSize() override
        {
            return Value<std::uint64_t>(Function::kPendingEncrypted);
        }
        std::uint64_t GetPendingDecryptedSize() override
        {
            return Value<std::uint64_t>(Function::kPendingDecrypted);
        }
        std::uint32_t ReadDecryptedData(void* buffer, std::uint64_t* size) override
        {
            // The buffer and the size go to the module as the caller's own pointers, so both must
            // stay valid for the call.
            return Status(Function::kReadDecrypted, buffer, size);
        }
        std::uint32_t ReadEncryptedData(void* buffer, std::uint64_t* size) override
        {
            return Status(Function::kReadEncrypted, buffer, size);
        }
        std::uint32_t WriteDecryptedData(const void* data, std::uint64_t length) override
        {
            return Status(Function::kWriteDecrypted, data, length);
        }
        std::uint32_t WriteEncryptedData(const void* data, std::uint64_t length) override
        {
            return Status(Function::kWriteEncrypted, data, length);
        }
        std::uint32_t Forward1817() override { return Status(Function::kForward1817); }
        std::uint32_t Shutdown() override { return Status(Function::kShutdown); }
        std::uint32_t Forward1819(std::uint32_t value, std::uintptr_t first, std::uintptr_t second) override
        {
            return Status(Function::kForward1819, value, first, second);
        }
        bool Forward1820() override { return Value<std::uint32_t>(Function::kForward1820) != 0; }
        std::uint32_t SetCallback(void* callbackContext, void* callback) override
        {
            // This entry gets no status pointer, so the result of the call itself is the answer
            // and Status cannot be used. Without a usable module the answer is 0.
            if (!Available())
            {
                return 0;
            }
            return m_module->Call(Function::kSetCallback,
                                  {m_native, ToNativeWord(callbackContext), ToNativeWord(callback)});
        }
        std::uint32_t Forward1824(std::uintptr_t value) override
        {
            return Status(Function::kForward1824, value);
        }
        std::uint32_t SetApplicationProtocols(std::uint32_t kind,
                                              const ApplicationProtocolList* list) override
        {
            return Status(Function::kSetApplicationProtocols, kind, list);
        }
        std::uint32_t Forward1826(std::uint32_t value, std::uintptr_t first, std::uintptr_t second) override
        {
            return Status(Function::kForward1826, value, first, second);
        }

        /// The module snapshot the context runs on.
        const ModuleHandlePtr& Module() const { return m_module; }

    private:
        bool Available() const { return m_module && m_module->IsAvailable(); }

        // Runs an entry that reports through a status word. The native context goes first, the
        // arguments keep their order and the address of the local status goes last: Forward1819(7,
        // a, b) sends {m_native, 7, a, b, &status}. A call that itself fails yields
        // kStatusInternalError; otherwise the module's own status is returned unchanged.
        template <typename... Arguments>
        std::uint32_t Status(std::uint32_t function, Arguments... arguments)
        {
            if (!Available())
            {
                return kStatusInternalError;
            }
            std::uint32_t status = 0;
            if (m_module->Call(function, {m_native, ToNativeWord(arguments)..., ToNativeWord(&status)}) != 0)
            {
                return kStatusInternalError;
            }
            return status;
        }

        // Runs an entry that answers with a value, which the module writes through the last word.
        // T must have the width that entry writes: 32 bits for the two yes-or-no entries, 64 bits
        // for the two sizes. A failed call gives T{} even if something had already been written.
        template <typename T>
        T Value(std::uint32_t function)
        {
            T value{};
            if (!Available() || m_module->Call(function, {m_native, ToNativeWord(&value)}) != 0)
            {
                return T{};
            }
            return value;
        }

        // Members are destroyed in reverse order, so the context's handle reference goes before
        // the credential. The handle carries its own module reference and does not depend on
        // m_module.
        std::shared_ptr<ICredential> m_credential;
        HandlePtr m_handle;
        Word m_native = 0;
        ModuleHandlePtr m_module;
    };

    /// What a credential is made of, copied from the caller.
    struct CredentialData
    {
        // Absent and empty are kept apart here, yet Bytes and Length turn both into a null pointer
        // with length 0 for the module.
        std::optional<std::vector<std::uint8_t>> certificate;
        std::uint32_t certificateFormat = 0;
        std::optional<std::vector<std::uint8_t>> key;
        std::uint32_t keyFormat = 0;
        std::optional<std::u16string> password;
        // Shares the eighth word of the create call with `profile`, which wins when both are set.
        std::optional<std::u16string> second;
        std::optional<std::string> profile;
        std::uint32_t flags = 0;
        // Set for anonymous credentials: the empty handle is used for good, and neither creation
        // nor a reload calls the module for it.
        bool fixedHandle = false;
        // Selects the named entry; `profile` then holds the name and must be set.
        bool named = false;
    };

    // Keeps the data needed to make a native handle and caches the latest one. NativeHandleFor
    // fills the cache on demand and the instance empties it during a rebind, both under m_mutex.
    // The object must be owned by a shared_ptr, since each context made here takes a reference
    // through shared_from_this.
    class CredentialImpl final : public ICredential, public std::enable_shared_from_this<CredentialImpl>
    {
    public:
        CredentialImpl(std::shared_ptr<InstanceImpl> instance, CredentialData data)
            : m_instance(std::move(instance)), m_data(std::move(data))
        {
            if (m_data.fixedHandle)
            {
                m_handle = EmptyHandle();
            }
        }
        ~CredentialImpl() override
        {
            // Anonymous credentials are not in the instance's list and have nothing to erase.
            // m_instance is still held at this point, so the instance is alive for the call.
            if (m_registered)
            {
                m_instance->Unregister(*this);
            }
        }
        CredentialImpl(const CredentialImpl&) = delete;
        CredentialImpl& operator=(const CredentialImpl&) = delete;

        ContextResult CreateServerContext(VerifyCallback callback, void* callbackContext) override
        {
            return MakeContext(true, nullptr, 0, 0, callback, callbackContext);
        }
        ContextResult CreateClientContext(const char16_t* target, std::uintptr_t valueA,
                                          std::uintptr_t valueB, VerifyCallback callback,
                                          void* callbackContext) override
        {
            return MakeContext(false, target, valueA, valueB, callback, callbackContext);
        }
        ContextResult CreateClientContext(const char* target, std::uintptr_t valueA, std::uintptr_t valueB,
                                          VerifyCallback callback, void* callbackContext) override
        {
            // The converted text is a local that lives until the inner call returns. A conversion
            // without a result is passed on as a null target.
            const auto text = Utf8ToUtf16(target);
            return CreateClientContext(text ? text->c_str() : nullptr, valueA, valueB, callback,
                                       callbackContext);
        }
        ContextResult CreateClientContext(const wchar_t* target, std::uintptr_t valueA, std::uintptr_t valueB,
                                          VerifyCallback callback, void* callbackContext) override
        {
            const auto text = WideToUtf16(target);
            return CreateClientContext(text ? text->c_str() : nullptr, valueA, valueB, callback,
                                       callbackContext);
        }

        /// The native handle for `module`: the cached one when that module
        /// made it, otherwise a new one from it.
        std::pair<std::uint32_t, HandlePtr> NativeHandleFor(const ModuleHandlePtr& module)
        {
            // For such a credential m_handle is set in the constructor and does not change
            // afterwards, so it can be read without the lock.
            if (m_data.fixedHandle)
            {
                return {0, m_handle};
            }
            // Held across the module call, so two threads that ask at once for the same module
            // share one handle: the second waits and then finds it cached.
            std::lock_guard lock(m_mutex);
            // Snapshots are compared by pointer. Bind makes a new snapshot each time, so a handle
            // from before a rebind does not match, even if the manager still has the same module
            // underneath. The handle keeps its snapshot alive, so that address cannot be reused
            // for another one.
            if (m_handle && m_handle->Native() != 0 && m_handle->Module() == module)
            {
                return {0, m_handle};
            }
            if (!module || !module->IsAvailable())
            {
                return {kStatusInternalError, nullptr};
            }
            Word native = 0;
            std::uint32_t status = 0;
            const auto result = CallCreate(*module, native, status);
            // Success needs three things: the call worked, the status is 0 and a handle came back.
            // Result 0, status 7 and native 0 return 7, while result 0, status 0 and native 0
            // return kStatusNoHandle. A handle that arrives together with an error is released
            // first, as nothing else would own it.
            if (result != 0 || status != 0 || native == 0)
            {
                if (native != 0)
                {
                    AppSslReleaseCredential(module, native);
                }
                if (result != 0)
                {
                    return {result == ::Brix::Kernel::ModuleHost::kStatusNotHandled ? kStatusNotImplemented
                                                                                    : kStatusInternalError,
                            nullptr};
                }
                return {status != 0 ? status : kStatusNoHandle, nullptr};
            }
            // Replaces a handle from an earlier module if one is still cached; contexts that use
            // the old one keep it alive through their own references.
            m_handle = std::make_shared<Handle>(native, module);
            return {0, m_handle};
        }

        /// Takes the handle out when another module than `module` made it.
        HandlePtr TakeHandleNotFrom(const ModuleHandlePtr& module)
        {
            // The empty handle belongs to no module, so it must not be taken for a stale one.
            if (m_data.fixedHandle)
            {
                return nullptr;
            }
            std::lock_guard lock(m_mutex);
            if (m_handle && m_handle->Module() != module)
            {
                // The reference is handed to the caller instead of being dropped here, so the
                // release call into the old module can wait until the locks are free. The emptied
                // cache makes the next NativeHandleFor create a new handle.
                return std::exchange(m_handle, nullptr);
            }
            return nullptr;
        }

        // Set by MakeCredential once the list entry exists; the destructor relies on it before
        // using m_hook.
        bool m_registered = false;
        // A list iterator stays valid while other credentials come and go, so Unregister can erase
        // this entry without a search.
        typename std::list<CredentialImpl*>::iterator m_hook;

    private:
        static const void* Bytes(const std::optional<std::vector<std::uint8_t>>& bytes)
        {
            // data() of an empty vector need not be null, so the empty case is turned into null
            // explicitly.
            return bytes && !bytes->empty() ? bytes->data() : nullptr;
        }
        static std::size_t Length(const std::optional<std::vector<std::uint8_t>>& bytes)
        {
            return bytes ? bytes->size() : 0;
        }
        static const char16_t* Text(const std::optional<std::u16string>& text)
        {
            return text ? text->c_str() : nullptr;
        }

        // Picks one of three entries from the data. A named credential sends four words; the other
        // two entries share a layout of eleven, where the eighth is either the char profile or the
        // char16_t `second` text. The module fills `native` and `status` through the last two
        // words, so the caller sets both to 0 beforehand.
        std::uint32_t CallCreate(const ModuleHandle& module, Word& native, std::uint32_t& status) const
        {
            const auto& d = m_data;
            if (d.named)
            {
                return module.Call(Function::kCreateNamedCredential,
                                   {ToNativeWord(d.profile->c_str()), d.flags, ToNativeWord(&native),
                                    ToNativeWord(&status)});
            }
            const Word last = d.profile ? ToNativeWord(d.profile->c_str()) : ToNativeWord(Text(d.second));
            return module.Call(
                d.profile ? Function::kCreateProfileCredential : Function::kCreateCredential,
                {ToNativeWord(Bytes(d.certificate)), Length(d.certificate), d.certificateFormat,
                 ToNativeWord(Bytes(d.key)), Length(d.key), d.keyFormat, ToNativeWord(Text(d.password)), last,
                 d.flags, ToNativeWord(&native), ToNativeWord(&status)});
        }

        // Shared by the server and client calls. For a server the target and both values go
        // unused, and the credential's flags are not sent.
        ContextResult MakeContext(bool server, const char16_t* target, std::uintptr_t valueA,
                                  std::uintptr_t valueB, VerifyCallback callback, void* callbackContext)
        {
            // Read once, so that the handle and the context come from the same module even if a
            // reload swaps the instance's module in between.
            const auto module = m_instance->CurrentModule();
            auto [status, handle] = NativeHandleFor(module);
            if (status != 0)
            {
                return {status, nullptr};
            }
            // Needed for anonymous credentials: NativeHandleFor returns their empty handle without
            // looking at the module.
            if (!module || !module->IsAvailable())
            {
                return {kStatusInternalError, nullptr};
            }
            Word native = 0;
            std::uint32_t moduleStatus = 0;
            // The two entries order their words differently: the credential handle comes first for
            // a server and third for a client.
            const auto result =
                server
                    ? module->Call(Function::kCreateServerContext,
                                   {handle->Native(), ToNativeWord(callback), ToNativeWord(callbackContext),
                                    ToNativeWord(&native), ToNativeWord(&moduleStatus)})
                    : module->Call(Function::kCreateClientContext,
                                   {ToNativeWord(target), valueA, handle->Native(), valueB, m_data.flags,
                                    ToNativeWord(callback), ToNativeWord(callbackContext),
                                    ToNativeWord(&native), ToNativeWord(&moduleStatus)});
            // Same rule as for credential handles, except that every non-zero result of the call
            // becomes kStatusInternalError. A context that arrives with an error is released
            // before leaving.
            if (result != 0 || moduleStatus != 0 || native == 0)
            {
                if (native != 0)
                {
                    module->Call(Function::kReleaseContext, {native});
                }
                if (result != 0)
                {
                    return {kStatusInternalError, nullptr};
                }
                return {moduleStatus != 0 ? moduleStatus : kStatusNoHandle, nullptr};
            }
            try
            {
                return {0, std::make_shared<ContextImpl>(this->shared_from_this(), handle, native, module)};
            }
            catch (...)
            {
                // No ContextImpl took over the native context when this is reached, so no
                // destructor will release it.
                module->Call(Function::kReleaseContext, {native});
                throw;
            }
        }

        // Keeps the instance alive as long as one of its credentials exists, including those held
        // by contexts.
        std::shared_ptr<InstanceImpl> m_instance;
        CredentialData m_data;
        // Guards m_handle. Bind locks it while holding the instance's mutex, so nothing may lock
        // the instance while this one is held, or the two could wait for each other.
        std::mutex m_mutex;
        HandlePtr m_handle;
    };

    // Holds the current module snapshot, the option to repeat on a reload and a list of live
    // credentials. It must be owned by a shared_ptr and needs Connect after construction, because
    // shared_from_this does not work inside the constructor; CreateImpl does both.
    class InstanceImpl final : public IInstance, public std::enable_shared_from_this<InstanceImpl>
    {
    public:
        explicit InstanceImpl(ManagerPtr manager) : m_manager(std::move(manager)) {}
        ~InstanceImpl() override
        {
            // A notification that drops the last reference runs this on its
            // own slot call, which must not wait for itself.
            Signals::Disconnect(m_connection, m_bindingThread.load() != std::this_thread::get_id());
        }
        InstanceImpl(const InstanceImpl&) = delete;
        InstanceImpl& operator=(const InstanceImpl&) = delete;

        /// Connects to the manager's reload notices (holding the instance
        /// weakly) and binds to the current module. Throws
        /// "An error occurred during SSL module initialization." when no
        /// module can be bound.
        void Connect()
        {
            // An owning capture would let the stored slot keep the instance alive through its own
            // connection.
            std::weak_ptr<InstanceImpl> weak = this->shared_from_this();
            // Connecting before the first Bind leaves no gap: a reload between the two steps still
            // reaches the instance.
            m_connection = m_manager->ConnectTlsModuleReloaded(
                [weak]
                {
                    if (auto instance = weak.lock())
                    {
                        instance->m_bindingThread = std::this_thread::get_id();
                        try
                        {
                            instance->Bind();
                        }
                        catch (...)
                        {
                            // A failed rebind keeps the instance on its module.
                        }
                        instance->m_bindingThread = std::thread::id();
                    }
                });
            if (Bind() != 0)
            {
                throw std::runtime_error("An error occurred during SSL module initialization.");
            }
        }

        /// Binds to the manager's current TLS module: 200 when it has none.
        std::uint32_t Bind()
        {
            // When the new snapshot cannot be used, the function returns before changing anything,
            // so the instance stays on its former module.
            auto fresh = std::make_shared<const ModuleHandle>(*m_manager);
            if (!fresh->IsAvailable())
            {
                return kStatusInternalError;
            }
            std::vector<HandlePtr> unbound;
            {
                // Makes the option, the swap and the sweep one step. A credential that is being
                // destroyed waits in Unregister until the sweep is over, which keeps the raw
                // pointers in the list valid.
                std::lock_guard lock(m_mutex);
                // The option is sent before the store makes the new module visible, so this
                // instance makes no credential from it earlier than that. The status is not looked
                // at; the bind goes ahead either way.
                if (m_optionSet)
                {
                    std::uint32_t status = 0;
                    fresh->Call(Function::kSetOption, {m_option, ToNativeWord(&status)});
                }
                // From here CurrentModule returns the new snapshot, while contexts already running
                // keep the old one.
                m_module.store(fresh);
                for (auto* credential : m_credentials)
                {
                    if (auto handle = credential->TakeHandleNotFrom(fresh))
                    {
                        unbound.push_back(std::move(handle));
                    }
                }
            }
            // Handles no context holds any more are released here, through
            // the module that made them.
            unbound.clear();
            // Sent after the lock is released, so a slot may call methods that lock the instance,
            // such as CredentialCount.
            Signals::Emit(m_changed);
            return 0;
        }

        // Null until the first successful Bind. The returned reference keeps that snapshot alive
        // through a later reload.
        ModuleHandlePtr CurrentModule() const { return m_module.load(); }

        /// Connects to the instance's own notice that it rebound.
        Signals::Connection ConnectChanged(std::function<void()> function)
        {
            return Signals::Connect(m_changed, std::move(function));
        }

        // Counts registered credentials; anonymous ones are left out.
        std::size_t CredentialCount() const
        {
            std::lock_guard lock(m_mutex);
            return m_count;
        }

        // Called from the credential's destructor, while the credential's members still exist.
        void Unregister(CredentialImpl& credential)
        {
            std::lock_guard lock(m_mutex);
            m_credentials.erase(credential.m_hook);
            --m_count;
        }

        CredentialResult CreateCredential(const void* certificate, std::size_t certificateLength,
                                          std::uint32_t certificateFormat, const void* key,
                                          std::size_t keyLength, std::uint32_t keyFormat,
                                          const char16_t* password, const char16_t* second,
                                          std::uint32_t flags) override
        {
            auto data = CopyData(certificate, certificateLength, certificateFormat, key, keyLength, keyFormat,
                                 password, flags);
            // Null leaves the field absent and the module gets a null word. An empty string,
            // unlike an empty byte buffer, still arrives as a non-null pointer.
            if (second != nullptr)
            {
                data.second = second;
            }
            return MakeCredential(std::move(data));
        }
        CredentialResult CreateCredential(const void* certificate, std::size_t certificateLength,
                                          std::uint32_t certificateFormat, const void* key,
                                          std::size_t keyLength, std::uint32_t keyFormat,
                                          const char* password, const char16_t* second,
                                          std::uint32_t flags) override
        {
            const auto text = Utf8ToUtf16(password);
            // The conditional has type const char16_t*, so this picks the char16_t overload and
            // does not call itself.
            return CreateCredential(certificate, certificateLength, certificateFormat, key, keyLength,
                                    keyFormat, text ? text->c_str() : nullptr, second, flags);
        }
        CredentialResult CreateCredential(const void* certificate, std::size_t certificateLength,
                                          std::uint32_t certificateFormat, const void* key,
                                          std::size_t keyLength, std::uint32_t keyFormat,
                                          const wchar_t* password, const char16_t* second,
                                          std::uint32_t flags) override
        {
            const auto text = WideToUtf16(password);
            return CreateCredential(certificate, certificateLength, certificateFormat, key, keyLength,
                                    keyFormat, text ? text->c_str() : nullptr, second, flags);
        }
        CredentialResult CreateProfileCredential(const void* certificate, std::size_t certificateLength,
                                                 std::uint32_t certificateFormat, const void* key,
                                                 std::size_t keyLength, std::uint32_t keyFormat,
                                                 const char16_t* password, const char* profile,
                                                 std::uint32_t flags) override
        {
            // CallCreate chooses the profile entry by the presence of a profile, so without this
            // check the request would turn into an ordinary credential.
            if (profile == nullptr)
            {
                return {kStatusIncorrectParameters, nullptr};
            }
            auto data = CopyData(certificate, certificateLength, certificateFormat, key, keyLength, keyFormat,
                                 password, flags);
            data.profile = profile;
            return MakeCredential(std::move(data));
        }
        CredentialResult CreateProfileCredential(const void* certificate, std::size_t certificateLength,
                                                 std::uint32_t certificateFormat, const void* key,
                                                 std::size_t keyLength, std::uint32_t keyFormat,
                                                 const char* password, const char* profile,
                                                 std::uint32_t flags) override
        {
            const auto text = Utf8ToUtf16(password);
            return CreateProfileCredential(certificate, certificateLength, certificateFormat, key, keyLength,
                                           keyFormat, text ? text->c_str() : nullptr, profile, flags);
        }
        CredentialResult CreateProfileCredential(const void* certificate, std::size_t certificateLength,
                                                 std::uint32_t certificateFormat, const void* key,
                                                 std::size_t keyLength, std::uint32_t keyFormat,
                                                 const wchar_t* password, const char* profile,
                                                 std::uint32_t flags) override
        {
            const auto text = WideToUtf16(password);
            return CreateProfileCredential(certificate, certificateLength, certificateFormat, key, keyLength,
                                           keyFormat, text ? text->c_str() : nullptr, profile, flags);
        }
        ICredentialPtr CreateAnonymousCredential(std::uint32_t flags) override
        {
            // Built without MakeCredential: there is no native handle to make, so no status to
            // report, and a reload has nothing to take from it.
            CredentialData data;
            data.flags = flags;
            data.fixedHandle = true;
            return std::make_shared<CredentialImpl>(this->shared_from_this(), std::move(data));
        }
        CredentialResult CreateNamedCredential(std::uint32_t flags, const char* name) override
        {
            // CallCreate reads the name without a check when `named` is set, so null has to be
            // stopped here.
            if (name == nullptr)
            {
                return {kStatusIncorrectParameters, nullptr};
            }
            CredentialData data;
            data.flags = flags;
            data.named = true;
            data.profile = name;
            return MakeCredential(std::move(data));
        }
        std::uint32_t SetModuleOption(std::uint32_t value) override
        {
            {
                // Stored before the module is read, and even when none is usable. If a rebind
                // swaps first, CurrentModule already returns the new module; if it comes later,
                // Bind sends the stored value. Either way the new module gets the option.
                std::lock_guard lock(m_mutex);
                m_optionSet = true;
                m_option = value;
            }
            const auto module = CurrentModule();
            if (!module || !module->IsAvailable())
            {
                return kStatusInternalError;
            }
            std::uint32_t status = 0;
            if (module->Call(Function::kSetOption, {value, ToNativeWord(&status)}) != 0)
            {
                return kStatusInternalError;
            }
            return status;
        }

    private:
        // The caller's buffers may be gone by the time a reload calls for a new native handle, so
        // the data is copied.
        static CredentialData CopyData(const void* certificate, std::size_t certificateLength,
                                       std::uint32_t certificateFormat, const void* key,
                                       std::size_t keyLength, std::uint32_t keyFormat,
                                       const char16_t* password, std::uint32_t flags)
        {
            CredentialData data;
            const auto copy = [](const void* bytes, std::size_t length)
            {
                const auto* begin = static_cast<const std::uint8_t*>(bytes);
                // A null pointer gives no value whatever the length says; a non-null pointer with
                // length 0 gives an empty vector.
                return begin == nullptr ? std::optional<std::vector<std::uint8_t>>()
                                        : std::vector<std::uint8_t>(begin, begin + length);
            };
            data.certificate = copy(certificate, certificateLength);
            data.certificateFormat = certificateFormat;
            data.key = copy(key, keyLength);
            data.keyFormat = keyFormat;
            if (password != nullptr)
            {
                data.password = password;
            }
            data.flags = flags;
            return data;
        }

        CredentialResult MakeCredential(CredentialData data)
        {
            auto credential = std::make_shared<CredentialImpl>(this->shared_from_this(), std::move(data));
            {
                // Registered before the native handle is made, so a rebind that runs meanwhile can
                // already reach the credential.
                std::lock_guard lock(m_mutex);
                credential->m_hook = m_credentials.insert(m_credentials.end(), credential.get());
                credential->m_registered = true;
                ++m_count;
            }
            // Making the handle now reports bad input at creation instead of at the first context.
            // On failure the local reference is the last one, and the destructor takes the
            // credential off the list again.
            auto [status, handle] = credential->NativeHandleFor(CurrentModule());
            if (status != 0)
            {
                return {status, nullptr};
            }
            return {0, std::move(credential)};
        }

        Signals::Signal m_changed = Signals::MakeSignal();
        Signals::Connection m_connection;
        std::atomic<std::thread::id> m_bindingThread{};
        // Tells an option that was never set from one set to 0.
        bool m_optionSet = false;
        std::uint32_t m_option = 0;
        ManagerPtr m_manager;
        // Atomic, so readers get a snapshot without m_mutex and credentials can read it without
        // locking the instance.
        std::atomic<ModuleHandlePtr> m_module;
        // Guards the option, the count and the list.
        mutable std::mutex m_mutex;
        std::size_t m_count = 0;
        // Does not own the credentials; each one removes its entry when it is destroyed.
        std::list<CredentialImpl*> m_credentials;
    };

    /// The adapter instance over `manager`. Throws std::runtime_error
    /// "An error occurred during SSL module initialization." when the
    /// manager has no usable TLS module.
    static std::shared_ptr<InstanceImpl> CreateImpl(ManagerPtr manager)
    {
        auto instance = std::make_shared<InstanceImpl>(std::move(manager));
        // Kept apart from construction because Connect needs the shared_ptr to exist. If it
        // throws, the new instance is destroyed and the caller gets nothing half bound.
        instance->Connect();
        return instance;
    }
};

}  // namespace Products::Common::TLS::GenericModuleImpl
