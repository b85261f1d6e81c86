// Inputs the fuzz targets once broke, and the seeds they start from, replayed on every run.
#include "FuzzBodies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::filesystem::path> casesIn(const char* folder) {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(BRIVON_FUZZ_CASES) / folder)) {
        paths.push_back(entry.path());
    }
    return paths;
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every case in the folder through a fuzz body; an empty folder fails.
void replay(const char* folder, void (*body)(const uint8_t*, std::size_t)) {
    const auto paths = casesIn(folder);
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = bytesOf(path);
        body(bytes.data(), bytes.size());
    }
}

}  // namespace

TEST(FuzzRegressions, SceneTexts) {
    replay("scene", brv_fuzz::scene);
}

TEST(FuzzRegressions, SignalsBytes) {
    replay("signals", brv_fuzz::signals);
}

TEST(FuzzRegressions, GeometryBytes) {
    replay("geometry", brv_fuzz::geometry);
}
