#include "TrackSignalsStore.h"

namespace brivon {

const state::Provider<std::shared_ptr<TrackSignalsStore>> trackSignalsStoreProvider{
    "trackSignalsStore", [](state::Ref&) { return std::make_shared<TrackSignalsStore>(); }};

const state::Provider<TrackSignalsView> trackSignalsProvider{"trackSignals", [](state::Ref& ref) {
                                                                 std::shared_ptr<TrackSignalsStore> store =
                                                                     ref.watch(trackSignalsStoreProvider);
                                                                 const QMetaObject::Connection connection = QObject::connect(
                                                                     store.get(), &TrackSignalsStore::changed,
                                                                     store.get(), [&ref] { ref.invalidateSelf(); });
                                                                 ref.onDispose([connection] { QObject::disconnect(connection); });
                                                                 return TrackSignalsView{std::move(store)};
                                                             }};

void TrackSignalsStore::complete(const QString& path, TrackSignalsPtr result) {
    if (result)
        loaded_.insert(path, std::move(result));
    else
        failed_.insert(path);
    emit changed();
}

}  // namespace brivon
