#include "PanelScramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace halden {
namespace {

std::vector<unsigned char> scrambled(std::vector<unsigned char> bytes) {
    halden::scramblePanelBytes(bytes.data(), bytes.size());
    return bytes;
}

// Worked out by hand from the generator's definition, independently of the
// header: the keystream is what scrambling zeros gives.
TEST(PanelScramble, MatchesKnownVectors) {
    struct Case {
        const char* what;
        std::vector<unsigned char> in, out;
    };
    const Case cases[] = {
        {"zeros give the keystream",
         std::vector<unsigned char>(12, 0),
         {0x4d, 0x63, 0x1a, 0x9b, 0x67, 0xce, 0x04, 0xec, 0x7a, 0xcf, 0x03, 0xa2}},
        {"text", {'K', 'o', 'r', 'v', 'o'}, {0x06, 0x0c, 0x68, 0xed, 0x08}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrambled(c.in), c.out) << c.what;
}

TEST(PanelScramble, IsItsOwnInverseForEveryByteValueAndLength) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{70001}}) {
        std::vector<unsigned char> original(size);
        std::iota(original.begin(), original.end(), static_cast<unsigned char>(0));
        const auto once = scrambled(original);
        EXPECT_NE(once, original) << size;
        EXPECT_EQ(scrambled(once), original) << size;
    }
}

// The keystream depends on the position only: unscrambling a prefix of the
// packed bytes gives the prefix of the document.
TEST(PanelScramble, KeystreamDependsOnPositionOnly) {
    std::vector<unsigned char> data(4096);
    std::iota(data.begin(), data.end(), static_cast<unsigned char>(7));
    const auto whole = scrambled(data);
    const auto prefix = scrambled({data.begin(), data.begin() + 1000});
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), whole.begin()));
}

// korvo-panel-pack, run as the build runs it on this very file: the bytes of
// the array it writes, unscrambled, are the file's, and the size it states
// is theirs.
TEST(PanelPack, GeneratedSourceHoldsTheScrambledInput) {
    std::ifstream in(__FILE__, std::ios::binary);
    ASSERT_TRUE(in) << __FILE__;
    const std::vector<unsigned char> fixture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(fixture.empty());

    const auto generated = std::filesystem::path(::testing::TempDir()) / "PackedFixture.cpp";
    const std::string command =
        std::string("'") + KORVO_PANEL_PACK_TOOL + "' '" + __FILE__ + "' '" + generated.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream source(generated);
    const std::string text{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    std::filesystem::remove(generated);

    std::vector<unsigned char> packed;
    for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 4))
        packed.push_back(static_cast<unsigned char>(std::stoi(text.substr(at + 2, 2), nullptr, 16)));
    EXPECT_NE(text.find("kPackedPanelSize = " + std::to_string(fixture.size()) + ";"), std::string::npos);
    EXPECT_NE(packed, fixture);
    halden::scramblePanelBytes(packed.data(), packed.size());
    EXPECT_EQ(packed, fixture);
}

} // namespace
} // namespace halden
