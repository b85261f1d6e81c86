// The app binds two functions by name at run time; it must reach the very engine copy that the
// capture threads feed, and the engine must export only its brv_ interface.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

using ReadFn = void (*)(const char*, brv_audio_state*);
using AnalyzeFn = int32_t (*)(const char*, int32_t, const char*);

}  // namespace

TEST(Binding, TheAppsTwoFunctionsResolveByNameToTheLoadedEngine) {
    void* library = dlopen(BRIVON_ENGINE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto read = reinterpret_cast<ReadFn>(dlsym(library, "brv_audio_source_read"));
    auto analyze = reinterpret_cast<AnalyzeFn>(dlsym(library, "brv_audio_analyze_file"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(analyze, nullptr);
    EXPECT_EQ(read, &brv_audio_source_read) << "one engine copy per process";
    EXPECT_EQ(reinterpret_cast<void*>(dlsym(RTLD_DEFAULT, "brv_audio_source_read")),
              reinterpret_cast<void*>(&brv_audio_source_read))
        << "the running process finds it too";

    brv_audio_source_start("bound", 48000);
    const std::vector<float> loud(1024, 0.3f);
    brv_audio_source_push("bound", loud.data(), 1024);
    brv_audio_state state{};
    read("bound", &state);
    EXPECT_EQ(state.fresh, 1) << "what the capture pushes, the bound reader sees";
    brv_audio_source_stop("bound");
    EXPECT_EQ(analyze(nullptr, 44100, nullptr), -1);

    EXPECT_EQ(dlsym(library, "_ZN3brv12setLastErrorEPKc"), nullptr) << "internals stay hidden";
    EXPECT_EQ(dlsym(library, "cJSON_Parse"), dlsym(RTLD_DEFAULT, "cJSON_Parse")) << "cJSON is not re-exported";
    dlclose(library);
}
