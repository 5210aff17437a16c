// Replays the decoder's and the wireless receive handler's fuzz corpora
// through their fuzz entries (no clang needed).
#include "../../fuzz/DecodeEntry.h"
#include "../../fuzz/WirelessEntry.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

using tessarel::test::Replay_Corpus;

TEST(FuzzCorpus, EveryInputDecodes) {
    EXPECT_GE(Replay_Corpus("decode", tessarel::fuzz::Decode_Fuzz_Input), 70u);
}

TEST(FuzzCorpus, EveryWirelessInputIsHandled) {
    EXPECT_GE(Replay_Corpus("wireless", tessarel::fuzz::Wireless_Fuzz_Input), 298u);
}
