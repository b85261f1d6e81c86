// Runs with a session bus address that leads nowhere: no secure store can be reached.
#include "SettingsFixture.h"

#include <gtest/gtest.h>

using namespace brivon;
using namespace brivon::testing;

namespace {
// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// capture a local.
int runOnlyNotices = 0;
void countNotices(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Messages are not passed on, so nothing logged between the two qInstallMessageHandler calls
    // reaches the usual output.
    if (message.contains(QStringLiteral("[settings] cofre seguro indisponível"))) ++runOnlyNotices;
}
}  // namespace

TEST(StationCodeWithoutSecureStore, IsKeptForTheRunOnlyAndLoggedOnce) {
    PreferenceFile file;
    auto container = file.container();
    SettingsNotifier& notifier = loadSettings(*container);
    const QtMessageHandler previous = qInstallMessageHandler(countNotices);

    const QString first = await(notifier.stationCode());
    EXPECT_EQ(first.size(), 4);
    EXPECT_EQ(await(notifier.stationCode()), first);
    const QString renewed = await(notifier.stationCode(true));
    EXPECT_EQ(renewed.size(), 4);
    // A renewed code has to replace the first one in memory too, or this request would bring the
    // old code back.
    EXPECT_EQ(await(notifier.stationCode()), renewed);
    // Restored before the last expectations, so the count covers exactly the four requests above,
    // and one notice among four means it is not repeated per request.
    qInstallMessageHandler(previous);

    EXPECT_EQ(runOnlyNotices, 1);
    EXPECT_FALSE(file.open()->contains(SettingsNotifier::stationCodeKey)) << "never falls back to the plain file";
}
