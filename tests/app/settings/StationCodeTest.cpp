// Runs against a real Secret Service on a private session bus (tests/env keyring).
#include "SettingsFixture.h"

#include "storage/SecureStore.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The range rules out what the length lets through: "0123" has four characters but parses to 123,
// and text such as "ab1Z" leaves ok false.
bool isFourDigitCode(const QString& code) {
    bool ok = false;
    const int number = code.toInt(&ok);
    return ok && code.size() == 4 && number >= 1000 && number <= 9999;
}

class StationCode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through tests/env/with-testenv.sh keyring";
        // The keyring outlives a single test, so a code left by an earlier one would be found here
        // and nothing would be drawn.
        await(secure.remove(SettingsNotifier::stationCodeKey));
    }
    std::optional<QString> stored() { return await(secure.read(SettingsNotifier::stationCodeKey)); }

    KeychainSecureStore secure;
    PreferenceFile file;
};

}  // namespace

TEST_F(StationCode, IsDrawnOnceAndKeptInTheSecureStoreNotThePreferenceFile) {
    auto container = file.container();
    SettingsNotifier& notifier = loadSettings(*container);
    const QString first = await(notifier.stationCode());
    EXPECT_TRUE(isFourDigitCode(first)) << first.toStdString();
    EXPECT_EQ(stored(), first);

    // A second container over the same preference file plays the next start of the app. It shares
    // no memory with the first, so an equal code must have come from the store.
    auto nextRun = file.container();
    EXPECT_EQ(await(loadSettings(*nextRun).stationCode()), first) << "kept across runs";
    EXPECT_FALSE(file.open()->contains(SettingsNotifier::stationCodeKey));
    QFile plain(file.path());
    // The file may not exist if no preference was written, and then there is no text to search.
    if (plain.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(plain.readAll().contains(first.toUtf8()));
    }
}

TEST_F(StationCode, RenewDrawsAndStoresANewCode) {
    // Exactly two codes are on hand, so the empty list at the end proves that two draws took place
    // and that the repeated request took none. The list is declared before the container because
    // the source lambda refers to it.
    QStringList draws{QStringLiteral("4821"), QStringLiteral("1937")};
    auto container =
        file.container({stationCodeSourceProvider.overrideWithValue([&draws] { return draws.takeFirst(); })});
    SettingsNotifier& notifier = loadSettings(*container);
    EXPECT_EQ(await(notifier.stationCode()), "4821");
    EXPECT_EQ(await(notifier.stationCode()), "4821") << "kept, not drawn again";
    EXPECT_EQ(await(notifier.stationCode(true)), "1937");
    EXPECT_TRUE(draws.isEmpty());
    EXPECT_EQ(stored(), "1937");

    // This container has no override, so "1937" can only come from the store.
    auto nextRun = file.container();
    EXPECT_EQ(await(loadSettings(*nextRun).stationCode()), "1937");
}

TEST_F(StationCode, StoredTextOfOtherLengthsIsReplacedAndFourCharactersAreKept) {
    struct Case {
        const char* stored;
        bool kept;
    };
    // Length alone decides whether stored text is kept: "ab1Z" survives although isFourDigitCode
    // would refuse it, while three, five or no characters lead to a fresh draw.
    for (const Case& c : {Case{"123", false}, Case{"12345", false}, Case{"", false}, Case{"ab1Z", true}}) {
        await(secure.write(SettingsNotifier::stationCodeKey, QString::fromLatin1(c.stored)));
        auto container = file.container();
        const QString code = await(loadSettings(*container).stationCode());
        if (c.kept)
            EXPECT_EQ(code, c.stored);
        else
            EXPECT_TRUE(isFourDigitCode(code)) << c.stored << " -> " << code.toStdString();
        // A replacement must also be written back, otherwise the next run would meet the bad text
        // again and draw another code.
        EXPECT_EQ(stored(), code);
    }
}
