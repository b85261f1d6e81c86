// Which links the app's router owns and which route each runs.
#include "links/KelRouter.h"

#include <gtest/gtest.h>

using namespace brivon;

namespace {

// A router whose routes record what they ran.
struct RecordingRouter {
    // Normalized patterns in the order their handlers ran. It stays empty when a link is owned but
    // has no route.
    QStringList ran;
    std::vector<KelLinkMatch> matches;
    KelRouter router;

    // The hosts are given in mixed case on purpose: links to "example.com" and "EXAMPLE.com" must
    // both count as on them.
    explicit RecordingRouter(const std::vector<QString>& patterns)
        : router(routesFor(patterns), {QStringLiteral("Example.COM"), QStringLiteral("www.example.com")}) {}

private:
    // Each handler captures this, so the router works only while the recorder stays where it was
    // built; a copied one would still write into the first.
    KelRouter::Routes routesFor(const std::vector<QString>& patterns) {
        KelRouter::Routes routes;
        for (const QString& pattern : patterns)
            routes.emplace_back(pattern, [this, pattern](const KelLinkMatch& match) {
                ran.append(KelRouter::normalize(pattern));
                matches.push_back(match);
            });
        return routes;
    }
};

}  // namespace

TEST(LinkRouter, OwnsInAppPathsAndHttpsLinksOnItsHosts) {
    struct Case {
        const char* link;
        bool owned;
        const char* route;  // the route run, if any
    };
    const std::vector<Case> cases{
        {"/settings", true, "/settings"},
        {"/settings/", true, "/settings"},
        {"https://example.com/settings/", true, "/settings"},
        {"https://EXAMPLE.com/settings?tab=1#top", true, "/settings"},
        {"http://example.com/settings", false, nullptr},
        {"https://elsewhere.com/settings", false, nullptr},
        {"app.brivon.brivon://oauth/callback", false, nullptr},
        {"settings", false, nullptr},
        {"/nowhere", true, nullptr},
        {"https://www.example.com", true, "/"},
        {"/notifications", true, "/notifications"},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each link keeps earlier runs out of ran. The patterns are left
        // untidy, with a missing slash, a trailing slash and spaces, so the router has to
        // normalize them.
        RecordingRouter recording({QStringLiteral("/"), QStringLiteral("settings/"), QStringLiteral(" /notifications ")});
        const QUrl link(QString::fromLatin1(c.link));
        EXPECT_EQ(recording.router.owns(link), c.owned) << c.link;
        // The result tells ownership, not whether a route ran: "/nowhere" gives true and runs
        // nothing.
        EXPECT_EQ(recording.router.handle(link), c.owned) << c.link;
        EXPECT_EQ(recording.ran, c.route ? QStringList{KelRouter::normalize(c.route)} : QStringList()) << c.link;
    }
}

TEST(LinkRouter, PatternsCaptureSegmentsAndTheRest) {
    struct Case {
        const char* pattern;
        const char* path;
        std::optional<KelRouter::Captures> captured;
    };
    // A final "*" takes the rest, even an empty one, while in the middle it is a literal segment.
    // ":id" takes exactly one segment and decodes "%20" but leaves "+" alone.
    const std::vector<Case> cases{
        {"/settings", " /settings/ ", KelRouter::Captures{}},
        {"/settings", "settings", KelRouter::Captures{}},
        {"/a/*", "/a", KelRouter::Captures{{"*", ""}}},
        {"/a/*", "/a/b/c", KelRouter::Captures{{"*", "b/c"}}},
        {"/a/:id", "/a/x%20y", KelRouter::Captures{{"id", "x y"}}},
        {"/a/:id", "/a/x+y", KelRouter::Captures{{"id", "x+y"}}},
        {"/a/:id", "/a", std::nullopt},
        {"/a/:id", "/a/b/c", std::nullopt},
        {"/a/*/c", "/a/*/c", KelRouter::Captures{}},
        {"/a/*/c", "/a/b/c", std::nullopt},
        {"/", "/", KelRouter::Captures{}},
        {"/a//", "/a//", KelRouter::Captures{}},
        {"/a//", "/a", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KelRouter::match(QString::fromLatin1(c.pattern), QString::fromLatin1(c.path)), c.captured)
            << c.pattern << " against " << c.path;
    // Just one trailing slash is dropped, so "/a//" keeps an empty segment and does not match
    // "/a".
    EXPECT_EQ(KelRouter::normalize("/a//"), "/a/");
    EXPECT_EQ(KelRouter::normalize("/"), "/");
}

TEST(LinkRouter, TheFirstMatchingRouteWinsAndGetsTheLinkAndCaptures) {
    // Both patterns match "/p/42", so the order of the list alone decides.
    RecordingRouter recording({QStringLiteral("/p/:id"), QStringLiteral("/p/*")});
    EXPECT_TRUE(recording.router.handle(QUrl("https://example.com/p/42?x=1")));
    EXPECT_EQ(recording.ran, QStringList{"/p/:id"});
    ASSERT_EQ(recording.matches.size(), 1u);
    // The query is no part of the capture, yet the link handed to the route keeps it.
    EXPECT_EQ(recording.matches[0].captured.value("id"), "42");
    EXPECT_EQ(recording.matches[0].link, QUrl("https://example.com/p/42?x=1"));
}
