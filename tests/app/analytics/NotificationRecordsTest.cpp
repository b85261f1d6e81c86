// The notification records as the server sends them, the result rules of the requests, the push
// channel, and the two texts the screens derive: safe links and plain bodies.
#include "PlatformWorld.h"

#include "auth/KelAuthException.h"
#include "notifications/InboxPage.h"
#include "notifications/NotificationApis.h"
#include "notifications/NotificationPictures.h"
#include "notifications/NotificationPreferences.h"
#include "notifications/PlainText.h"
#include "notifications/PushPlatform.h"
#include "notifications/SafeLink.h"
#include "uiengine/MethodChannel.h"

#include <QBuffer>
#include <QtEndian>

using namespace brivon;
using namespace brivon::testing;

// Reading is lenient about optional fields and strict about the few that a record cannot do
// without; the input mixes both kinds, with a number as id, a text where a boolean belongs and a
// null date.
TEST(NotificationRecords, ItemsPagesAndPreferencesAsTheServerSendsThem) {
    const QJsonObject full{{"id", 12},
                           {"title", "Hi"},
                           {"data", QJsonObject{{"n", 3}, {"flag", true}, {"s", "x"}}},
                           {"html", "true"},
                           {"popup", true},
                           {"createdAt", "2026-03-01T12:00:00.000Z"},
                           {"readAt", QJsonValue(QJsonValue::Null)}};
    const InboxItem item = InboxItem::fromJson(full);
    EXPECT_EQ(item.id, "12");
    // Two absent fields end differently: the category becomes an empty text, while the body stays
    // unset.
    EXPECT_EQ(item.category, "");
    EXPECT_FALSE(item.body);
    EXPECT_FALSE(item.html) << "only the JSON value true";
    EXPECT_TRUE(item.popup);
    EXPECT_TRUE(item.isUnread());
    // Values under data are turned into text whatever their JSON type, so 3 reads as "3" and true
    // as "true".
    EXPECT_EQ(item.dataValue("n"), "3");
    EXPECT_EQ(item.dataValue("flag"), "true");
    const QJsonObject written = item.toJson();
    // The input has seven keys, the written record twelve: unset fields are written too, with
    // readAt as an explicit null. Reading the result back must give the same creation time.
    EXPECT_EQ(written.size(), 12);
    EXPECT_TRUE(written["readAt"].isNull());
    EXPECT_EQ(InboxItem::fromJson(written).createdAt, item.createdAt);

    for (const char* missing : {"id", "createdAt"}) {
        QJsonObject broken = full;
        broken.remove(missing);
        EXPECT_THROW(InboxItem::fromJson(broken), std::runtime_error) << missing;
    }
    QJsonObject badDate = full;
    badDate["createdAt"] = "yesterday";
    // One unreadable item refuses the whole page, even though the item before it is valid.
    EXPECT_THROW(InboxPage::fromJson({{"items", QJsonArray{full, badDate}}}), std::runtime_error);

    // An empty object is a valid page: no items, nothing unread and no further page to ask for.
    const InboxPage empty = InboxPage::fromJson({});
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.unread, 0);
    EXPECT_FALSE(empty.nextBefore);

    const NotificationPreferences preferences = NotificationPreferences::fromJson(QJsonDocument::fromJson(R"({
        "marketing": true,
        "categories": [{"key": "news", "marketing": true, "optional": true,
                        "channels": {"push": true, "EMAIL": 1, "fax": true}},
                       {"key": "security"}]})").object());
    EXPECT_TRUE(preferences.marketing);
    ASSERT_EQ(preferences.categories.size(), 2u);
    const NotificationCategory& news = preferences.categories[0];
    EXPECT_EQ(news.label, "news");
    EXPECT_TRUE(news.optional);
    // Channel names match in either case, "fax" is unknown and dropped, and the 1 given for EMAIL
    // is not the JSON value true, so it reads as false. QJsonObject hands out its keys sorted,
    // with "EMAIL" before "push", so the expected order is not that of the JSON.
    EXPECT_EQ(news.channels, (std::vector<std::pair<NotificationChannel, bool>>{{NotificationChannel::push, true},
                                                                               {NotificationChannel::email, false}}));
    EXPECT_FALSE(preferences.categories[1].optional);
}

