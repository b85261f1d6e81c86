// libFuzzer entry: any bytes through the scene and output-state readers.
#include "SceneJsonFuzzBody.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string problem =
        brivon::fuzz::sceneJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!problem.empty()) {
        std::fprintf(stderr, "[fuzz] %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
