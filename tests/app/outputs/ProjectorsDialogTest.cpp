#include "OutputsTestSupport.h"

#include "LogCapture.h"

#include "editor/panels/ConnectionDot.h"
#include "editor/panels/ProjectorRow.h"
#include "editor/panels/ProjectorsDialog.h"
#include "net/KnownStations.h"
#include "stations/PairingCodeDialog.h"
#include "settings/SettingsNotifier.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace brivon;
using namespace brivon::testing;
using ui::ChannelValue;

namespace {

const FoundStation palco{.name = "Palco", .host = "10.0.0.7", .port = 47100};

// The helpers default to `out-1`, the output that exists before a test adds another.
class Projectors : public OutputsFixture {
protected:
    void open() {
        showHost();
        dialog = new ProjectorsDialog(container, &host);
        dialog->show();
        drainEvents();
    }
    // Gives null once the output is gone. `items`, `pick` and `status` use the result unchecked,
    // so they need the id of an existing output.
    ProjectorRow* row(const QString& id = "out-1") { return dialog->row(id); }
    QStringList items(const QString& id = "out-1") {
        QStringList texts;
        for (int i = 0; i < row(id)->targetBox()->count(); ++i) texts << row(id)->targetBox()->itemText(i);
        return texts;
    }
    // Chooses a target as a user would. The text has to match the whole entry, suffix included, as
    // in "Palco · available".
    void pick(const QString& text, const QString& id = "out-1") {
        QComboBox* box = row(id)->targetBox();
        const int index = box->findText(text);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits `activated` only for a choice made by the user, so setting the index in code
        // has to be followed by the signal.
        emit box->activated(index);
        drainEvents();
    }
    // Gives an empty string while the status line is hidden, so a text left over in a hidden label
    // is not taken for the current status.
    QString status(const QString& id = "out-1") {
        drainEvents();
        return row(id)->statusLine()->isVisibleTo(dialog) ? row(id)->statusLine()->text() : QString();
    }
    // Types the code into the next pairing prompt, or cancels it when there is none.
    void answerPrompt(std::optional<QString> code, QString* title = nullptr) {
        // Has to be armed before the click that opens the prompt. The callback runs after this
        // function has returned, hence the captures by value; `title` must point to something that
        // outlives the prompt.
        whenOpen<PairingCodeDialog>([code, title](PairingCodeDialog* prompt) {
            if (title) *title = prompt->windowTitle();
            if (code)
                QTest::keyClicks(prompt->field(), *code);
            else
                prompt->reject();
        });
    }
    // Called before `open()` so that the dialog's first query already finds the two screens. Every
    // method other than `listDisplays` gets a plain success.
    void serveScreens() {
        display.answer = [](const ui::MethodCall& call) {
            if (call.method != "listDisplays") return ui::MethodReply::success();
            return ui::MethodReply::success(ChannelValue::List{
                ChannelValue::Map{{"id", "MON-1"}, {"name", "MON-1"}, {"width", 1920.0}, {"height", 1080.0}, {"scale", 1.0}},
                ChannelValue::Map{{"id", "MON-2"}, {"name", "MON-2"}, {"width", 1280.0}, {"height", 720.0}, {"scale", 1.0}}});
        };
    }
    std::vector<QString> codesSent() const {
        std::vector<QString> codes;
        for (const auto& call : net->calls) codes.push_back(call.station.id() + "=" + call.code);
        return codes;
    }

    QPointer<ProjectorsDialog> dialog;
};

}  // namespace

