// DNS-SD with a real avahi-daemon, only inside the private network namespace of tests/env dnssd
// (mDNS never reaches a real network); remembered codes in a real Secret Service.
#include "StationTestSupport.h"

#include "net/AvahiDnsSd.h"
#include "net/KnownStations.h"
#include "net/StationDiscovery.h"
#include "net/StationProtocol.h"
#include "settings/PreferenceStore.h"
#include "storage/SecureStore.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using namespace brivon;
using namespace brivon::testing;

namespace {

// The fixture's station puts this in its TXT record as "id". The impostors below carry another id
// or none, which sets them apart from the station whose name they copy.
const QString stationId = QStringLiteral("0123456789abcdef");

// avahi-browse's parsable lines for the station type, resolved and waited for.
QStringList browseLines() {
    QProcess browse;
    // With -t avahi-browse exits once it has listed what it knows, so the wait below ends. With -r
    // it also resolves host, port and TXT.
    browse.start("avahi-browse", {"-rpt", station::serviceType});
    browse.waitForFinished(60'000);
    // Lines that begin with "=" are the resolved ones; the others carry no address, port or TXT to
    // check.
    return QString::fromUtf8(browse.readAllStandardOutput())
        .split('\n', Qt::SkipEmptyParts)
        .filter(QRegularExpression("^="));
}

// Each test gets its own station, announced through the Avahi daemon of the namespace. Records
// appear and vanish some time after the call that causes them, so the tests poll with runUntil
// instead of looking once.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("TESTENV_DNSSD_NETNS"))
            << "run through tests/env/with-testenv.sh dnssd";
        server->start("Palco", true, "4821");
        ASSERT_TRUE(server->isRunning());
    }
    void TearDown() override {
        // avahi-publish holds its record only while it runs, so ending the processes keeps one
        // test's services out of the next test's lists.
        for (QProcess* process : publishers) {
            process->terminate();
            process->waitForFinished(3000);
            delete process;
        }
    }
    // Announces a service the way any other device on the network could.
    void publish(const QStringList& arguments) {
        // Returns without waiting for the record to appear; callers poll for it. The process
        // belongs to publishers and is deleted in TearDown.
        auto* process = new QProcess;
        process->start("avahi-publish", arguments);
        publishers.push_back(process);
    }
    // Looks up by port because several services here share the name "Palco", while each test
    // service takes its own free port.
    std::optional<FoundStation> seen(const StationDiscovery& discovery, quint16 port) const {
        for (const FoundStation& found : discovery.stations())
            if (found.port == port) return found;
        return std::nullopt;
    }

    // Declared before server, whose initializer copies it; members are built in declaration order.
    std::shared_ptr<DnsSd> dnsSd = std::make_shared<AvahiDnsSd>();
    std::shared_ptr<StationServer> server = std::make_shared<StationServer>(StationServer::Services{
        .dnsSd = dnsSd, .stationId = [] { return stationId; }, .timings = fastTimings(), .announcedPort = freePort()});
    std::vector<QProcess*> publishers;
};

}  // namespace

TEST_F(DiscoveryTest, AvahiBrowseReadsOurRecord) {
    QStringList lines;
    // The semicolons around the port make it match a whole field: ";80;" is not found in ";8080;".
    ASSERT_TRUE(
        runUntil([&] { return !(lines = browseLines().filter(";" + QString::number(server->port()) + ";")).isEmpty(); }));
    const QString line = lines.front();
    // Avahi writes special bytes as three decimal digits: a space is \032, and "·" is the UTF-8
    // pair \194\183. The line therefore reads "Brivon · Palco".
    EXPECT_TRUE(line.contains(R"(;Brivon\032\194\183\032Palco;_brivon._tcp;local;)")) << line.toStdString();
    EXPECT_TRUE(line.contains(";127.0.0.1;")) << line.toStdString();
    // Checked one by one, so the order of the TXT entries does not matter.
    for (const QString txt : {R"("ver=1")", R"("name=Palco")", R"("cam=0")", R"("id=0123456789abcdef")"})
        EXPECT_TRUE(line.contains(txt)) << txt.toStdString() << " in " << line.toStdString();
}

