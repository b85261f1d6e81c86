// Settings lines whose prompt is open while the app rebuilds the lines or leaves the screen (a
// language chosen in the same turn, an archive handed over by the system).
#include "PickerTestSupport.h"

#include "widgets/ListRow.h"
#include "widgets/TextPrompt.h"
#include "settings/PreferenceStore.h"
#include "settings/SettingsNotifier.h"
#include "settings/screen/SettingsScreen.h"
#include "settings/screen/SettingsTile.h"
#include "shell/Navigator.h"
#include "storage/SecureStore.h"

#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace brivon;
using namespace brivon::testing;

namespace {

// Made before the container that reads it.
struct PreferenceFolder {
    QTemporaryDir prefs;
};

// The settings screen pushed on the root navigator over a first page, in English.
class SettingsPrompt : private PreferenceFolder, public MediaFixture {
protected:
    SettingsPrompt()
        : MediaFixture({preferenceStoreProvider.overrideWithValue(std::make_shared<PreferenceStore>(prefs.filePath("p.ini"))),
                        secureStoreProvider.overrideWithValue(nullptr)}) {
        await(container.notifier(settingsProvider).loaded());
        host.resize(1280, 800);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(pages);
        pages->addWidget(new QWidget);
        navigator()->attach(pages);
        showHost();
    }
    ~SettingsPrompt() override { navigator()->detach(); }

    std::shared_ptr<Navigator> navigator() { return container.read(navigatorKeyProvider); }

    SettingsTile* openLine(const QString& name) {
        SettingsScreen::open(container, *navigator());
        drainEvents();
        for (auto* tile : navigator()->top()->findChildren<SettingsTile*>())
            if (tile->objectName() == name) return tile;
        ADD_FAILURE() << "no line " << name.toStdString();
        return nullptr;
    }

    QStackedWidget* pages = new QStackedWidget;
};

enum class Meanwhile { languageChosen, screenLeft };

}  // namespace

TEST_F(SettingsPrompt, AnAnswerOutlivesItsLineAndNothingIsReadOfAScreenThatWent) {
    const struct {
        const char* line;
        Meanwhile meanwhile;
        const char* answer;
    } cases[] = {
        {"deviceName", Meanwhile::languageChosen, "Stage left"},
        {"oscPort", Meanwhile::languageChosen, "9100"},
        {"deviceName", Meanwhile::screenLeft, "Stage right"},
        {"oscPort", Meanwhile::screenLeft, "9200"},
    };
    SettingsNotifier& settings = container.notifier(settingsProvider);
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.line) + (each.meanwhile == Meanwhile::languageChosen ? ", language chosen" : ", screen left"));
        const QString line = each.line;
        const Meanwhile meanwhile = each.meanwhile;
        const QString answer = each.answer;
        SettingsTile* tile = openLine(line);
        ASSERT_TRUE(tile);
        const QPointer<QWidget> row(tile);
        bool asked = false;
        whenOpen<TextPrompt>([&](TextPrompt* prompt) {
            asked = true;
            const QPointer<TextPrompt> open(prompt);
            if (meanwhile == Meanwhile::languageChosen)
                settings.setLocale(container.read(settingsProvider).locale == Language::pt ? Language::en : Language::pt);
            else
                navigator()->popToFirst();
            // What that asks for runs in the prompt's event loop: the rebuild frees the line; a
            // screen that leaves is freed once the prompt's loop ends.
            if (meanwhile == Meanwhile::languageChosen)
                ASSERT_TRUE(runUntil([&] { return !row; }));
            else
                drainEvents();
            if (!open) return;
            open->findChild<QLineEdit*>()->setText(answer);
            open->accept();
        });
        click(tile);
        drainEvents();
        ASSERT_TRUE(asked) << each.line;

        // The screen that left is still there while its prompt runs: the answer given counts.
        if (line == "deviceName")
            EXPECT_EQ(settings.deviceName(), answer) << each.line;
        else
            EXPECT_EQ(container.read(settingsProvider).oscPort, answer.toInt()) << each.line;
        navigator()->popToFirst();
        drainEvents();
    }
}

TEST(ListRowAction, KeepsWhatItCapturedWhenItsRowIsFreedWhileItRuns) {
    QWidget window;
    window.resize(200, 100);
    auto captured = std::make_shared<QString>("captured");
    const std::weak_ptr<QString> watch = captured;
    QPointer<ListRow> row;
    bool heldAfter = false;
    row = new ListRow(
        [captured, &row, &watch, &heldAfter] {
            // A dialog's event loop in which the row's list is rebuilt.
            QTimer::singleShot(0, row, [&row] { row->deleteLater(); });
            runUntil([&] { return !row; });
            heldAfter = !watch.expired();
        },
        &window);
    captured.reset();
    row->resize(200, 40);
    window.show();
    drainEvents();
    click(row);
    EXPECT_FALSE(row);
    EXPECT_TRUE(heldAfter) << "the running action lost its own captures with the row";
}
