// Dates written as local clock readings read back under any zone: a reading the clock skips there
// (the hour a move to daylight-saving time leaves out) names the moment the same reading names
// shifted past the jump, and a reading that exists is written again as it was read.
#include "ProjectTestSupport.h"

#include "media/MediaItem.h"
#include "model/AlignmentSnapshot.h"
#include "model/IsoDateTime.h"
#include "model/SceneJsonReader.h"
#include "model/SceneJsonWriter.h"
#include "project/Project.h"

#include <time.h>

namespace brivon::testing {
namespace {

// The process's time zone while alive.
class ZoneScope {
public:
    // had_ keeps an unset TZ apart from an empty one, which qgetenv alone would not, so the
    // destructor can restore either state. tzset makes the C library take up the changed variable.
    explicit ZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool had_;
    QByteArray previous_;
};

// The texts passed here end in Z, so the expected moments do not depend on the zone in force when
// the table is built.
QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

Json projectDocument(const QString& createdAt) {
    Json json = Json::object();
    json["version"] = 1;
    json["id"] = "lp-a1b2c3";
    json["name"] = "Show";
    json["createdAt"] = createdAt.toStdString();
    json["updatedAt"] = "2024-07-04T12:00:00.000";
    json["scene"] = toJson(*Scene::defaultScene());
    return json;
}

// A skipped reading is taken with the offset from before the jump and written with the one after
// it. New York's 02:30 at UTC-5 is 07:30Z, which the clock there shows as 03:30 at UTC-4. Lord
// Howe jumps by half an hour: 02:10 at UTC+10:30 is 15:40Z the day before, written as 02:40 at
// UTC+11. Apia left out a whole day: noon at UTC-10 is 22:00Z, which is noon on the 31st at
// UTC+14.
TEST(SkippedHour, EveryWellFormedDateReadsBackInEveryDocumentThatHoldsOne) {
    const struct {
        const char* what;
        const char* zone;
        const char* text;
        // The moment it names; none where either of two would do.
        QDateTime moment;
        // How it is written again.
        const char* written;
    } readings[] = {
        {"a skipped hour", "America/New_York", "2024-03-10T02:30:00.000", utc("2024-03-10T07:30:00.000Z"),
         "2024-03-10T03:30:00.000"},
        {"the first skipped minute", "America/New_York", "2024-03-10T02:00:00.000", utc("2024-03-10T07:00:00.000Z"),
         "2024-03-10T03:00:00.000"},
        {"the first reading after the jump", "America/New_York", "2024-03-10T03:00:00.000",
         utc("2024-03-10T07:00:00.000Z"), "2024-03-10T03:00:00.000"},
        {"a skipped half hour", "Australia/Lord_Howe", "2024-10-06T02:10:00.000", utc("2024-10-05T15:40:00.000Z"),
         "2024-10-06T02:40:00.000"},
        {"a skipped hour in Europe", "Europe/London", "2024-03-31T01:15:30.250", utc("2024-03-31T01:15:30.250Z"),
         "2024-03-31T02:15:30.250"},
        {"a skipped day", "Pacific/Apia", "2011-12-30T12:00:00.000", utc("2011-12-30T22:00:00.000Z"),
         "2011-12-31T12:00:00.000"},
        {"a repeated hour", "America/New_York", "2024-11-03T01:30:00.000", QDateTime(), "2024-11-03T01:30:00.000"},
        {"an ordinary date", "America/New_York", "2024-07-04T12:00:00.125", utc("2024-07-04T16:00:00.125Z"),
         "2024-07-04T12:00:00.125"},
        {"a zone designator", "America/New_York", "2024-03-10T02:30:00Z", utc("2024-03-10T02:30:00.000Z"),
         "2024-03-09T21:30:00.000"},
        {"UTC", "UTC", "2024-03-10T02:30:00.000", utc("2024-03-10T02:30:00.000Z"), "2024-03-10T02:30:00.000"},
    };
    for (const auto& r : readings) {
        SCOPED_TRACE(std::string(r.what) + " in " + r.zone);
        // Set before any parsing and undone at the end of each pass, so no reading is judged under
        // the zone of the row before it.
        const ZoneScope zone(r.zone);
        const QString text = QString::fromLatin1(r.text);

        const std::optional<QDateTime> read = parseIsoDateTime(text);
        ASSERT_TRUE(read);
        // 01:30 in the repeated hour is either 05:30Z or 06:30Z. Both are acceptable, so that row
        // checks only the text written back, which is the same for the two.
        if (r.moment.isValid()) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), r.moment.toMSecsSinceEpoch());
        }
        EXPECT_EQ(isoLocalText(*read), r.written);

