#pragma once

#include "Project.h"
#include "platform/OneShotTimers.h"
#include "state/Notifier.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <memory>

namespace brivon {

class MediaLibrary;
class ProjectStore;

// The open project, or none. It saves the edited scene (the scene controller's) 600 ms after the
// last change, and while a failed autosave or flush leaves changes unwritten it tries again every
// 5 s (logging only the autosave's failure); it writes everything pending on flush(), and hands a
// project's scene to the scene controller when it opens. Its saves run one after another; a save that ends after open() or
// close() moved on writes its own project's file but changes nothing here.
class CurrentProjectNotifier : public state::Notifier<ProjectPtr> {
public:
    static constexpr std::chrono::milliseconds autosaveDelay{600};
    static constexpr std::chrono::milliseconds retryDelay{5000};

    CurrentProjectNotifier();
    ~CurrentProjectNotifier() override;

    // Writes pending saves, loads the project, moves its own media into the library (saving
    // the rewritten scene before the old files go), and loads its scene into the editor. An open
    // asked for while another runs starts once that one has ended: two never read and rewrite a
    // project's document side by side.
    QFuture<void> open(const QString& id);
    // Forgets the open project without saving (callers flush first) and empties the editor.
    void close();
    // Finishes when every requested save has been written, or fails with the first save it
    // started itself that failed; then the retry every 5 s goes on while the project stays open.
    QFuture<void> flush();
    // Renames the open project; the next autosave writes the name. Nothing without a project.
    void setName(const QString& name);

protected:
    ProjectPtr build(state::Ref& ref) override;

private:
    void scheduleSave(const ScenePtr& scene);
    void autosave(const ScenePtr& scene);
    void retryLater(int epoch);
    QFuture<void> save(const ScenePtr& scene);
    void flushStep(std::shared_ptr<QPromise<void>> done);
    void load(std::shared_ptr<QPromise<void>> done, const QString& id);
    void opened(std::shared_ptr<QPromise<void>> done, ProjectPtr project);
    void setPending(bool pending);
    ScenePtr editedScene();
    std::shared_ptr<ProjectStore> store();
    std::shared_ptr<MediaLibrary> library();

    std::unique_ptr<PendingTimer> timer_;
    // The next attempt after a failed autosave, while changes wait unwritten.
    std::unique_ptr<PendingTimer> retry_;
    // Finishes when the last queued save has ended; never fails.
    QFuture<void> chain_;
    // Finishes when the last open asked for has ended, whatever its outcome.
    QFuture<void> opening_;
    int epoch_ = 0;
    int requested_ = 0;
    int written_ = 0;
    bool loading_ = false;
    bool disposed_ = false;
    // Callbacks of waits run on the UI thread and die with the notifier.
    QObject context_;
};

extern const state::NotifierProvider<CurrentProjectNotifier> currentProjectProvider;

}  // namespace brivon