TEST(NotificationRecords, ResultRulesOfTheRequests) {
    struct Case {
        int status;
        QByteArray body;
        // Marks a request about the device. It decides what a 404 means: with true the reply is
        // accepted, with false the same 404 is thrown as rejected. A 401 is rejected even with
        // true.
        bool device;
        std::optional<KelAuthError> failure;
        // Left empty where the text is not checked. A rejected request carries the server's body,
        // as in "HTTP 404: gone", while a network failure names the status alone, as in "HTTP
        // 503".
        QString detail;
    };
    const std::vector<Case> cases{
        {200, R"({"unread":2})", false, std::nullopt, {}},
        {204, "", false, std::nullopt, {}},
        {200, "[1,2]", false, std::nullopt, {}},
        {404, "gone", true, std::nullopt, {}},
        {404, "gone", false, KelAuthError::rejected, "HTTP 404: gone"},
        {401, "no", true, KelAuthError::rejected, "HTTP 401: no"},
        {503, "busy", false, KelAuthError::network, "HTTP 503"},
        {200, "<html>", false, KelAuthError::invalidResponse, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        try {
            // Getting past this call means nothing was thrown, which is right only for cases
            // without an expected failure. In the catch block an ASSERT guards the same optional,
            // because it is dereferenced right after.
            NotificationApis::replyOf({.status = c.status, .headers = {}, .body = c.body}, c.device);
            EXPECT_FALSE(c.failure);
        } catch (const KelAuthException& error) {
            ASSERT_TRUE(c.failure);
            EXPECT_EQ(error.kind(), *c.failure);
            if (!c.detail.isEmpty()) {
                EXPECT_EQ(error.detail(), c.detail);
            }
        }
    }
}

TEST(NotificationRecords, PushChannelCallsBecomeTokensAndMessages) {
    ui::UiEngine engine{QStringLiteral("main"), {}};
    PushPlatform push(engine.appMessenger());
    std::vector<PushToken> tokens;
    std::vector<PushMessage> opened;
    QObject::connect(&push, &PushPlatform::tokenReceived, [&](const PushToken& t) { tokens.push_back(t); });
    QObject::connect(&push, &PushPlatform::openedMessage, [&](const PushMessage& m) { opened.push_back(m); });
    // The test plays the host's side: it opens the same channel name on the engine's other
    // messenger, so each call travels through the channel before it becomes a signal.
    ui::MethodChannel host(PushPlatform::channelName, engine.hostMessenger());
    using Map = ui::ChannelValue::Map;
    // An empty token and a missing one are both answered normally but emit no signal, so only
    // "t-1" is counted below.
    await(host.invokeMethod("onToken", Map{{"token", ""}}));
    await(host.invokeMethod("onToken", Map{}));
    await(host.invokeMethod("onToken", Map{{"token", "t-1"}}));
    await(host.invokeMethod("onOpened", Map{{"aps", Map{}}, {"title", "T"}, {"body", "B"}, {"gone", {}}, {"inboxId", "n-1"},
                                            {"count", 2}}));
    // A title that is not a text fails the call, and the failure travels back over the channel to
    // the caller's await().
    EXPECT_THROW(await(host.invokeMethod("onMessage", Map{{"title", 3}})), std::exception);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].provider, "APNS");
    ASSERT_EQ(opened.size(), 1u);
    // Of the six entries two remain as data: aps, title and body are taken out, and the null value
    // is dropped. The number 2 becomes the text "2", and count comes before inboxId although it
    // was sent after it.
    EXPECT_EQ(opened[0].data, (std::vector<std::pair<QString, QString>>{{"count", "2"}, {"inboxId", "n-1"}}));
    EXPECT_EQ((NotificationAction{"open", "n-1", std::nullopt, NotificationSource::pushTapped}).toString(),
              "NotificationAction(open, inbox: n-1, NotificationSource.pushTapped)");
}

TEST(NotificationTexts, SafeLinksAreHttpsWithAHost) {
    const std::vector<std::pair<std::optional<QString>, bool>> links{
        {"https://example.test/a?b=1", true}, {"http://example.test", false}, {"https:///path", false},
        {"javascript:alert(1)", false},       {"file:///etc/passwd", false},  {"not a url %%", false},
        {std::nullopt, false},                {"HTTPS://example.test", true}};
    for (const auto& [text, safe] : links) EXPECT_EQ(safeLink(text).has_value(), safe) << text.value_or("none").toStdString();
}

TEST(NotificationTexts, PlainTextOfHtmlAndOfPlainBodies) {
    // The flag tells whether the body is HTML. With true, paragraphs and breaks become line ends,
    // list items get a bullet, and four breaks in a row shrink to one blank line. With false the
    // tags stay as written and only the outer spaces go.
    const std::vector<std::tuple<QString, bool, QString>> bodies{
        {"<p>One</p><p>Two</p>", true, "One\nTwo"},
        {"<ul><li>A</li><li class=x>B</li></ul>", true, "• A\n• B"},
        {"a<BR/>b<br >c", true, "a\nb\nc"},
        {"<b>x</b> &amp;lt; &lt; &quot;q&quot; &#39;s&#39;&nbsp;!", true, "x < < \"q\" 's' !"},
        {"a<br><br><br><br>b", true, "a\n\nb"},
        {"<script>alert(1)</script>", true, "alert(1)"},
        {"  <p>One</p><p>Two</p>  ", false, "<p>One</p><p>Two</p>"},
    };
    for (const auto& [body, html, shown] : bodies) EXPECT_EQ(plainText(body, html), shown) << body.toStdString();
    EXPECT_EQ(plainText(std::nullopt, true), "");
}

TEST(NotificationTexts, PicturesAreDecodedWithinAnAllocationLimit) {
    // A BMP header that claims 20000 × 20000 pixels of 32 bits.
    QByteArray bmp(54, '\0');
    // BMP fields are little-endian, so the bytes are written in that order whatever the machine
    // running the test uses.
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bmp.data() + at); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    // 20000 × 20000 pixels at 4 bytes each make 1,600,000,000 bytes, claimed by a file of just 54.
    // The decoder must throw rather than reserve that much.
    put32(18, 20000);
    put32(22, 20000);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(32, bmp.data() + 28);
    EXPECT_THROW(NotificationPictures::decode(bmp), std::runtime_error);
    // The counterpart: a real 8 × 8 picture must still decode, which shows that the limit does not
    // refuse everything.
    QImage small(8, 8, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name whose ending could tell the format, so it is named here.
    small.save(&buffer, "PNG");
    EXPECT_EQ(NotificationPictures::decode(png).size(), QSize(8, 8));
    // Only safe links are asked for.
    NotificationPictures pictures;
    EXPECT_THROW(await(pictures.load(QUrl("http://127.0.0.1:1/p.png"))), std::runtime_error);
}
