// Every input the fuzzers kept, replayed through the same entries: each once found new code or a
// fault, and must keep running clean.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/target.h"

namespace {

// Hands the raw bytes of each corpus file to the entry of the target whose directory holds it, and
// reports whatever the installed failure handler gathered. The handler appends to one vector
// shared by the whole run, which is cleared before each input so that a message is charged to the
// file that caused it. An empty target list and a target with no replayed input both fail, since
// either would let the loops pass without testing.
std::vector<unsigned char> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpus, EveryKeptInputRunsClean) {
    ASSERT_FALSE(fuzz::targets().empty());
    std::vector<std::string> faults;
    fuzz::setFailureHandler([&](const std::string& message) { faults.push_back(message); });
    for (const fuzz::Target& target : fuzz::targets()) {
        const std::filesystem::path directory =
            std::filesystem::path(VK_FUZZ_CORPUS_DIR) / target.name;
        // Checked first because directory_iterator throws on a missing path without naming the
        // target.
        ASSERT_TRUE(std::filesystem::is_directory(directory)) << "no corpus for " << target.name;
        int replayed = 0;
        for (const auto& file : std::filesystem::directory_iterator(directory)) {
            const std::vector<unsigned char> bytes = readFile(file.path());
            faults.clear();
            target.entry(bytes.data(), bytes.size());
            for (const std::string& fault : faults) {
                ADD_FAILURE() << target.name << " " << file.path().filename() << ": " << fault;
            }
            ++replayed;
        }
        EXPECT_GT(replayed, 0) << target.name;
    }
    fuzz::setFailureHandler(nullptr);
}

}  // namespace