TEST_F(DiscoveryTest, OurBrowserFindsTheStationAndLosesItWhenItStops) {
    StationDiscovery discovery(dnsSd, station::serviceType);
    discovery.start();
    ASSERT_TRUE(discovery.isBrowsing());
    const quint16 port = server->port();
    ASSERT_TRUE(runUntil([&] { return seen(discovery, port).has_value(); }));
    const FoundStation found = *seen(discovery, port);
    EXPECT_EQ(found.name, "Palco");
    EXPECT_EQ(found.host, "127.0.0.1");
    EXPECT_EQ(found.id(), QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(found.stationId, stationId);
    EXPECT_FALSE(found.camera);

    // Without a TXT name the instance name is shown without its prefix; a camera is read from "cam".
    const quint16 other = freePort();
    publish({"-s", "Brivon · Outra", station::serviceType, QString::number(other), "ver=1", "cam=1"});
    ASSERT_TRUE(runUntil([&] { return seen(discovery, other).has_value(); }));
    EXPECT_EQ(seen(discovery, other)->name, "Outra");
    EXPECT_TRUE(seen(discovery, other)->camera);

    // Stopping the station must withdraw its record while discovery is still browsing, which is
    // what the next wait sees.
    server->stop();
    EXPECT_TRUE(runUntil([&] { return !seen(discovery, port).has_value(); }));
    discovery.stop();
    // "Outra" is still being published at this point, so the list is empty because discovery
    // stopped and not because the services went away.
    EXPECT_TRUE(discovery.stations().empty());
}

TEST_F(DiscoveryTest, AnImpostorWithTheSameNameGetsNoRememberedCode) {
    QTemporaryDir dir;
    // A random keychain service name and a temporary preferences file keep codes from earlier runs
    // out of this one.
    KnownStations known(
        std::make_shared<PreferenceStore>(dir.filePath("preferences.ini")),
        std::make_shared<KeychainSecureStore>("brivon-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    await(known.load());
    StationDiscovery discovery(dnsSd, station::serviceType);
    discovery.start();
    const quint16 port = server->port();
    ASSERT_TRUE(runUntil([&] { return seen(discovery, port).has_value(); }));
    await(known.remember(*seen(discovery, port), "4821", "out-1"));

    const quint16 fake = freePort();
    const quint16 copier = freePort();
    publish({"-s", "Palco", station::serviceType, QString::number(fake), "ver=1", "name=Palco", "cam=0"});
    // This one copies the TXT name and also states an id, though a different one; the first fake
    // states none. Both forms must fail to obtain the code.
    publish({"-s", "Palco copiado", station::serviceType, QString::number(copier), "ver=1", "name=Palco", "cam=0",
             "id=someone-else"});
    ASSERT_TRUE(runUntil([&] { return seen(discovery, fake) && seen(discovery, copier); }));
    EXPECT_EQ(seen(discovery, fake)->name, "Palco");
    EXPECT_EQ(known.find(*seen(discovery, fake)), std::nullopt);
    EXPECT_EQ(known.find(*seen(discovery, copier)), std::nullopt);
    // Shows that the code really was stored, so the empty answers above are refusals and not an
    // empty store.
    ASSERT_TRUE(known.find(*seen(discovery, port)).has_value());
    EXPECT_EQ(known.find(*seen(discovery, port))->code, "4821");
}

TEST_F(DiscoveryTest, ANameInUseIsAnnouncedUnderAvahisAlternative) {
    auto second = std::make_shared<StationServer>(
        StationServer::Services{.dnsSd = dnsSd,
                                .stationId = [] { return QStringLiteral("fedcba9876543210"); },
                                .timings = fastTimings(),
                                .announcedPort = freePort()});
    // The first station must hold the name before the second asks for it; otherwise either of them
    // could end up with the alternative.
    ASSERT_TRUE(runUntil([&] { return browseLines().filter(";" + QString::number(server->port()) + ";").size() > 0; }));
    second->start("Palco", true, "1111");
    ASSERT_TRUE(runUntil([&] { return second->announcedName() != "Brivon · Palco"; }));
    // On a name collision Avahi's alternative adds " #2"; the station has to report the name
    // really in use, not the one it asked for.
    EXPECT_EQ(second->announcedName(), "Brivon · Palco #2");
    EXPECT_EQ(server->announcedName(), "Brivon · Palco");
    EXPECT_TRUE(runUntil([&] { return browseLines().filter(";" + QString::number(second->port()) + ";").size() > 0; }));
}
