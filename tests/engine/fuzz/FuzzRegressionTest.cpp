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

}  // namespace

TEST(FuzzRegressions, SceneTexts) {
    const auto paths = casesIn("scene");
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = bytesOf(path);
        brv_fuzz::scene(bytes.data(), bytes.size());
    }
}

TEST(FuzzRegressions, SignalsBytes) {
    const auto paths = casesIn("signals");
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = bytesOf(path);
        brv_fuzz::signals(bytes.data(), bytes.size());
    }
}

TEST(FuzzRegressions, GeometryBytes) {
    const auto paths = casesIn("geometry");
    ASSERT_FALSE(paths.empty());
    for (const auto& path : paths) {
        SCOPED_TRACE(path.filename().string());
        const std::vector<uint8_t> bytes = bytesOf(path);
        brv_fuzz::geometry(bytes.data(), bytes.size());
    }
}
