// Chooses the settings store for the length of a test and then puts back the choice it found, so
// that the tests after it work on the store their program chose.
#pragma once

#include "platform/SettingsStore.h"

namespace zarn::test {

class TStoreChoice {
public:
    explicit TStoreChoice(TSettingsStoreMaker maker) : found(SetSettingsStoreMaker(maker)) {}
    ~TStoreChoice() { SetSettingsStoreMaker(found); }
    TStoreChoice(const TStoreChoice&) = delete;
    TStoreChoice& operator=(const TStoreChoice&) = delete;

private:
    TSettingsStoreMaker found;
};

} // namespace zarn::test