TEST_F(Projectors, WithoutDisplaysOnlyAWindowAndStationsAreOffered) {
    // Remembered but not announced by discovery, which is what makes the entry read "(offline)".
    net->remembered.push_back({.name = "Galpão", .host = "10.0.0.8", .port = 47100, .code = "1234"});
    open();
    EXPECT_EQ(dialog->displaysText()->text(),
              "No external display detected. Connect HDMI/DisplayPort: each projector is assigned to an output.");
    EXPECT_EQ(items(), (QStringList{"Separate window", "Galpão (offline)"}));
    EXPECT_EQ(row()->targetBox()->currentText(), "Separate window");
    EXPECT_TRUE(row()->openButton()->isVisibleTo(dialog));
    EXPECT_FALSE(row()->removeButton()->isVisibleTo(dialog)) << "one output cannot be removed";
    EXPECT_FALSE(dialog->mirrorWarning()->isVisibleTo(dialog));

    // Appears while the dialog is already open: the menu must be rebuilt, with the discovered
    // station ahead of the offline one.
    dnsSd->appear("Palco", "10.0.0.7", 47100);
    drainEvents();
    EXPECT_EQ(items(), (QStringList{"Separate window", "Palco · available", "Galpão (offline)"}));
}

TEST_F(Projectors, OpensAWindowOrTheChosenDisplayThroughTheHostAndCloses) {
    serveScreens();
    // The second output, `out-2`, is what makes the remove button available.
    controller().addOutput();
    open();
    EXPECT_EQ(dialog->displaysText()->text(), "Choose which display each project output appears on.");
    EXPECT_EQ(items(), (QStringList{"Separate window", "MON-1 · 1920×1080", "MON-2 · 1280×720"}));
    EXPECT_TRUE(row("out-2")->removeButton()->isVisibleTo(dialog));

    // This row stays on "Separate window", so its `openOutput` call below carries no `displayId`.
    click(row("out-1")->openButton());
    pick("MON-2 · 1280×720", "out-2");
    click(row("out-2")->openButton());
    // Both calls must have arrived before they are indexed below.
    ASSERT_TRUE(display.waitForCall("openOutput", 2));
    const auto opens = display.callsOf("openOutput");
    EXPECT_EQ(opens[0].arguments, (ChannelValue(ChannelValue::Map{{"outputId", "out-1"}})));
    EXPECT_EQ(opens[1].arguments, (ChannelValue(ChannelValue::Map{{"outputId", "out-2"}, {"displayId", "MON-2"}})));

    // The row turns to connected on the host's report, with the size it gives, and swaps its open
    // button for the close button.
    hostOpened("out-2", 1280, 720);
    EXPECT_EQ(status("out-2"), "Connected to 1280x720 @1.00x");
    EXPECT_TRUE(row("out-2")->dot()->isConnected());
    EXPECT_TRUE(row("out-2")->closeButton()->isVisibleTo(dialog));
    EXPECT_FALSE(row("out-2")->openButton()->isVisibleTo(dialog));
    click(row("out-2")->closeButton());
    ASSERT_TRUE(display.waitForCall("closeOutput"));
    EXPECT_EQ(display.callsOf("closeOutput").front().arguments, (ChannelValue(ChannelValue::Map{{"outputId", "out-2"}})));
    // Closing an output shown on a display must not reach the network side.
    EXPECT_TRUE(net->closed.empty());

    // Opening the dialog may already have queried the displays, so the refresh is measured as one
    // call more than the count so far.
    const auto refreshes = display.callsOf("listDisplays").size();
    click(dialog->refreshButton());
    EXPECT_TRUE(display.waitForCall("listDisplays", refreshes + 1));
    click(dialog->doneButton());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Projectors, ALinkedStationIsShownAndOpenedWithItsRememberedCode) {
    controller().addOutput();
    // Same host and port as the link made next, which is how the code 4821 is found for it.
    net->remembered.push_back({.name = "Palco", .host = palco.host, .port = palco.port, .code = "4821"});
    net->link("out-2", palco, false);
    // Started before the dialog so that its construction is covered as well as the connection.
    const LogCapture logs;
    open();
    EXPECT_EQ(row("out-2")->targetBox()->currentText(), "Palco (offline)");
    EXPECT_EQ(row("out-1")->targetBox()->currentText(), "Separate window");

    click(row("out-2")->openButton());
    drainEvents();
    EXPECT_EQ(codesSent(), std::vector<QString>{"10.0.0.7:47100=4821"}) << "no prompt, the remembered code";
    EXPECT_TRUE(display.callsOf("openOutput").empty()) << "what the menu shows is what opens";
    EXPECT_EQ(status("out-2"), "Connected to Palco");
    // Connected is not the same as discovered: nothing was announced, so the other row still lists
    // the station as offline.
    EXPECT_EQ(row("out-1")->targetBox()->itemText(1), "Palco (offline)");
    for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("4821")) << line.toStdString();

    // Removing a connected network output closes its link first.
    click(row("out-2")->removeButton());
    EXPECT_EQ(net->closed, std::vector<QString>{"out-2"});
    // The scene loses the output at once, while the row goes only after events have run.
    EXPECT_EQ(scene()->outputs.size(), 1u);
    drainEvents();
    EXPECT_EQ(dialog->row("out-2"), nullptr);
}

