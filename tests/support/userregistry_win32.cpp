/*
 * Makes a key named after the process id under systemCurrentUserKey() and redirects that
 * predefined handle to it for this process. The destructor drops the redirection, closes the key
 * and deletes its tree. keyExists and deleteKey open paths through the same handle, so while a
 * ScratchUserRegistry lives they act inside the scratch key.
 */
#include "tests/support/userregistry.h"

#include "platform/windows_names.h"

#include <stdexcept>

namespace corvana::test {

ScratchUserRegistry::ScratchUserRegistry()
    : name_("Software\\corvana-test-" + std::to_string(::GetCurrentProcessId())) {
    HKEY key = nullptr;
    // The key is created before the override, so it lies under the user's real hive, where the
    // destructor later deletes it.
    if (::RegCreateKeyExA(corvana::platform::systemCurrentUserKey(), name_.c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(corvana::platform::systemCurrentUserKey(), key) != ERROR_SUCCESS)
        throw std::runtime_error("no scratch key for HKEY_CURRENT_USER");
    key_ = key;
}

// The override is dropped before RegDeleteTreeA, so name_ resolves in the real hive rather than
// inside the scratch key itself.
ScratchUserRegistry::~ScratchUserRegistry() {
    ::RegOverridePredefKey(corvana::platform::systemCurrentUserKey(), nullptr);
    ::RegCloseKey(static_cast<HKEY>(key_));
    ::RegDeleteTreeA(corvana::platform::systemCurrentUserKey(), name_.c_str());
}

bool ScratchUserRegistry::keyExists(const std::string& path) {
    HKEY key;
    if (::RegOpenKeyExA(corvana::platform::systemCurrentUserKey(), path.c_str(), 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

void ScratchUserRegistry::deleteKey(const std::string& path) {
    ::RegDeleteTreeA(corvana::platform::systemCurrentUserKey(), path.c_str());
}

} // namespace corvana::test