        // The project, the alignment and the media item each have their own reader and writer.
        // They are compared with the parser's result, so one that handled dates differently would
        // show up here.
        const ProjectPtr project = Project::fromJson(projectDocument(text), *englishMessages());
        if (r.moment.isValid()) {
            EXPECT_EQ(project->createdAt, *read);
        }
        EXPECT_EQ(project->toJson()["createdAt"], r.written);

        const AlignmentSnapshotPtr alignment =
            alignmentFromJson(Json{{"id", "al-1"}, {"name", "A"}, {"createdAt", text.toStdString()}});
        if (r.moment.isValid()) {
            EXPECT_EQ(alignment->createdAt, *read);
        }
        EXPECT_EQ(toJson(*alignment)["createdAt"], r.written);

        const MediaItem item = MediaItem::fromJson(
            Json{{"id", "0123456789abcdef0123456789abcdef"}, {"ext", ".png"}, {"added", text.toStdString()}});
        if (r.moment.isValid()) {
            EXPECT_EQ(item.added, *read);
        }
        EXPECT_EQ(item.toJson()["added"], r.written);
    }

    // Parts that name no date or time stay refused, also in a zone with a jump that day.
    const ZoneScope zone("America/New_York");
    // Shifting readings past a jump must not turn into accepting anything: 30 February, hour 24
    // with minutes and minute 60 exist on no day, in any zone.
    for (const char* text : {"1 May 2024", "2024-02-30T02:30:00.000", "2024-03-10T24:30:00.000", "2024-03-10T02:60:00.000"})
        EXPECT_FALSE(parseIsoDateTime(QString::fromLatin1(text))) << text;
}

class SkippedHourProjects : public ProjectFixture {};

TEST_F(SkippedHourProjects, AProjectCreatedInASkippedHourIsListedOpenedAndSavedAgain) {
    const ProjectPtr show = created();
    // The zone changes after the project is created, and the document is then edited by hand,
    // because the test cannot wait for the clock to stand in a skipped hour.
    const ZoneScope zone("America/New_York");
    Json document = decodeJson(media.read(documentOf(show->id)));
    document["createdAt"] = "2024-03-10T02:30:00.000";
    media.write(documentOf(show->id), encodeJson(document));

    const ProjectListing listing = await(store.listing());
    ASSERT_EQ(listing.projects.size(), 1u);
    EXPECT_EQ(listing.unreadable, 0);
    const ProjectPtr opened = await(store.load(show->id));
    EXPECT_EQ(opened->createdAt.toMSecsSinceEpoch(), utc("2024-03-10T07:30:00.000Z").toMSecsSinceEpoch());
    await(store.save(opened->copyWith({.name = QStringLiteral("Again")})));
    // Saving writes the shifted reading, 03:30, which exists in this zone. The load below then
    // gives the same moment again, so the date does not drift with further saves.
    EXPECT_EQ(decodeJson(media.read(documentOf(show->id)))["createdAt"], "2024-03-10T03:30:00.000");
    EXPECT_EQ(await(store.load(show->id))->createdAt, opened->createdAt);
}

}  // namespace
}  // namespace brivon::testing
