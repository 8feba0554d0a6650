#include "tests/support/userregistry.h"

#include <windows.h>

#include <stdexcept>

namespace corvana::test {

ScratchUserRegistry::ScratchUserRegistry()
    : name_("Software\\corvana-test-" + std::to_string(::GetCurrentProcessId())) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS ||
        ::RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS)
        throw std::runtime_error("no scratch key for HKEY_CURRENT_USER");
    key_ = key;
}

ScratchUserRegistry::~ScratchUserRegistry() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(static_cast<HKEY>(key_));
    ::RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str());
}

bool ScratchUserRegistry::keyExists(const std::string& path) {
    HKEY key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

void ScratchUserRegistry::deleteKey(const std::string& path) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
}

} // namespace corvana::test
