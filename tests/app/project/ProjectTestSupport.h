#pragma once

#include "../media/MediaTestSupport.h"
#include "project/ProjectStore.h"

#include <zip.h>

namespace brivon::testing {

// A media root with its library and project store, as one engine has them.
class ProjectFixture : public ::testing::Test {
protected:
    QString documentOf(const QString& id) const { return QStringLiteral("projects/") + id + QStringLiteral("/project.json"); }

    ProjectPtr created(const QString& name = QStringLiteral("Show")) { return await(store.create(name)); }
    ProjectPtr withScene(const ProjectPtr& project, ScenePtr scene) {
        return await(store.save(project->copyWith({.scene = std::move(scene)})));
    }

    MediaRoot media;
    std::shared_ptr<MediaLibrary> library = std::make_shared<MediaLibrary>(media.store());
    ProjectStore store{media.store(), library, [] { return englishMessages(); }};
};

// The entry names of an archive, in archive order.
inline QStringList entriesOf(const QString& archive) {
    QStringList names;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &error);
    if (!zip) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names.append(QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0)));
    zip_discard(zip);
    return names;
}

}  // namespace brivon::testing
