#pragma once

#include "Announcement.h"
#include "AnnouncementsRepository.h"
#include "state/Notifier.h"
#include "state/Provider.h"

#include <QObject>

#include <memory>

namespace brivon {

// The one writer of the home screen's announcements: the cached list at once, then the list the
// background refresh brings (a failed refresh keeps the cached one). The refresh starts once the
// preferences are read, in the chosen language. Built again when the language changes.
class AnnouncementsNotifier : public state::Notifier<AnnouncementList> {
public:
    // The platform the API is told about.
    static inline const QString platform = QStringLiteral("linux");

protected:
    AnnouncementList build(state::Ref& ref) override;

private:
    int generation_ = 0;
    // Owns the refresh's continuation, so none outlives the notifier.
    QObject context_;
};

// "announcements" in the application's data folder.
extern const state::Provider<QString> announcementsFolderProvider;
// The code of the app's language: the chosen one, else the system's ("pt", "de", …), else the
// app's default language when the system names none.
extern const state::Provider<QString> announcementsLanguageProvider;
extern const state::Provider<std::shared_ptr<AnnouncementsRepository>> announcementsRepositoryProvider;
extern const state::NotifierProvider<AnnouncementsNotifier> announcementsProvider;

}  // namespace brivon
