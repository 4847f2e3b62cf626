// Lock block: lock flags and the two passwords.
#include "settings/BitFields.h"
#include "settings/SettingsBlocks.h"

namespace qrd {
namespace {

constexpr uint8_t kLockedBit = 0x01;

// Only the first byte of each password is tested, so a password counts as empty whenever it starts
// with 0.
bool PasswordsEmpty(const CSettingsModel& model) {
    return model.password_1[0] == 0 && model.password_2[0] == 0;
}

}  // namespace

bool ReadLockBlock(CBlockCursor& cursor, CSettingsModel& model) {
    cursor.StartBlock(kLockBlockOffset);
    if (cursor.GetByte() > kCurrentVersion) return false;
    // Example: a stored value of 0x04 read into a model holding 0x03 gives 0x06, because the
    // stored bit 0 (clear) replaces the model's, and bits 1 and 2 are ORed in.
    const uint8_t flags = cursor.GetByte();
    // Bit 0 is taken as stored; the other flags accumulate onto the model's.
    model.lock_flags =
        static_cast<uint8_t>((flags & kLockedBit) | ((flags | model.lock_flags) & ~kLockedBit));
    for (int k = 0; k < kPasswordChars; ++k) model.password_1[k] = cursor.GetByte();
    for (int k = 0; k < kPasswordChars; ++k) model.password_2[k] = cursor.GetByte();
    // Even when the stored locked bit is set, it is cleared if both passwords are empty.
    if (PasswordsEmpty(model)) model.lock_flags &= static_cast<uint8_t>(~kLockedBit);
    return cursor.CheckChecksum();
}

// Takes a non-const model because the locked bit is cleared in the caller's model itself before
// being written.
void WriteLockBlock(CBlockCursor& cursor, CSettingsModel& model) {
    if (PasswordsEmpty(model)) model.lock_flags &= static_cast<uint8_t>(~kLockedBit);
    cursor.StartBlock(kLockBlockOffset);
    cursor.PutByte(kCurrentVersion);
    cursor.PutByte(model.lock_flags);
    for (int k = 0; k < kPasswordChars; ++k) cursor.PutByte(model.password_1[k]);
    for (int k = 0; k < kPasswordChars; ++k) cursor.PutByte(model.password_2[k]);
    cursor.PutChecksum();
}

}  // namespace qrd
