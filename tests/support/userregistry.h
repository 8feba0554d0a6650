#pragma once
// Windows only: the credential store is the user's registry there. While a ScratchUserRegistry
// lives, a scratch key of the test's own stands in for HKEY_CURRENT_USER in this process
// (RegOverridePredefKey), so a test never touches what the user has stored.

#include <string>

namespace corvana::test {

class ScratchUserRegistry {
public:
    ScratchUserRegistry();
    ~ScratchUserRegistry();
    ScratchUserRegistry(const ScratchUserRegistry&) = delete;
    ScratchUserRegistry& operator=(const ScratchUserRegistry&) = delete;

    // Under HKEY_CURRENT_USER as it stands (the scratch key while one lives).
    static bool keyExists(const std::string& path);
    static void deleteKey(const std::string& path);

private:
    std::string name_;
    void* key_ = nullptr;
};

} // namespace corvana::test
