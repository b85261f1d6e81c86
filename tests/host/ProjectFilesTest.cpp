#include "HostTestSupport.h"

#include "files/ProjectPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace brivon::testing {
namespace {

class ProjectFiles : public HostTest {
protected:
    void SetUp() override {
        for (const char* name : {"a.brvn", "B.BRVN", "notes.txt", "c.brvn"}) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir("folder.brvn"));
        ASSERT_TRUE(QFile::link(folder.filePath("a.brvn"), folder.filePath("link.brvn")));
    }
    QString path(const char* name) const { return folder.filePath(name); }
    std::vector<ui::MethodCall> filesCalls() {
        drainEvents();
        return apps.trace.filesCalls;
    }
    static ui::MethodCall openFiles(const QStringList& paths) {
        ui::ChannelValue::List list(paths.begin(), paths.end());
        return {QStringLiteral("openFiles"), list};
    }

    QTemporaryDir folder;
};

// Only existing regular files ending in ".brvn" in any case pass, in their order, made absolute.
TEST_F(ProjectFiles, OnlyProjectArchivesPass) {
    const QString relative = QDir::current().relativeFilePath(path("c.brvn"));
    EXPECT_EQ(host::acceptedProjectPaths({path("notes.txt"), path("B.BRVN"), path("missing.brvn"), path("folder.brvn"),
                                          path("a.brvn"), relative, path("link.brvn"), ""}),
              (QStringList{path("B.BRVN"), path("a.brvn"), path("c.brvn"), path("link.brvn")}));
}

TEST_F(ProjectFiles, ReachTheAppAfterItsReady) {
    // Before the channel exists: held.
    manager->openFiles({path("a.brvn"), path("notes.txt")});
    attach();
    manager->openFiles({path("B.BRVN")});
    EXPECT_TRUE(filesCalls().empty());

    // Other calls are answered null and change nothing.
    EXPECT_EQ(callHost(apps.mainApp->files, "openFiles", ui::ChannelValue::List{"x"}), ui::MethodReply::success());
    EXPECT_TRUE(filesCalls().empty());

    EXPECT_EQ(callHost(apps.mainApp->files, "ready"), ui::MethodReply::success());
    EXPECT_EQ(filesCalls(), std::vector<ui::MethodCall>{openFiles({path("a.brvn"), path("B.BRVN")})});

    // Once the app listens, files go at once; a call that keeps none sends nothing.
    manager->openFiles({path("notes.txt"), path("missing.brvn")});
    manager->openFiles({path("c.brvn")});
    EXPECT_EQ(filesCalls(), (std::vector<ui::MethodCall>{openFiles({path("a.brvn"), path("B.BRVN")}),
                                                         openFiles({path("c.brvn")})}));
}

}  // namespace
}  // namespace brivon::testing
