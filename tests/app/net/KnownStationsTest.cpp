// Remembered stations: records in the preference file, codes in a real Secret Service (tests/env
// keyring).
#include "TestSupport.h"

#include "net/KnownStations.h"
#include "settings/PreferenceStore.h"
#include "storage/SecureStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Drives a list of remembered stations over a real preference file and a real secure store, and
// compares what the list says with what each store holds. open() builds a new list over the
// fixture's two stores, which outlive it, so a second call in one test stands for a restart of the
// program. remember and forget change both stores: the record goes to the preference, the code to
// the store under the record's host and port. What reached the stores is checked after
// drainEvents.
class KnownStationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "run through tests/env/with-testenv.sh keyring";
    }

    // load() is awaited before the list is handed out, so a test never sees one that is still
    // filling.
    std::unique_ptr<KnownStations> open() {
        auto known = std::make_unique<KnownStations>(preferences, secure);
        await(known->load());
        return known;
    }
    // Asks the secure store directly, past the list, so a code left behind by the list would show.
    // The key is the record's "host:port"; nullopt means there is no entry.
    std::optional<QString> storedCode(const QString& key) { return await(secure->read(KnownStations::codeKeyOf(key))); }
    QByteArray preferenceFile() {
        QFile file(preferences->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    // Must stay below dir: members are built in declaration order, and the preference file's path
    // comes from dir.
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(dir.filePath("preferences.ini"));
    // A service of its own, so runs never meet each other's entries.
    std::shared_ptr<SecureStore> secure =
        std::make_shared<KeychainSecureStore>("brivon-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
};

const FoundStation palco{.name = "Palco", .host = "10.0.0.5", .port = 47100, .stationId = "id-palco"};

}  // namespace

TEST_F(KnownStationsTest, KeepsCodesInTheSecureStoreOnly) {
    auto known = open();
    await(known->remember(palco, "4821", "out-2"));
    await(known->remember({.name = "Typed", .host = "10.0.0.9", .port = 47100}, "1111"));
    drainEvents();
    // The latest remembered station stands first. Absent fields are left out rather than written
    // empty: "Typed" was given neither an output nor an id.
    EXPECT_EQ(preferences->text(KnownStations::preferenceKey),
              R"([{"name":"Typed","host":"10.0.0.9","port":47100},)"
              R"({"name":"Palco","host":"10.0.0.5","port":47100,"output":"out-2","id":"id-palco"}])");
    EXPECT_FALSE(preferenceFile().contains("4821"));
    EXPECT_EQ(storedCode("10.0.0.5:47100"), "4821");

    auto again = open();
    ASSERT_EQ(again->all().size(), 2u);
    EXPECT_EQ(again->all()[1].code, "4821") << "read back from the secure store";

    await(again->forget(again->all()[1]));
    drainEvents();
    EXPECT_EQ(storedCode("10.0.0.5:47100"), std::nullopt) << "a forgotten record's code goes too";
}

TEST_F(KnownStationsTest, MovesALegacyCodeOutOfThePreferenceAtTheNextSave) {
    // A record in the older form, with its code inside the preference itself.
    preferences->setText(KnownStations::preferenceKey,
                         R"([{"name":"Old","host":"10.0.0.7","port":47100,"code":"9876"}])");
    auto known = open();
    ASSERT_EQ(known->all().size(), 1u);
    EXPECT_EQ(known->all()[0].code, "9876");
    // Remembering another station saves the whole list, and that save carries the old record's
    // code over to the secure store.
    await(known->remember({.name = "New", .host = "10.0.0.8", .port = 47100}, "1234"));
    drainEvents();
    EXPECT_FALSE(preferenceFile().contains("9876"));
    EXPECT_EQ(storedCode("10.0.0.7:47100"), "9876");
}

TEST_F(KnownStationsTest, AnUnreadablePreferenceGivesAnEmptyList) {
    // In the first text only B is wrong, its port being a string, yet the good record A is dropped
    // with it. The second is valid JSON but not an array.
    for (const char* text :
         {R"([{"name":"A","host":"h","port":1},{"name":"B","host":"h","port":"47100"}])", "{}", "not json"}) {
        preferences->setText(KnownStations::preferenceKey, text);
        EXPECT_TRUE(open()->all().empty()) << text;
    }
}

TEST_F(KnownStationsTest, FindsTheVeryStationNeverAnotherOneThatShowsItsName) {
    auto known = open();
    await(known->remember(palco, "4821", "out-1"));
    await(known->remember({.name = "Typed", .host = "10.0.0.9", .port = 47100}, "1111"));
    struct Case {
        const char* what;
        FoundStation seen;
        const char* matches;  // the record's name, or nothing
    };
    const std::vector<Case> cases{
        {"the same station", palco, "Palco"},
        {"its id on another port of its host",
         {.name = "Palco", .host = "10.0.0.5", .port = 47101, .stationId = "id-palco"},
         "Palco"},
        {"its id at another host", {.name = "Palco", .host = "10.0.0.6", .port = 47100, .stationId = "id-palco"}, ""},
        {"its address, no id announced", {.name = "Renamed", .host = "10.0.0.5", .port = 47100}, "Palco"},
        {"its name elsewhere, no id", {.name = "Palco", .host = "10.0.0.66", .port = 47100}, ""},
        {"its name elsewhere, another id", {.name = "Palco", .host = "10.0.0.66", .port = 47100, .stationId = "x"}, ""},
        {"its address, another id", {.name = "Palco", .host = "10.0.0.5", .port = 47100, .stationId = "x"}, ""},
        {"its host, another port", {.name = "Other", .host = "10.0.0.5", .port = 47200}, ""},
        {"a typed record by address",
         {.name = "Typed", .host = "10.0.0.9", .port = 47100, .stationId = "new"},
         "Typed"},
    };
    for (const Case& c : cases) {
        const std::optional<KnownStation> found = known->find(c.seen);
        EXPECT_EQ(found ? found->name : QString(), c.matches) << c.what;
    }
}

TEST_F(KnownStationsTest, RememberFollowsTheStationAndRefreshOnlyRenamesIt) {
    auto known = open();
    await(known->remember(palco, "4821", "out-1"));
    await(known->remember({.name = "Other", .host = "10.0.0.9", .port = 47100}, "1111"));

    // Neither an id nor an output is given, so the record is found by its address, and what the
    // call leaves out stays as it was.
    await(known->remember({.name = "Palco", .host = "10.0.0.5", .port = 47100}, "5555"));
    ASSERT_EQ(known->all().size(), 2u);
    EXPECT_EQ(known->all()[0].name, "Palco") << "moved to the front";
    EXPECT_EQ(known->all()[0].output, "out-1") << "its output kept";
    EXPECT_EQ(known->all()[0].stationId, "id-palco");
    EXPECT_EQ(known->all()[0].code, "5555");

    await(known->remember(palco, "5555", "out-3"));
    EXPECT_EQ(known->all()[0].output, "out-3");

    // The id is public: a host announcing it takes no record, only a pairing there moves it.
    const FoundStation elsewhere{.name = "Palco 2", .host = "10.0.0.6", .port = 47100, .stationId = "id-palco"};
    await(known->refresh(elsewhere));
    EXPECT_EQ(known->all()[0].key(), "10.0.0.5:47100");
    EXPECT_EQ(known->all()[0].name, "Palco");
    await(known->refresh({.name = "Palco 2", .host = "10.0.0.5", .port = 47101, .stationId = "id-palco"}));
    EXPECT_EQ(known->all()[0].name, "Palco 2") << "renamed at its host";
    EXPECT_EQ(known->all()[0].key(), "10.0.0.5:47100") << "refresh changes nothing but the name";

    await(known->remember(elsewhere, "7777"));
    ASSERT_EQ(known->all().size(), 2u) << "the record of that id moved, none was added";
    EXPECT_EQ(known->all()[0].key(), "10.0.0.6:47100");
    EXPECT_EQ(known->all()[0].output, "out-3");
    drainEvents();
    EXPECT_EQ(storedCode("10.0.0.6:47100"), "7777");
    EXPECT_EQ(storedCode("10.0.0.5:47100"), std::nullopt);
}
