// Preferences a full disk kept from the file are tried again every five seconds while they wait,
// and once more when the store goes; the writer and the timers are the test's.
#include "../project/FakeTimers.h"
#include "LogCapture.h"

#include "media/FileOps.h"
#include "settings/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace brivon;
using namespace brivon::testing;
using namespace std::chrono_literals;

namespace {

// The real atomic writer behind a switch that stands for a full disk; every try is counted.
struct SwitchedDisk {
    bool full = false;
    int tries = 0;
    PreferenceStore::Writer writer() {
        return [this](const QString& path, const QByteArray& bytes) {
            ++tries;
            if (full) throw FileError("[arquivos] falha ao gravar: No space left on device", FailureKind::DiskFull);
            fileops::writeAtomically(path, bytes);
        };
    }
};

class PreferenceRetry : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("Brivon/Brivon.ini"); }
    std::unique_ptr<PreferenceStore> store() { return std::make_unique<PreferenceStore>(path(), timers, disk.writer()); }
    // What a store that starts now reads from the file.
    std::optional<QString> stored(const QString& key) const { return PreferenceStore(path()).text(key); }

    QTemporaryDir dir;
    SwitchedDisk disk;
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
};

TEST_F(PreferenceRetry, AFailedWriteIsWrittenWithinTheRetryIntervalOnceSpaceReturns) {
    const auto preferences = store();
    preferences->setText("locale", "pt");
    disk.tries = 0;
    LogCapture log;
    disk.full = true;
    EXPECT_THROW(preferences->setText("locale", "es"), PreferenceStoreError);
    EXPECT_EQ(timers->started(), 1) << "the failure starts the retry";

    // More changes while one retry waits: no second timer; the retry still comes five seconds
    // after the first failure.
    timers->advance(2s);
    EXPECT_THROW(preferences->setText("deviceName", "Palco"), PreferenceStoreError);
    EXPECT_EQ(timers->started(), 1);
    timers->advance(PreferenceStore::retryDelay - 2s - 1ms);
    EXPECT_EQ(disk.tries, 2) << "nothing tried before five seconds";

    // Still full: each retry fails quietly and waits again.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        timers->advance(attempt == 1 ? 1ms : PreferenceStore::retryDelay);
        EXPECT_EQ(disk.tries, 2 + attempt);
        EXPECT_EQ(timers->started(), 1 + attempt);
        EXPECT_TRUE(preferences->hasUnsavedChanges());
    }
    EXPECT_EQ(stored("locale"), "pt");
    EXPECT_EQ(log.lines().filter("[settings]").size(), 1) << log.lines().join("\n").toStdString();

    // Room again and no new change: written by the next retry, within one interval.
    disk.full = false;
    timers->advance(PreferenceStore::retryDelay);
    EXPECT_FALSE(preferences->hasUnsavedChanges());
    EXPECT_EQ(stored("locale"), "es");
    EXPECT_EQ(stored("deviceName"), "Palco");

    const int started = timers->started();
    const int tries = disk.tries;
    timers->advance(PreferenceStore::retryDelay * 3);
    EXPECT_EQ(timers->started(), started) << "nothing waits, nothing is tried";
    EXPECT_EQ(disk.tries, tries);
    EXPECT_EQ(log.lines().filter("[settings]").size(), 1);
}

TEST_F(PreferenceRetry, AChangeWrittenMeanwhileTakesTheWaitingOnesAndEndsTheRetry) {
    const auto preferences = store();
    disk.full = true;
    EXPECT_THROW(preferences->setFlag("oscEnabled", true), PreferenceStoreError);
    disk.full = false;
    preferences->setInteger("oscPort", 9000);
    EXPECT_FALSE(preferences->hasUnsavedChanges());
    EXPECT_EQ(PreferenceStore(path()).flag("oscEnabled"), true);
    const int tries = disk.tries;
    timers->advance(PreferenceStore::retryDelay * 2);
    EXPECT_EQ(disk.tries, tries) << "the retry went with the write";
}

TEST_F(PreferenceRetry, WhatStillWaitsIsTriedWhenTheAppClosesAndWhenTheStoreGoes) {
    auto preferences = store();
    disk.full = true;
    EXPECT_THROW(preferences->setText("locale", "it"), PreferenceStoreError);
    EXPECT_FALSE(preferences->writeWaiting()) << "still full at the quit's flush";
    disk.full = false;
    EXPECT_TRUE(preferences->writeWaiting());
    EXPECT_EQ(stored("locale"), "it");

    disk.full = true;
    EXPECT_THROW(preferences->setText("locale", "es"), PreferenceStoreError);
    disk.full = false;
    preferences.reset();
    EXPECT_EQ(stored("locale"), "es") << "the store's last try, before any retry came";
    timers->advance(PreferenceStore::retryDelay * 2);
    EXPECT_EQ(stored("locale"), "es") << "no timer outlives its store";
}

}  // namespace