TEST_F(Projectors, AWrongRememberedCodeAsksOnceAndCancellingShowsWrongCode) {
    net->remembered.push_back({.name = "Palco", .host = palco.host, .port = palco.port, .code = "1111"});
    // One refusal for the one attempt expected here. A second attempt would connect and change the
    // status.
    net->results = {QString("BAD_CODE")};
    open();
    dnsSd->appear("Palco", palco.host, palco.port);
    drainEvents();
    pick("Palco · available");
    QString title;
    answerPrompt(std::nullopt, &title);
    click(row()->openButton());
    // Waits for a final status: neither the hidden line before the attempt nor the text shown
    // during it.
    EXPECT_TRUE(runUntil([&] { return !status().isEmpty() && status() != "Connecting…"; }));
    EXPECT_EQ(title, "Palco · Pairing code");
    EXPECT_EQ(status(), "Wrong code.");
    EXPECT_EQ(codesSent(), std::vector<QString>{"10.0.0.7:47100=1111"}) << "a refused code is not retried elsewhere";

    // A new code typed after the refusal goes to the same station.
    net->results = {QString("BAD_CODE")};
    answerPrompt(QString("2222"));
    click(row()->openButton());
    EXPECT_TRUE(runUntil([&] { return net->calls.size() == 3; }));
    EXPECT_EQ(codesSent()[2], "10.0.0.7:47100=2222");
    EXPECT_TRUE(runUntil([&] { return status() == "Connected to Palco"; }));
}

TEST_F(Projectors, ARememberedCodeIsRetriedOnlyOnItsOwnHost) {
    const LogCapture logs;
    // The port differs from the usual 47100, so there is a second address on the same host to try.
    const FoundStation moved{.name = "Palco", .host = "10.0.0.7", .port = 47200};
    net->remembered.push_back({.name = "Palco", .host = moved.host, .port = moved.port, .code = "4821"});
    net->link("out-1", moved, false);
    open();
    // Not discovered: retried once at the same host on the usual port, with the same code.
    net->results = {QString("TIMEOUT"), QString("TIMEOUT")};
    EXPECT_EQ(row()->targetBox()->currentText(), "Palco (offline)");
    click(row()->openButton());
    EXPECT_TRUE(runUntil([&] { return status() == "The Station did not respond. Check the Wi-Fi and the address."; }));
    EXPECT_EQ(codesSent(), (std::vector<QString>{"10.0.0.7:47200=4821", "10.0.0.7:47100=4821"}));

    // Found again under its name on another host: that host gets only a code typed now.
    dnsSd->appear("Palco", "10.0.0.99", 47100);
    drainEvents();
    net->calls.clear();
    // The refused connection goes to the old address with 4821. The prompt then supplies 7777 for
    // the new host, and that attempt connects because no result is left.
    net->results = {QString("CLOSED")};
    QString title;
    answerPrompt(QString("7777"), &title);
    click(row()->openButton());
    EXPECT_TRUE(runUntil([&] { return status() == "Connected to Palco"; }));
    EXPECT_EQ(title, "Palco · Pairing code");
    EXPECT_EQ(codesSent(), (std::vector<QString>{"10.0.0.7:47200=4821", "10.0.0.99:47100=7777"}));
    for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains("4821") || line.contains("7777")) << line.toStdString();
}

