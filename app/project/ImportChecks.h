#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace brivon {

// The points an import passes, in order; entries and library media once each.
enum class ImportStep {
    // One more entry of the archive is unpacked into the staging folder.
    entryUnpacked,
    // One more of its library media is in the library.
    libraryFileImported,
    // Everything but the document is staged.
    beforeDocument,
    // The document is written; the project is about to be renamed into place.
    beforePlacing,
    // The project is in place; its staging folder is about to go.
    placed,
};

// An import that stopped because its store is going away, as when the app quits.
class ImportStopped : public std::runtime_error {
public:
    ImportStopped() : std::runtime_error("[project] importação interrompida: o app está fechando") {}
};

// What an import looks at between its steps and between the blocks it unpacks: whether it is to
// stop, and at each step an observer (tests end an import there). Copies share the flag.
class ImportChecks {
public:
    using Observer = std::function<void(ImportStep)>;

    ImportChecks(std::shared_ptr<const std::atomic<bool>> stop, Observer observer)
        : stop_(std::move(stop)), observer_(std::move(observer)) {}

    bool stopping() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    // ImportStopped once the flag is set.
    void requireRunning() const {
        if (stopping()) throw ImportStopped();
    }

    // Stops there, or tells the observer.
    void at(ImportStep step) const {
        requireRunning();
        observe(step);
    }

    // Tells the observer only: past the point where stopping would undo anything.
    void observe(ImportStep step) const {
        if (observer_) observer_(step);
    }

private:
    std::shared_ptr<const std::atomic<bool>> stop_;
    Observer observer_;
};

}  // namespace brivon
