// The password vault's endpoints: the second password (status, setup, verify, change) and the
// sealed entries, readable only with a live vault token.
#pragma once
#include <memory>

#include "core/http.hpp"
#include "vault/unlocked_vaults.hpp"
#include "vault/vault_crypto.hpp"

namespace tarnwell {

inline constexpr std::string_view kVaultTokenHeader = "x-password-vault-token";
// A refused vault token, told apart from an expired access token (40101).
inline constexpr int kVaultAccessLostCode = 40102;

void register_vault_access_routes(Api& api, std::shared_ptr<vault::UnlockedVaults> unlocked);
void register_vault_entry_routes(Api& api, std::shared_ptr<vault::UnlockedVaults> unlocked);

inline void register_vault_routes(Api& api, const std::shared_ptr<vault::UnlockedVaults>& unlocked) {
  register_vault_access_routes(api, unlocked);
  register_vault_entry_routes(api, unlocked);
}

}  // namespace tarnwell
