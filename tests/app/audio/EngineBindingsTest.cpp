/*
 * Checks where the audio engine's native functions are taken from and what they answer once bound.
 * The fixture puts copies of the real library into two folders and leaves a third empty, so the
 * reported origin shows which place was used. Each case sets the library variable, binds, and then
 * analyses a short tone into a sidecar file, or expects binding to fail with no sidecar written.
 * The variable and the working folder belong to the whole process, so both are put back
 * afterwards.
 */
#include "TestSupport.h"
#include "audio/BrivonAudio.h"
#include "audio/BrivonEngineBindings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace brivon;

namespace {

// Sets or clears BRIVON_ENGINE_LIB for one test and puts back what was there.
class EngineVariable {
public:
    explicit EngineVariable(const std::optional<QString>& value) : previous_(qgetenv(BrivonEngineBindings::libraryVariable)) {
        // Kept apart from the value because `qgetenv` returns the same for an unset variable as
        // for a blank one, and the destructor must restore the right one of the two.
        had_ = qEnvironmentVariableIsSet(BrivonEngineBindings::libraryVariable);
        if (value)
            qputenv(BrivonEngineBindings::libraryVariable, value->toUtf8());
        else
            qunsetenv(BrivonEngineBindings::libraryVariable);
    }
    ~EngineVariable() {
        if (had_)
            qputenv(BrivonEngineBindings::libraryVariable, previous_);
        else
            qunsetenv(BrivonEngineBindings::libraryVariable);
    }

private:
    QByteArray previous_;
    bool had_ = false;
};

class EngineBindings : public ::testing::Test {
protected:
    EngineBindings() {
        QDir().mkpath(chosen());
        QDir().mkpath(beside());
        QDir().mkpath(empty());
        // Both folders get the same library, so only the path can tell them apart.
        QFile::copy(BRIVON_ENGINE_FILE, chosen() + "/" + BrivonEngineBindings::libraryFileName);
        QFile::copy(BRIVON_ENGINE_FILE, beside() + "/" + BrivonEngineBindings::libraryFileName);
        // One second of a 440 Hz tone as the host writes it.
        std::vector<float> samples(44100);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 44100));
        QFile out(pcm());
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Bare float samples with no header, which is why the sample rate is passed along with the
        // file when it is analysed.
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * sizeof(float)));
    }

    QString chosen() const { return dir.filePath("chosen"); }
    QString beside() const { return dir.filePath("beside"); }
    QString empty() const { return dir.filePath("empty"); }
    QString pcm() const { return dir.filePath("tone.pcm"); }
    QString sidecar() const { return dir.filePath("tone.signals"); }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(EngineBindings, TheLibraryComesFromTheVariableElseBesideTheExecutableElseTheProcess) {
    struct Case {
        const char* what;
        std::optional<QString> variable;
        QString executableFolder;
        // Where the functions come from; none when binding must fail.
        std::optional<QString> origin;
    };
    const QString library = BrivonEngineBindings::libraryFileName;
    // The first two cases and the last two differ only in the variable, with a good library beside
    // the executable each time. A variable that names an unusable path must therefore fail instead
    // of quietly falling back to that library.
    const Case cases[] = {
        {"an absolute path wins over the installed library", chosen() + "/" + library, beside(),
         chosen() + "/" + library},
        {"an empty variable counts as unset", QString(""), beside(), beside() + "/" + library},
        {"unset: beside the executable", std::nullopt, beside(), beside() + "/" + library},
        {"nothing beside the executable: the running process", std::nullopt, empty(), QString()},
        {"a relative path is refused, even where the working folder holds it", library, beside(), std::nullopt},
        {"a missing file falls back to nothing", chosen() + "/missing.so", beside(), std::nullopt},
    };
    const QString workingFolder = QDir::currentPath();
    // A bare file name would now be found by an ordinary relative lookup, so the relative case
    // fails because of the rule and not because the file is absent.
    QDir::setCurrent(beside());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives until the end of the round, so the variable is restored on the `continue` path
        // too.
        const EngineVariable variable(c.variable);
        // A sidecar from the round before would make the checks on its existence worthless.
        QFile::remove(sidecar());
        BrivonEngineBindings bindings(c.executableFolder);
        if (!c.origin) {
            EXPECT_THROW(bindings.analyzeFile(), EngineBindingError);
            EXPECT_THROW(bindings.sourceRead(), EngineBindingError);
            EXPECT_THROW(BrivonAudio::analyzeFile(pcm(), 44100, sidecar(), c.executableFolder), EngineBindingError);
            EXPECT_FALSE(QFile::exists(sidecar()));
            continue;
        }
        ASSERT_NO_THROW(bindings.analyzeFile());
        EXPECT_EQ(bindings.origin(), *c.origin);
        // 44100 samples in frames of 512, the last one padded.
        EXPECT_EQ(BrivonAudio::analyzeFile(pcm(), 44100, sidecar(), c.executableFolder), 87);
        EXPECT_TRUE(QFile::exists(sidecar()));
    }
    // The working folder lies inside the fixture's temporary one, which is removed after the test.
    QDir::setCurrent(workingFolder);
}

TEST_F(EngineBindings, AReadingOfAnUnknownSourceIsSilentAndStale) {
    const EngineVariable variable(std::nullopt);
    BrivonAudio audio(beside());
    // Read twice, since a first reading must not make the unknown source count as known or fresh
    // the next time.
    for (int i = 0; i < 2; ++i) {
        const AudioReading reading = audio.read(QStringLiteral("no-such-source"));
        EXPECT_EQ(reading.values, (std::array<double, 5>{}));
        EXPECT_EQ(reading.bpm, 0);
        EXPECT_EQ(reading.beats, 0u);
        EXPECT_FALSE(reading.fresh);
    }
    // Shows that the silent reading came with the installed library bound, not from a failed
    // binding.
    EXPECT_EQ(audio.bindings().origin(), beside() + "/" + BrivonEngineBindings::libraryFileName);
}