TEST_F(Projectors, FailuresShowTheirTextsAndDifferentVersionsAreNotRetried) {
    const std::vector<std::pair<QString, QString>> cases{
        {"BAD_VERSION", "Different versions: update Brivon on both devices."},
        {"KICKED", "Could not connect: The other computer ended the connection."}};
    net->remembered.push_back({.name = "Palco", .host = palco.host, .port = palco.port, .code = "4821"});
    open();
    // Seen at exactly the remembered host and port, which leaves no other address to retry.
    dnsSd->appear("Palco", palco.host, palco.port);
    drainEvents();
    pick("Palco · available");
    for (const auto& [code, text] : cases) {
        net->calls.clear();
        // Two failures are queued though one attempt is expected. A stray retry would end in the
        // same text, so only the call count below would reveal it.
        net->results = {code, code};
        click(row()->openButton());
        EXPECT_TRUE(runUntil([&] { return status() == text; })) << code.toStdString() << ": " << status().toStdString();
        EXPECT_EQ(net->calls.size(), 1u) << code.toStdString() << ": the station is where it was seen";
    }
}

TEST_F(Projectors, TheMirrorWarningTurnsTheSettingOff) {
    SettingsNotifier& settings = container.notifier(settingsProvider);
    // The stored settings must have arrived before the change, or loading them could replace it.
    await(settings.loaded());
    settings.setWirelessMirror(true);
    open();
    EXPECT_TRUE(dialog->mirrorWarning()->isVisibleTo(dialog));
    click(dialog->turnOffButton());
    // The setting changes with the click itself; the warning follows once events have run.
    EXPECT_FALSE(container.read(settingsProvider).wirelessMirror);
    drainEvents();
    EXPECT_FALSE(dialog->mirrorWarning()->isVisibleTo(dialog));
}

TEST_F(Projectors, RememberedStationsKeepTheirHostAndTakeTheirNamesWithoutEndlessRenames) {
    // The stored record has to be in place before `load()` reads it.
    container.read(preferenceStoreProvider)
        ->setText("knownStations", R"([{"name":"Palco","host":"10.0.0.7","port":47100,"id":"abc"}])");
    const std::shared_ptr<KnownStations> known = container.read(knownStationsProvider);
    await(known->load());
    int changes = 0;
    QObject::connect(known.get(), &KnownStations::changed, [&changes] { ++changes; });
    open();
    // Same id and name but another host: the record must keep 10.0.0.7.
    dnsSd->appear("Palco", "10.0.0.20", 47100, "abc");
    drainEvents();
    ASSERT_EQ(known->all().size(), 1u);
    EXPECT_EQ(known->all().front().key(), "10.0.0.7:47100") << "the id is public: another host takes no record";
    dnsSd->appear("Palco novo", "10.0.0.7", 47100, "abc", "Palco novo");
    drainEvents();
    EXPECT_EQ(known->all().front().name, "Palco novo") << "renamed at its host";

    // Two stations that announce one id on that host: the record is renamed once per change of
    // what is seen.
    dnsSd->appear("Palco (2)", "10.0.0.7", 47101, "abc", "Palco (2)");
    // The condition never holds, so this spends the full 300 ms, time in which an endless exchange
    // of names would push the count up.
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    // An upper bound, since the exact number of notifications is not part of the rule.
    EXPECT_LE(changes, 4);
    EXPECT_EQ(known->all().front().key(), "10.0.0.7:47100");
}
